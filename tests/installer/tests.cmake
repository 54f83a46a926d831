quil_test(installer_utils_tests
  SOURCES
    installer/installer_data_path_test.cpp
    installer/os_version_checks_test.cpp
    installer/product_discovery_test.cpp
    installer/product_source_test.cpp
    installer/requestable_copies_test.cpp
    installer/sca_checks_test.cpp
    installer/user_prefs_migration_test.cpp
  LIBS quil_installer_utils quil_test_machine)
