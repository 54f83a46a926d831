# Authorization by the machine's rules file.
target_sources(quil_platform PRIVATE hosted/authorization_hosted.cpp)
