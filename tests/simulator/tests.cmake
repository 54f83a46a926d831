# The simulated Mac: the machine builder and the stand-ins for macOS tools.

quil_test(simulator_machine_tests
  SOURCES
    simulator/machine_builder_test.cpp
    simulator/machine_cli_test.cpp
  LIBS quil_test_machine quil_signing_key)
target_compile_definitions(simulator_machine_tests PRIVATE
  QUIL_MACHINE_CLI="$<TARGET_FILE:quil-machine>"
  QUIL_PRODUCTION_SIGNING_KEY="${QUIL_PRODUCTION_SIGNING_KEY}"
  QUIL_PRODUCTION_ANCHOR_NAME="${QUIL_PRODUCTION_ANCHOR_NAME}"
  QUIL_TEST_SIGNING_KEY="${QUIL_TEST_SIGNING_KEY}"
  QUIL_TEST_ANCHOR_NAME="${QUIL_TEST_ANCHOR_NAME}")
add_dependencies(simulator_machine_tests quil-machine)

# Reports the ids and environment it runs with, for the sudo tests.
add_executable(quil-sim-probe simulator/probe.cpp)

quil_test(simulator_tools_tests
  SOURCES
    simulator/defaults_test.cpp
    simulator/killall_chown_test.cpp
    simulator/lsregister_test.cpp
    simulator/open_test.cpp
    simulator/pkgutil_test.cpp
    simulator/su_test.cpp
    simulator/sudo_test.cpp
  LIBS quil_test_machine)
target_compile_definitions(simulator_tools_tests PRIVATE
  QUIL_SIM_PROBE="$<TARGET_FILE:quil-sim-probe>")
add_dependencies(simulator_tools_tests quil-sim-probe)

# Product copies and the cleaner tool: the builder's library and its verbs.
quil_test(simulator_product_tests
  SOURCES
    simulator/copy_extras_test.cpp
    simulator/office_applications_test.cpp
    simulator/product_copies_test.cpp
    simulator/product_copies_cli_test.cpp
    simulator/shared_components_install_test.cpp
    simulator/editor_copies_test.cpp
  LIBS quil_test_machine)
target_compile_definitions(simulator_product_tests PRIVATE
  QUIL_MACHINE_CLI="$<TARGET_FILE:quil-machine>")
add_dependencies(simulator_product_tests quil-machine)
