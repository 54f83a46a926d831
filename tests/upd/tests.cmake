# The running-process queries and the heartbeat.
function(quil_deployment_library_fixture name status)
  add_library(${name} MODULE upd/deployment_library_fixture.cpp)
  target_compile_definitions(${name} PRIVATE QUIL_DPL_STATUS=${status})
  if(ARGN)
    quil_sign_executable(TARGET ${name}
      IDENTIFIER com.korvath.KorvathDPL
      SUBJECT "${QUIL_PRODUCTION_SIGNING_SUBJECT}"
      KEY "${QUIL_TEST_SIGNING_KEY}"
      ANCHOR "${QUIL_TEST_ANCHOR_NAME}")
  endif()
endfunction()
quil_deployment_library_fixture(upd_dpl_running -3 signed)
quil_deployment_library_fixture(upd_dpl_idle 0 signed)
quil_deployment_library_fixture(upd_dpl_unsigned_running -3)

add_executable(heartbeat-probe upd/heartbeat_probe.cpp)
target_link_libraries(heartbeat-probe PRIVATE quil_upd quil_platform_testing)

quil_test(upd_tests
  SOURCES upd/running_processes_test.cpp upd/heartbeat_test.cpp
  LIBS quil_upd quil_test_machine)
add_dependencies(upd_tests ipc_probe heartbeat-probe upd_dpl_running upd_dpl_idle
  upd_dpl_unsigned_running quil_library_signed)
target_compile_definitions(upd_tests PRIVATE
  IPC_PROBE="$<TARGET_FILE:ipc_probe>"
  HEARTBEAT_PROBE="$<TARGET_FILE:heartbeat-probe>"
  QUIL_DPL_RUNNING="$<TARGET_FILE:upd_dpl_running>"
  QUIL_DPL_IDLE="$<TARGET_FILE:upd_dpl_idle>"
  QUIL_DPL_UNSIGNED_RUNNING="$<TARGET_FILE:upd_dpl_unsigned_running>"
  QUIL_LIBRARY_WITHOUT_STATUS="$<TARGET_FILE:quil_library_signed>")

quil_test(upd_version_memory_test
  SOURCES upd/version_memory_test.cpp
  LIBS quil_upd quil_test_machine)
