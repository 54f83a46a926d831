target_sources(quil_platform PRIVATE
  hosted/descriptor_io.cpp
  hosted/descriptor_tree.cpp
  hosted/file_contents_hosted.cpp
  hosted/random_name.cpp
  hosted/files_hosted.cpp
  hosted/hosted_platform.cpp
  hosted/machine_root.cpp
  hosted/root_walk.cpp
  hosted/users_hosted.cpp)
