# The stand-in for the cleaner tool's sending side, built twice: signed with
# the test identity that test machines trust, and unsigned.
foreach(kind signed unsigned)
  add_executable(request-sender-${kind} e2e/request_sender.cpp)
  target_link_libraries(request-sender-${kind} PRIVATE quil_request_sender)
  target_include_directories(request-sender-${kind} PRIVATE ${PROJECT_SOURCE_DIR})
endforeach()
quil_sign_executable(TARGET request-sender-signed
  IDENTIFIER com.korvath.Quillar.CleanerTool
  SUBJECT "${QUIL_PRODUCTION_SIGNING_SUBJECT}"
  KEY "${QUIL_TEST_SIGNING_KEY}"
  ANCHOR "${QUIL_TEST_ANCHOR_NAME}")

quil_test(helper_e2e_tests
  SOURCES e2e/helper_run.cpp e2e/helper_service_test.cpp
  LIBS quil_helper_core quil_test_machine)
add_dependencies(helper_e2e_tests com.korvath.Perusa.CleanerHelper
  request-sender-signed request-sender-unsigned)
target_compile_definitions(helper_e2e_tests PRIVATE
  QUIL_HELPER_EXECUTABLE="$<TARGET_FILE:com.korvath.Perusa.CleanerHelper>"
  QUIL_SIGNED_SENDER="$<TARGET_FILE:request-sender-signed>"
  QUIL_UNSIGNED_SENDER="$<TARGET_FILE:request-sender-unsigned>")
