# The programs a test lays in a machine go there as the bundle ships its
# own: stripped and signed afresh, since with their debug information they
# would be larger than any program the maker ships, which the helper and
# the service manager refuse.
function(quil_test_program_as_shipped target out)
  set(shipped "${CMAKE_BINARY_DIR}/bin/shipped/${target}")
  quil_shipped_program(commands TARGET ${target} DESTINATION "${shipped}"
    DEBUG_FILE "${shipped}.debug")
  add_custom_command(TARGET ${target} POST_BUILD ${commands} VERBATIM)
  set(${out} "${shipped}" PARENT_SCOPE)
endfunction()
set(QUIL_SHIPPED_HELPER
  "${CMAKE_BINARY_DIR}/QuilCleanerTool.app/Contents/Library/LaunchServices/com.korvath.Perusa.CleanerHelper")

quil_test(helper_e2e_tests
  SOURCES e2e/helper_run.cpp e2e/helper_service_test.cpp e2e/local_attacks_test.cpp
    e2e/editor_removal_test.cpp e2e/perusa_removal_test.cpp e2e/served_run_end_test.cpp
    e2e/office_addins_e2e_test.cpp e2e/removal_plan_test.cpp e2e/preference_edits_test.cpp
  LIBS quil_helper_plan quil_helper_session quil_test_machine)
# Starts the stand-in tool with a person's variables or ids.
add_executable(tool-launcher e2e/tool_launcher.cpp)
# Records when and as whom the helper ran a command.
add_executable(command-recorder e2e/command_recorder.cpp)
target_link_libraries(command-recorder PRIVATE quil_platform_testing)
# The helper whose viewer preference edits run one at a time.
add_executable(helper-one-edit-at-a-time e2e/helper_one_edit_at_a_time.cpp)
target_link_libraries(helper-one-edit-at-a-time PRIVATE quil_helper_program quil_platform_testing)
quil_embed_plists(helper-one-edit-at-a-time
  INFO ${PROJECT_SOURCE_DIR}/cleaner-helper/CleanerHelper-Info.plist
  LAUNCHD ${PROJECT_SOURCE_DIR}/cleaner-helper/CleanerHelper-Launchd.plist)
quil_sign_executable(TARGET helper-one-edit-at-a-time
  IDENTIFIER com.korvath.Perusa.CleanerHelper
  SUBJECT "${QUIL_PRODUCTION_SIGNING_SUBJECT}"
  KEY "${QUIL_TEST_SIGNING_KEY}"
  ANCHOR "${QUIL_TEST_ANCHOR_NAME}")
quil_test_program_as_shipped(helper-one-edit-at-a-time SHIPPED_ONE_EDIT_HELPER)
add_dependencies(helper_e2e_tests quil_cleaner_tool_bundle
  request-sender-signed request-sender-unsigned tool-launcher command-recorder
  ipc_harmless_library helper-one-edit-at-a-time)
target_compile_definitions(helper_e2e_tests PRIVATE
  QUIL_HELPER_EXECUTABLE="${QUIL_SHIPPED_HELPER}"
  QUIL_SIGNED_SENDER="$<TARGET_FILE:request-sender-signed>"
  QUIL_UNSIGNED_SENDER="$<TARGET_FILE:request-sender-unsigned>"
  QUIL_TOOL_LAUNCHER="$<TARGET_FILE:tool-launcher>"
  QUIL_COMMAND_RECORDER="$<TARGET_FILE:command-recorder>"
  QUIL_HARMLESS_LIBRARY="$<TARGET_FILE:ipc_harmless_library>"
  HELPER_ONE_EDIT_AT_A_TIME="${SHIPPED_ONE_EDIT_HELPER}")

# The real tool's command line, from the bundle the build lays out; and its
# window, walked by wizard-driver (tests/window) in the bundle's place.
# The plan's JSON is read with Qt's parser, which the tool's window brings.
find_package(Qt6 REQUIRED COMPONENTS Core)
# The management tool's view of it (tool_management_test) reads the JSON
# with nlohmann-json, and runs the example scripts of docs/examples.
quil_test(tool_e2e_tests
  SOURCES e2e/tool_session.cpp e2e/tool_cli_test.cpp e2e/tool_plan_test.cpp
    e2e/wizard_e2e_test.cpp e2e/root_job.cpp e2e/tool_management_test.cpp
    e2e/tool_escapes_test.cpp e2e/left_behind_e2e_test.cpp
  LIBS quil_helper_plan quil_installer_utils quil_test_machine Qt6::Core
    nlohmann_json::nlohmann_json)
