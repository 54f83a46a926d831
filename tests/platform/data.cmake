quil_test(plist_test SOURCES platform/plist_test.cpp LIBS quil_platform_testing)
quil_test(strings_table_test SOURCES platform/strings_table_test.cpp LIBS quil_platform_testing)
quil_test(bundle_test SOURCES platform/bundle_test.cpp LIBS quil_platform_testing)
quil_test(system_log_test SOURCES platform/system_log_test.cpp LIBS quil_platform_testing)
quil_test(clock_test SOURCES platform/clock_test.cpp LIBS quil_platform_testing)
quil_test(result_test SOURCES platform/result_test.cpp LIBS quil_platform_testing)
quil_test(system_version_test SOURCES platform/system_version_test.cpp LIBS quil_platform_testing)
quil_test(console_user_test SOURCES platform/console_user_test.cpp LIBS quil_platform_testing)

# A program that carries both lists, as a privileged helper does.
set(embed_fixtures ${CMAKE_CURRENT_LIST_DIR}/fixtures)
add_executable(embedded_plist_fixture platform/embedded_plist_fixture.cpp)
target_include_directories(embedded_plist_fixture PRIVATE ${PROJECT_SOURCE_DIR})
quil_embed_plists(embedded_plist_fixture
  INFO ${embed_fixtures}/embedded-Info.plist
  LAUNCHD ${embed_fixtures}/embedded-Launchd.plist)

quil_test(embedded_plist_test SOURCES platform/embedded_plist_test.cpp LIBS quil_platform_testing)
add_dependencies(embedded_plist_test embedded_plist_fixture)
target_compile_definitions(embedded_plist_test PRIVATE
  QUIL_EMBED_FIXTURE="$<TARGET_FILE:embedded_plist_fixture>"
  QUIL_EMBED_INFO_PLIST="${embed_fixtures}/embedded-Info.plist"
  QUIL_EMBED_LAUNCHD_PLIST="${embed_fixtures}/embedded-Launchd.plist")
quil_test(launch_services_test SOURCES platform/launch_services_test.cpp LIBS quil_platform_testing)
quil_test(authorization_test SOURCES platform/authorization_test.cpp LIBS quil_platform_testing)
quil_test(authorization_grants_test SOURCES platform/authorization_grants_test.cpp
  LIBS quil_test_machine)
quil_test(conventions_test SOURCES platform/conventions_test.cpp LIBS quil_platform_testing)
