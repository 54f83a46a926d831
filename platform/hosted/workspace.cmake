target_sources(quil_platform PRIVATE hosted/workspace_hosted.cpp)
