# The window's tests, on Qt's offscreen platform: no display is needed.
find_package(Qt6 REQUIRED COMPONENTS Gui Test)

add_library(quil_window_test_main STATIC window/window_test_main.cpp)
target_link_libraries(quil_window_test_main PUBLIC quil_cleaner_window quil_platform_testing
  GTest::gmock)

# quil_window_test(NAME SOURCES ... LIBS ...): as quil_test, with the window's main.
function(quil_window_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} quil_window_test_main Qt6::Test)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

quil_window_test(window_run_loop_test
  SOURCES window/qt_run_loop_test.cpp platform/contract/run_loop_contract_test.cpp)
# The same cases on Qt's plain Unix dispatcher, which other platforms use
# instead of the GLib one.
add_test(NAME window_run_loop_test_unix_dispatcher COMMAND window_run_loop_test)
set_tests_properties(window_run_loop_test_unix_dispatcher PROPERTIES ENVIRONMENT QT_NO_GLIB=1)

# The window's alerts and the agreement's drawing; the wizard driven as a
# person drives it, with the real controller on test machines, where the test
# plays the helper, which starts and ends without a word.
quil_window_test(window_tests
  SOURCES window/alert_presenter_test.cpp window/rich_text_renderer_test.cpp
    window/removal_outcome_alert_test.cpp window/wizard_test.cpp
  LIBS quil_cleaner_window quil_test_machine)
add_dependencies(window_tests tool-quiet-helper ipc_probe quil_cleaner_tool_bundle)
# A German translation with two texts, for the window's fallback to English.
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)
set_source_files_properties(window/partial_translation_de.ts PROPERTIES
  OUTPUT_LOCATION "${CMAKE_CURRENT_BINARY_DIR}/partial-translation")
qt_add_lrelease(window_tests TS_FILES window/partial_translation_de.ts
  QM_FILES_OUTPUT_VARIABLE _partial_translation NO_GLOBAL_TARGET)
target_compile_definitions(window_tests PRIVATE
  QUIET_HELPER="$<TARGET_FILE:tool-quiet-helper>"
  IPC_PROBE="$<TARGET_FILE:ipc_probe>"
  PARTIAL_GERMAN_TRANSLATION="${_partial_translation}")

# The wizard in a build that adds the test-only third product's row.
quil_window_test(wizard_third_product_tests
  SOURCES window/wizard_third_product_test.cpp e2e/third_product/ThirdProductRow.cpp
  LIBS quil_cleaner_window quil_test_machine)
add_dependencies(wizard_third_product_tests quil_cleaner_tool_bundle)

# A person at the real wizard, for the end-to-end test and the screenshots;
# signed as the tool is, with the test identity, so that the real helper
# serves it from a bundle on a machine that trusts that identity.
add_executable(wizard-driver window/wizard_driver.cpp)
target_link_libraries(wizard-driver PRIVATE quil_cleaner_window quil_platform_testing quil_protected_process)
quil_sign_executable(TARGET wizard-driver
  IDENTIFIER com.korvath.Quillar.CleanerTool
  SUBJECT "${QUIL_PRODUCTION_SIGNING_SUBJECT}"
  KEY "${QUIL_TEST_SIGNING_KEY}"
  ANCHOR "${QUIL_TEST_ANCHOR_NAME}")

# The demo's look at the window under Xvfb.
add_executable(quil-screen-grab window/screen_grab.cpp)
target_link_libraries(quil-screen-grab PRIVATE Qt6::Gui)

# Every text of the window and of the table has its translation: lupdate,
# run over the sources as the build's update_translations runs it, finds
# nothing new to translate and nothing gone.
add_test(NAME WindowTranslationsAreComplete
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window/translations_check.sh $<TARGET_FILE:Qt6::lupdate>
    "${QUIL_LUPDATE_OPTIONS}" ${QUIL_TOOL_TRANSLATION_SOURCES} -- ${QUIL_TRANSLATED_SOURCES})
