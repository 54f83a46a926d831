# The cleaner tool's logic.
quil_test(tool_unit_tests
  SOURCES tool/removal_log_test.cpp tool/running_app_rules_test.cpp
  LIBS quil_cleaner_tool_core)
target_compile_definitions(tool_unit_tests PRIVATE
  QUIL_STRINGS_TABLE="${PROJECT_SOURCE_DIR}/resources/en.lproj/Localizable.strings")
