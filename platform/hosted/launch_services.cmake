# Launch services over the machine's registrations database.
target_sources(quil_platform PRIVATE hosted/launch_services_hosted.cpp)