add_dependencies(tool_e2e_tests quil_cleaner_tool_bundle ipc_probe wizard-driver)
target_compile_definitions(tool_e2e_tests PRIVATE IPC_PROBE="$<TARGET_FILE:ipc_probe>"
  WIZARD_DRIVER="$<TARGET_FILE:wizard-driver>" QUIL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# Faults injected into a machine while the real programs run on it: full
# disks, read-only and unreadable folders, items that cannot be removed,
# a helper killed mid-run and the maker's programs hanging or crashing.
# The tool whose waits a signal lets pass, and the helper on a fast clock,
# stand in the bundle where a test would otherwise wait out the shipped
# time limits.
add_executable(tool-with-skippable-waits e2e/tool_with_skippable_waits.cpp)
target_link_libraries(tool-with-skippable-waits PRIVATE quil_cleaner_cli quil_platform_testing quil_protected_process)
quil_sign_executable(TARGET tool-with-skippable-waits
  IDENTIFIER com.korvath.Quillar.CleanerTool
  SUBJECT "${QUIL_PRODUCTION_SIGNING_SUBJECT}"
  KEY "${QUIL_TEST_SIGNING_KEY}"
  ANCHOR "${QUIL_TEST_ANCHOR_NAME}")
quil_test_program_as_shipped(tool-with-skippable-waits SHIPPED_SKIPPABLE_TOOL)
add_executable(helper-with-fast-clock e2e/helper_with_fast_clock.cpp)
target_link_libraries(helper-with-fast-clock PRIVATE quil_helper_program quil_platform_testing)
quil_embed_plists(helper-with-fast-clock
  INFO ${PROJECT_SOURCE_DIR}/cleaner-helper/CleanerHelper-Info.plist
  LAUNCHD ${PROJECT_SOURCE_DIR}/cleaner-helper/CleanerHelper-Launchd.plist)
quil_sign_executable(TARGET helper-with-fast-clock
  IDENTIFIER com.korvath.Perusa.CleanerHelper
  SUBJECT "${QUIL_PRODUCTION_SIGNING_SUBJECT}"
  KEY "${QUIL_TEST_SIGNING_KEY}"
  ANCHOR "${QUIL_TEST_ANCHOR_NAME}")
quil_test_program_as_shipped(helper-with-fast-clock SHIPPED_FAST_CLOCK_HELPER)
quil_test(injected_faults_tests
  SOURCES e2e/tool_session.cpp e2e/injected_faults_test.cpp
  LIBS quil_cleaner_cli quil_test_machine)
add_dependencies(injected_faults_tests quil_cleaner_tool_bundle tool-with-skippable-waits
  helper-with-fast-clock)
target_compile_definitions(injected_faults_tests PRIVATE
  TOOL_WITH_SKIPPABLE_WAITS="${SHIPPED_SKIPPABLE_TOOL}"
  HELPER_WITH_FAST_CLOCK="${SHIPPED_FAST_CLOCK_HELPER}")

# What a standard user's own processes and the names in their Trash can do
# while an administrator's run goes: the real tool and helper, the user's
# signed stand-in tool, a sparse giant and a flood of notifications.
add_executable(notification-flood e2e/notification_flood.cpp)
target_link_libraries(notification-flood PRIVATE quil_platform_testing)
quil_test(standard_user_attacks_tests
  SOURCES e2e/standard_user_process_attacks_test.cpp e2e/tool_session.cpp
  LIBS quil_cleaner_cli quil_test_machine)
add_dependencies(standard_user_attacks_tests quil_cleaner_tool_bundle request-sender-signed
  notification-flood)
target_compile_definitions(standard_user_attacks_tests PRIVATE
  QUIL_SIGNED_SENDER="$<TARGET_FILE:request-sender-signed>"
  NOTIFICATION_FLOOD="$<TARGET_FILE:notification-flood>")

# Every place a whole run reaches that a standard user can write, with each
# kind of link they can leave there; shards run in parallel.
quil_test(planted_link_sweep_tests
  SOURCES e2e/planted_link_sweep_test.cpp e2e/touched_paths.cpp e2e/link_plants.cpp
    e2e/tool_session.cpp
  LIBS quil_helper_plan quil_installer_utils quil_test_machine)
add_dependencies(planted_link_sweep_tests quil_cleaner_tool_bundle)

# What a standard user can do with the copies in the folders they control,
# each case beside the same removal on the machine without them.
quil_test(copy_attack_tests
  SOURCES e2e/standard_user_copy_attacks_test.cpp e2e/tool_session.cpp
  LIBS quil_cleaner_protocol quil_test_machine)
add_dependencies(copy_attack_tests quil_cleaner_tool_bundle)

# Journaled removals, restores and purges by the real tool and helper, the
# helper killed mid-run by the tool whose waits a signal lets pass.
quil_test(journal_e2e_tests
  SOURCES e2e/journal_e2e_test.cpp e2e/link_plants.cpp e2e/tool_session.cpp
  LIBS quil_helper_journal quil_test_machine nlohmann_json::nlohmann_json)
add_dependencies(journal_e2e_tests quil_cleaner_tool_bundle tool-with-skippable-waits)
target_compile_definitions(journal_e2e_tests PRIVATE
  TOOL_WITH_SKIPPABLE_WAITS="${SHIPPED_SKIPPABLE_TOOL}")

# A product that ships in no build, added as a registry row and its remover
# only: the tool and the helper built from their own entries with that row
# in them, signed with the test identity, stand in the tool's bundle.
set(_third_product e2e/third_product/ThirdProductRow.cpp e2e/third_product/ThirdProductRemoval.cpp)
add_executable(third-product-tool
  ${PROJECT_SOURCE_DIR}/Viewer/Mac/Installer/QuilCleanerTool/Source/main.cpp ${_third_product})
target_include_directories(third-product-tool PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(third-product-tool PRIVATE quil_cleaner_cli quil_cleaner_window quil_platform
  quil_protected_process)
quil_sign_executable(TARGET third-product-tool
  IDENTIFIER com.korvath.Quillar.CleanerTool
  SUBJECT "${QUIL_PRODUCTION_SIGNING_SUBJECT}"
  KEY "${QUIL_TEST_SIGNING_KEY}"
  ANCHOR "${QUIL_TEST_ANCHOR_NAME}")
quil_test_program_as_shipped(third-product-tool SHIPPED_THIRD_PRODUCT_TOOL)
add_executable(third-product-helper ${PROJECT_SOURCE_DIR}/cleaner-helper/main.cpp ${_third_product})
target_include_directories(third-product-helper PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(third-product-helper PRIVATE quil_helper_program quil_platform)
quil_embed_plists(third-product-helper
  INFO ${PROJECT_SOURCE_DIR}/cleaner-helper/CleanerHelper-Info.plist
  LAUNCHD ${PROJECT_SOURCE_DIR}/cleaner-helper/CleanerHelper-Launchd.plist)
quil_sign_executable(TARGET third-product-helper
  IDENTIFIER com.korvath.Perusa.CleanerHelper
  SUBJECT "${QUIL_PRODUCTION_SIGNING_SUBJECT}"
  KEY "${QUIL_TEST_SIGNING_KEY}"
  ANCHOR "${QUIL_TEST_ANCHOR_NAME}")
quil_test_program_as_shipped(third-product-helper SHIPPED_THIRD_PRODUCT_HELPER)
quil_test(third_product_e2e_tests
  SOURCES e2e/third_product_e2e_test.cpp
  LIBS quil_test_machine nlohmann_json::nlohmann_json)
add_dependencies(third_product_e2e_tests quil_cleaner_tool_bundle third-product-tool
  third-product-helper)
target_compile_definitions(third_product_e2e_tests PRIVATE
  THIRD_PRODUCT_TOOL="${SHIPPED_THIRD_PRODUCT_TOOL}"
  THIRD_PRODUCT_HELPER="${SHIPPED_THIRD_PRODUCT_HELPER}")
