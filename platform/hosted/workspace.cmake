target_sources(quil_platform PRIVATE hosted/process_table.cpp hosted/workspace_hosted.cpp)
