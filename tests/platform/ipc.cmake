# Run loop, child processes, message ports and distributed notifications.
add_executable(run_loop_probe platform/ipc/run_loop_probe.cpp)
target_link_libraries(run_loop_probe PRIVATE quil_platform_testing)
quil_test(platform_run_loop_test
  SOURCES platform/ipc/run_loop_test.cpp platform/contract/run_loop_contract_test.cpp
  LIBS quil_platform_testing)
target_compile_definitions(platform_run_loop_test PRIVATE RUN_LOOP_PROBE="$<TARGET_FILE:run_loop_probe>")
add_dependencies(platform_run_loop_test run_loop_probe)

add_executable(ipc_probe platform/ipc/ipc_probe.cpp)
quil_test(platform_process_test
  SOURCES platform/ipc/process_test.cpp
  LIBS quil_platform_testing)
target_compile_definitions(platform_process_test PRIVATE IPC_PROBE="$<TARGET_FILE:ipc_probe>")
add_dependencies(platform_process_test ipc_probe)

# The probe signed as a program a caller trusts, and as another one.
foreach(variant signed other_signed)
  add_executable(ipc_${variant}_probe platform/ipc/ipc_probe.cpp)
endforeach()
quil_sign_executable(TARGET ipc_signed_probe
  IDENTIFIER com.example.Probe
  SUBJECT "QuilCleaner Test Probe"
  KEY "${QUIL_TEST_SIGNING_KEY}"
  ANCHOR "${QUIL_TEST_ANCHOR_NAME}")
quil_sign_executable(TARGET ipc_other_signed_probe
  IDENTIFIER com.example.Other
  SUBJECT "QuilCleaner Test Probe"
  KEY "${QUIL_TEST_SIGNING_KEY}"
  ANCHOR "${QUIL_TEST_ANCHOR_NAME}")
quil_test(platform_signed_launch_test
  SOURCES platform/ipc/signed_launch_test.cpp
  LIBS quil_platform_testing quil_trust_store)
add_dependencies(platform_signed_launch_test ipc_signed_probe ipc_other_signed_probe)
target_compile_definitions(platform_signed_launch_test PRIVATE
  IPC_SIGNED_PROBE="$<TARGET_FILE:ipc_signed_probe>"
  IPC_OTHER_SIGNED_PROBE="$<TARGET_FILE:ipc_other_signed_probe>"
  QUIL_TEST_SIGNING_KEY="${QUIL_TEST_SIGNING_KEY}"
  QUIL_TEST_ANCHOR_NAME="${QUIL_TEST_ANCHOR_NAME}")

quil_test(platform_message_port_test
  SOURCES platform/ipc/message_port_test.cpp
  LIBS quil_platform_testing)

# One message-port client, built unsigned and signed with the test anchor.
add_executable(ipc_sender platform/ipc/ipc_sender.cpp)
target_link_libraries(ipc_sender PRIVATE quil_platform_testing ${CMAKE_DL_LIBS})
add_executable(ipc_signed_sender platform/ipc/ipc_sender.cpp)
target_link_libraries(ipc_signed_sender PRIVATE quil_platform_testing ${CMAKE_DL_LIBS})
# Code that is neither signed nor the system's, for the signed sender to load.
add_library(ipc_harmless_library SHARED platform/ipc/harmless_library.cpp)
# Loaded as an auditor it lives in a namespace of its own, where a second
# sanitizer runtime could not start.
target_compile_options(ipc_harmless_library PRIVATE -fno-sanitize=all)
target_link_options(ipc_harmless_library PRIVATE -fno-sanitize=all)
quil_sign_executable(TARGET ipc_signed_sender
  IDENTIFIER com.example.SignedSender
  SUBJECT "QuilCleaner Test Sender"
  KEY "${QUIL_TEST_SIGNING_KEY}"
  ANCHOR "${QUIL_TEST_ANCHOR_NAME}")

quil_test(platform_sender_identity_test
  SOURCES platform/ipc/sender_identity_test.cpp
  LIBS quil_platform_testing quil_trust_store)
target_compile_definitions(platform_sender_identity_test PRIVATE
  IPC_SENDER="$<TARGET_FILE:ipc_sender>"
  IPC_SIGNED_SENDER="$<TARGET_FILE:ipc_signed_sender>"
  IPC_HARMLESS_LIBRARY="$<TARGET_FILE:ipc_harmless_library>"
  QUIL_TEST_SIGNING_KEY="${QUIL_TEST_SIGNING_KEY}"
  QUIL_TEST_ANCHOR_NAME="${QUIL_TEST_ANCHOR_NAME}")
add_dependencies(platform_sender_identity_test ipc_sender ipc_signed_sender ipc_harmless_library)

# The pieces of that check that judge what a process may run.
quil_test(platform_process_code_test
  SOURCES platform/ipc/process_code_test.cpp
  LIBS quil_platform_testing)

quil_test(platform_notifications_test
  SOURCES platform/ipc/notifications_test.cpp
  LIBS quil_platform_testing)
