# The cleaner tool's logic: its log reading, arguments, running check,
# progress and helper launcher.
quil_test(tool_unit_tests
  SOURCES tool/removal_log_test.cpp tool/command_line_test.cpp tool/running_app_rules_test.cpp
    tool/rtf_reader_test.cpp
  LIBS quil_cleaner_cli quil_rtf_reader)
target_compile_definitions(tool_unit_tests PRIVATE
  QUIL_STRINGS_TABLE="${PROJECT_SOURCE_DIR}/resources/en.lproj/Localizable.strings"
  QUIL_EULA="${PROJECT_SOURCE_DIR}/resources/EULA.rtf")

# A helper that satisfies the tool's requirement, starts and ends without a
# word, so that a test can take the helper's part on its port.
add_executable(tool-quiet-helper platform/services/helper_fixture.cpp)
quil_embed_plists(tool-quiet-helper
  INFO ${PROJECT_SOURCE_DIR}/cleaner-helper/CleanerHelper-Info.plist
  LAUNCHD ${PROJECT_SOURCE_DIR}/cleaner-helper/CleanerHelper-Launchd.plist)
target_link_libraries(tool-quiet-helper PRIVATE quil_platform_testing)
quil_sign_executable(TARGET tool-quiet-helper
  IDENTIFIER com.korvath.Perusa.CleanerHelper
  SUBJECT "${QUIL_PRODUCTION_SIGNING_SUBJECT}"
  KEY "${QUIL_TEST_SIGNING_KEY}"
  ANCHOR "${QUIL_TEST_ANCHOR_NAME}")
add_executable(argument-recorder tool/argument_recorder.cpp)
target_link_libraries(argument-recorder PRIVATE quil_platform_testing)
add_executable(notification-poster tool/notification_poster.cpp)
target_link_libraries(notification-poster PRIVATE quil_platform_testing)

quil_test(tool_component_tests
  SOURCES tool/cleaner_controller_test.cpp tool/running_apps_test.cpp tool/helper_progress_test.cpp
  LIBS quil_cleaner_tool_core quil_test_machine)
add_dependencies(tool_component_tests tool-quiet-helper argument-recorder notification-poster
  ipc_probe)
target_compile_definitions(tool_component_tests PRIVATE
  QUIET_HELPER="$<TARGET_FILE:tool-quiet-helper>"
  ARGUMENT_RECORDER="$<TARGET_FILE:argument-recorder>"
  NOTIFICATION_POSTER="$<TARGET_FILE:notification-poster>"
  IPC_PROBE="$<TARGET_FILE:ipc_probe>")

# The tool's bundle as the build lays it out.
quil_test(tool_bundle_test SOURCES tool/tool_bundle_test.cpp LIBS quil_code_signer)
add_dependencies(tool_bundle_test quil_cleaner_tool_bundle)
target_compile_definitions(tool_bundle_test PRIVATE QUIL_TOOL_BUNDLE="${QUIL_TOOL_BUNDLE}"
  QUIL_TOOL_BUNDLE_DEBUG="${QUIL_TOOL_BUNDLE_DEBUG}")
