quil_test(helper_e2e_tests
  SOURCES e2e/helper_run.cpp e2e/helper_service_test.cpp
  LIBS quil_helper_core quil_helper_session quil_test_machine)
add_dependencies(helper_e2e_tests com.korvath.Perusa.CleanerHelper
  request-sender-signed request-sender-unsigned)
target_compile_definitions(helper_e2e_tests PRIVATE
  QUIL_HELPER_EXECUTABLE="$<TARGET_FILE:com.korvath.Perusa.CleanerHelper>"
  QUIL_SIGNED_SENDER="$<TARGET_FILE:request-sender-signed>"
  QUIL_UNSIGNED_SENDER="$<TARGET_FILE:request-sender-unsigned>")
