# The contract suites of platform/'s interfaces (contract/*_contract_test.cpp),
# here on the hosted implementation; the run loop's runs with each backend
# (ipc.cmake, window/tests.cmake).
quil_test(platform_contract_test
  SOURCES
    platform/contract/hosted_contracts.cpp
    platform/contract/files_contract_test.cpp
    platform/contract/process_contract_test.cpp
    platform/contract/message_port_contract_test.cpp
    platform/contract/notifications_contract_test.cpp
    platform/contract/machine_contract_test.cpp
    platform/contract/system_log_contract_test.cpp
    platform/contract/authorization_contract_test.cpp
    platform/contract/code_contract_test.cpp
    platform/contract/launch_services_contract_test.cpp
    platform/contract/workspace_contract_test.cpp
    platform/contract/service_management_contract_test.cpp
  LIBS quil_test_machine)
add_dependencies(platform_contract_test ipc_probe ipc_signed_probe quil_library_signed
  quil_library_unsigned)
target_compile_definitions(platform_contract_test PRIVATE
  IPC_PROBE="$<TARGET_FILE:ipc_probe>"
  IPC_SIGNED_PROBE="$<TARGET_FILE:ipc_signed_probe>"
  QUIL_LIBRARY_SIGNED="$<TARGET_FILE:quil_library_signed>"
  QUIL_LIBRARY_UNSIGNED="$<TARGET_FILE:quil_library_unsigned>")
