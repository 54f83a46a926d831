# Run loop, child processes, message ports and distributed notifications.
find_package(Threads REQUIRED)
target_link_libraries(quil_platform PUBLIC Threads::Threads)
target_sources(quil_platform PRIVATE
  hosted/poll_run_loop.cpp
  hosted/child_reaper.cpp
  hosted/process_hosted.cpp
  hosted/local_socket.cpp
  hosted/peer_identity.cpp
  hosted/process_code.cpp
  hosted/executable_mappings.cpp
  hosted/loader_environment.cpp
  hosted/system_libraries.cpp
  hosted/message_port_hosted.cpp
  hosted/notification_datagram.cpp
  hosted/notifications_hosted.cpp)
