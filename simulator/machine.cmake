# The machine builder (quil_machine, quil-machine), the stand-ins for macOS
# command-line tools (quil-macos-tools) and the tests' TestMachine.

# One multi-call program; the builder installs it under each tool's name.
add_executable(quil-macos-tools
  tools/main.cpp
  tools/chown.cpp
  tools/defaults.cpp
  tools/killall.cpp
  tools/lsregister.cpp
  tools/open.cpp
  tools/pkgutil.cpp
  tools/plist_description.cpp
  tools/su.cpp
  tools/sudo.cpp)
target_link_libraries(quil-macos-tools PRIVATE quil_platform_testing)

# The authorization host, a program of its own: it is installed
# set-user-ID root, so no other tool may share its file.
add_executable(quil-authorization-host tools/authorization_host.cpp)
target_link_libraries(quil-authorization-host PRIVATE quil_platform_testing)

add_library(quil_machine STATIC
  machine/base_system.cpp
  machine/bulk_entries.cpp
  machine/cleaner_tool.cpp
  machine/copy_extras.cpp
  machine/editor_copies.cpp
  machine/host_files.cpp
  machine/machine_builder.cpp
  machine/machine_files.cpp
  machine/office_addin_payload.cpp
  machine/office_addins.cpp
  machine/office_applications.cpp
  machine/product_copies.cpp
  machine/product_layout.cpp
  machine/receipts.cpp
  machine/scale_scenario.cpp
  machine/shared_components.cpp
  machine/trash.cpp
  machine/trust_anchors.cpp
  machine/user_database.cpp
  machine/user_preferences.cpp)
target_link_libraries(quil_machine
  PUBLIC quil_platform_testing quil_stand_in_behaviour quil_cleaner_protocol
  PRIVATE quil_trust_store quil_code_signer)
target_compile_definitions(quil_machine PRIVATE
  QUIL_MACOS_TOOLS_PATH="$<TARGET_FILE:quil-macos-tools>"
  QUIL_AUTHORIZATION_HOST_PATH="$<TARGET_FILE:quil-authorization-host>"
  QUIL_REMOVER_TOOL_PATH="$<TARGET_FILE:quil-remover-tool>"
  QUIL_UPDATER_UNINSTALLER_PATH="$<TARGET_FILE:quil-updater-uninstaller>"
  QUIL_DEPLOYMENT_LIBRARY_PATH="$<TARGET_FILE:quil-korvath-dpl>"
  QUIL_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources"
  QUIL_TOOL_BUNDLE="${QUIL_TOOL_BUNDLE}"
  QUIL_PRODUCTION_SIGNING_KEY="${QUIL_PRODUCTION_SIGNING_KEY}"
  QUIL_PRODUCTION_ANCHOR_NAME="${QUIL_PRODUCTION_ANCHOR_NAME}"
  QUIL_PRODUCTION_SIGNING_SUBJECT="${QUIL_PRODUCTION_SIGNING_SUBJECT}"
  QUIL_TEST_SIGNING_KEY="${QUIL_TEST_SIGNING_KEY}"
  QUIL_TEST_ANCHOR_NAME="${QUIL_TEST_ANCHOR_NAME}")
# Whatever builds a machine needs the programs and the bundle it installs.
add_dependencies(quil_machine quil-macos-tools quil-authorization-host quil_cleaner_tool_bundle quil-remover-tool
  quil-updater-uninstaller quil-korvath-dpl)

add_executable(quil-machine machine/main.cpp)
target_link_libraries(quil-machine PRIVATE quil_machine)

add_library(quil_test_machine STATIC testing/test_machine.cpp)
target_link_libraries(quil_test_machine PUBLIC quil_machine)
