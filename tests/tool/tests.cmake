# The cleaner tool's logic: its log reading, arguments, running check,
# progress and helper launcher.
quil_test(tool_unit_tests
  SOURCES tool/removal_log_test.cpp tool/command_line_test.cpp tool/running_app_rules_test.cpp
  LIBS quil_cleaner_tool_core)
target_compile_definitions(tool_unit_tests PRIVATE
  QUIL_STRINGS_TABLE="${PROJECT_SOURCE_DIR}/resources/en.lproj/Localizable.strings")
