quil_test(helper_unit_tests
  SOURCES
    helper/cleaner_request_test.cpp
    helper/shared_log_date_test.cpp
    helper/prs_cleaner_helper_test.cpp
    helper/remover_object_test.cpp
  LIBS quil_helper_core)
quil_test(console_user_tests
  SOURCES helper/console_user_test.cpp
  LIBS quil_helper_core quil_test_machine)
