quil_test(helper_unit_tests
  SOURCES
    helper/cleaner_request_test.cpp
    helper/shared_log_date_test.cpp
    helper/prs_cleaner_helper_test.cpp
    helper/protected_paths_test.cpp
    helper/remover_object_test.cpp
    helper/track_name_test.cpp
  LIBS quil_helper_core)
quil_test(console_user_tests
  SOURCES helper/console_user_test.cpp
  LIBS quil_helper_core quil_test_machine)

# The product remover on throw-away machines: its uninstall log, path and
# file-list removal, and the shipped lists against installed copies.
quil_test(remover_tests
  SOURCES
    helper/uninstall_log_test.cpp
    helper/path_removal_test.cpp
    helper/file_list_test.cpp
    helper/preferences_removal_test.cpp
    helper/planted_links_test.cpp
    helper/product_detection_test.cpp
    helper/shared_components_test.cpp
    helper/ownership_transfer_test.cpp
    helper/served_run_end_test.cpp
    helper/requested_copies_test.cpp
  LIBS quil_helper_core quil_test_machine)
