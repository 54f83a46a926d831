# Alerts, dynamic libraries, running applications and the service manager.
quil_test(platform_terminal_alerts_test
  SOURCES platform/services/terminal_alerts_test.cpp platform/contract/alerts_contract_test.cpp
  LIBS quil_platform_testing)

# The loading tests' library: unsigned, signed by the build as the maker's
# deployment library (twice, to tell two such libraries apart), and signed
# with another identifier. Linked for lazy binding whatever the toolchain's
# default.
function(quil_library_fixture name answer)
  add_library(${name} MODULE platform/services/library_fixture.cpp)
  target_compile_definitions(${name} PRIVATE QUIL_FIXTURE_ANSWER=${answer})
  target_link_options(${name} PRIVATE -Wl,-z,lazy)
  if(ARGN)
    quil_sign_executable(TARGET ${name}
      IDENTIFIER ${ARGN}
      SUBJECT "${QUIL_PRODUCTION_SIGNING_SUBJECT}"
      KEY "${QUIL_TEST_SIGNING_KEY}"
      ANCHOR "${QUIL_TEST_ANCHOR_NAME}")
  endif()
endfunction()
quil_library_fixture(quil_library_unsigned 1)
quil_library_fixture(quil_library_signed 2 com.korvath.KorvathDPL)
quil_library_fixture(quil_library_signed_second 3 com.korvath.KorvathDPL)
quil_library_fixture(quil_library_other_identifier 4 com.example.Other)

quil_test(platform_dynamic_library_test
  SOURCES platform/services/dynamic_library_test.cpp
  LIBS quil_platform_testing quil_trust_store)
add_dependencies(platform_dynamic_library_test quil_library_signed quil_library_signed_second
  quil_library_other_identifier)
target_compile_definitions(platform_dynamic_library_test PRIVATE
  QUIL_LIBRARY_SIGNED="$<TARGET_FILE:quil_library_signed>"
  QUIL_LIBRARY_SIGNED_SECOND="$<TARGET_FILE:quil_library_signed_second>"
  QUIL_LIBRARY_OTHER_IDENTIFIER="$<TARGET_FILE:quil_library_other_identifier>"
  QUIL_TEST_SIGNING_KEY="${QUIL_TEST_SIGNING_KEY}"
  QUIL_TEST_ANCHOR_NAME="${QUIL_TEST_ANCHOR_NAME}")

quil_test(platform_running_applications_test
  SOURCES platform/services/running_applications_test.cpp
  LIBS quil_platform_testing)
target_compile_definitions(platform_running_applications_test PRIVATE IPC_PROBE="$<TARGET_FILE:ipc_probe>")
add_dependencies(platform_running_applications_test ipc_probe)

# A stand-in helper with the real helper's lists; the tests sign it (and the
# tool's program) as each case needs.
add_executable(quil_helper_fixture platform/services/helper_fixture.cpp)
quil_embed_plists(quil_helper_fixture
  INFO ${PROJECT_SOURCE_DIR}/cleaner-helper/CleanerHelper-Info.plist
  LAUNCHD ${PROJECT_SOURCE_DIR}/cleaner-helper/CleanerHelper-Launchd.plist)
target_link_libraries(quil_helper_fixture PRIVATE quil_platform_testing)

quil_test(platform_service_management_test
  SOURCES platform/services/service_management_test.cpp
  LIBS quil_test_machine quil_code_signer)
add_dependencies(platform_service_management_test quil_helper_fixture ipc_probe)
target_compile_definitions(platform_service_management_test PRIVATE
  QUIL_HELPER_FIXTURE="$<TARGET_FILE:quil_helper_fixture>"
  QUIL_HELPER_LAUNCHD_PLIST="${PROJECT_SOURCE_DIR}/cleaner-helper/CleanerHelper-Launchd.plist"
  IPC_PROBE="$<TARGET_FILE:ipc_probe>"
  QUIL_TEST_SIGNING_KEY="${QUIL_TEST_SIGNING_KEY}"
  QUIL_TEST_ANCHOR_NAME="${QUIL_TEST_ANCHOR_NAME}"
  QUIL_SIGNING_SUBJECT="${QUIL_PRODUCTION_SIGNING_SUBJECT}")

# The services that record a program's changes instead of making them.
quil_test(platform_recording_test
  SOURCES platform/recording/recording_files_test.cpp
  LIBS quil_platform_recording quil_platform_testing)

# The journal's lines and what the children a journaled run starts change.
quil_test(platform_journaling_test
  SOURCES platform/journaling/journal_entry_test.cpp platform/journaling/child_changes_test.cpp
  LIBS quil_platform_journaling quil_platform_testing)
