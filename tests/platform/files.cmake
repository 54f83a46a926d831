quil_test(platform_path_test SOURCES platform/path_test.cpp platform/file_url_test.cpp
  LIBS quil_platform)
quil_test(platform_machine_root_test SOURCES platform/machine_root_test.cpp LIBS quil_platform)
quil_test(platform_users_test SOURCES platform/users_test.cpp LIBS quil_platform)
quil_test(platform_files_test SOURCES platform/files_test.cpp LIBS quil_platform)
quil_test(platform_descriptor_tree_test SOURCES platform/descriptor_tree_test.cpp LIBS quil_platform)
