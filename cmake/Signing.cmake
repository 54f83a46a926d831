# Code signing of the simulated Mac, for every directory of the build.
#
# Two trust anchors, each a secret key kept in the build tree (never in the
# sources): the production anchor, which every machine trusts, and the test
# anchor, which only test machines trust.
#
#   QUIL_PRODUCTION_SIGNING_KEY, QUIL_PRODUCTION_ANCHOR_NAME
#   QUIL_TEST_SIGNING_KEY,       QUIL_TEST_ANCHOR_NAME
#   QUIL_PRODUCTION_SIGNING_SUBJECT   the leaf common name the programs are signed with
#
#   quil_sign_executable(TARGET target IDENTIFIER id SUBJECT cn KEY keyfile ANCHOR name)
#     signs the target's output after every link; call it in the directory
#     that defines the target. A shared library is signed the same way: the
#     dynamic loader maps what the program headers name and never reads the
#     block appended after them.
#
#   quil_shipped_program(<out-var> TARGET target DESTINATION file DEBUG_FILE file)
#     sets <out-var> to the commands that put the signed target's program at
#     DESTINATION as shipped software carries it: without debug information,
#     which is kept in DEBUG_FILE (named by the program's debug link), and
#     signed again as the target is.

set(QUIL_SIGNING_KEY_FILE "" CACHE FILEPATH
    "An existing production signing key; empty: one is generated in the build tree")

set(_quil_signing_dir "${CMAKE_BINARY_DIR}/signing")

# A fresh key from the system's random source, never readable by others.
function(_quil_generate_signing_key path)
  if(EXISTS "${path}")
    return()
  endif()
  file(READ /dev/urandom secret LIMIT 32 HEX)
  string(LENGTH "${secret}" length)
  if(NOT length EQUAL 64)
    message(FATAL_ERROR "Could not read 32 random bytes from /dev/urandom for ${path}")
  endif()
  file(MAKE_DIRECTORY "${_quil_signing_dir}")
  file(CHMOD "${_quil_signing_dir}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  # Closed before the secret goes in.
  file(TOUCH "${path}")
  file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE)
  file(WRITE "${path}" "${secret}")
endfunction()

if(QUIL_SIGNING_KEY_FILE)
  if(NOT EXISTS "${QUIL_SIGNING_KEY_FILE}")
    message(FATAL_ERROR "QUIL_SIGNING_KEY_FILE names no file: ${QUIL_SIGNING_KEY_FILE}")
  endif()
  set(_quil_production_key "${QUIL_SIGNING_KEY_FILE}")
else()
  set(_quil_production_key "${_quil_signing_dir}/production.key")
  _quil_generate_signing_key("${_quil_production_key}")
endif()
set(_quil_test_key "${_quil_signing_dir}/test.key")
_quil_generate_signing_key("${_quil_test_key}")

set(QUIL_PRODUCTION_SIGNING_KEY "${_quil_production_key}" CACHE INTERNAL "")
set(QUIL_TEST_SIGNING_KEY "${_quil_test_key}" CACHE INTERNAL "")
set(QUIL_PRODUCTION_ANCHOR_NAME "Korvath Developer ID" CACHE INTERNAL "")
set(QUIL_TEST_ANCHOR_NAME "QuilCleaner Test Signing" CACHE INTERNAL "")
set(QUIL_PRODUCTION_SIGNING_SUBJECT "Developer ID Application: Korvath Inc. (T7Q4W2X9KP)"
    CACHE INTERNAL "")

# quil-codesign itself is defined in simulator/codesign; the command names it
# by generator expression, which also makes the target wait for the tool.
function(quil_sign_executable)
  cmake_parse_arguments(SIGN "" "TARGET;IDENTIFIER;SUBJECT;KEY;ANCHOR" "" ${ARGN})
  foreach(argument TARGET IDENTIFIER SUBJECT KEY ANCHOR)
    if(NOT SIGN_${argument})
      message(FATAL_ERROR "quil_sign_executable: ${argument} is missing")
    endif()
  endforeach()
  if(SIGN_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quil_sign_executable: unexpected ${SIGN_UNPARSED_ARGUMENTS}")
  endif()
  set_target_properties(${SIGN_TARGET} PROPERTIES
    QUIL_SIGNING_IDENTIFIER "${SIGN_IDENTIFIER}" QUIL_SIGNING_SUBJECT "${SIGN_SUBJECT}"
    QUIL_SIGNING_ANCHOR "${SIGN_ANCHOR}" QUIL_SIGNING_KEY "${SIGN_KEY}")
  add_custom_command(TARGET ${SIGN_TARGET} POST_BUILD
    COMMAND $<TARGET_FILE:quil-codesign> sign $<TARGET_FILE:${SIGN_TARGET}>
            --identifier ${SIGN_IDENTIFIER} --subject ${SIGN_SUBJECT}
            --anchor ${SIGN_ANCHOR} --key ${SIGN_KEY}
    COMMENT "Signing ${SIGN_TARGET} as ${SIGN_IDENTIFIER}"
    VERBATIM)
endfunction()

function(quil_shipped_program out)
  cmake_parse_arguments(SHIP "" "TARGET;DESTINATION;DEBUG_FILE" "" ${ARGN})
  foreach(argument TARGET DESTINATION DEBUG_FILE)
    if(NOT SHIP_${argument})
      message(FATAL_ERROR "quil_shipped_program: ${argument} is missing")
    endif()
  endforeach()
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "quil_shipped_program needs objcopy (binutils)")
  endif()
  set(program $<TARGET_FILE:${SHIP_TARGET}>)
  get_filename_component(debug_folder "${SHIP_DEBUG_FILE}" DIRECTORY)
  set(${out}
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${debug_folder}"
    COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "${program}" "${SHIP_DEBUG_FILE}"
    # The signature that the build appended goes with everything else that
    # is no section; the stripped program is signed afresh.
    COMMAND "${CMAKE_OBJCOPY}" --strip-unneeded "--add-gnu-debuglink=${SHIP_DEBUG_FILE}"
            "${program}" "${SHIP_DESTINATION}"
    COMMAND $<TARGET_FILE:quil-codesign> sign "${SHIP_DESTINATION}"
            --identifier "$<TARGET_PROPERTY:${SHIP_TARGET},QUIL_SIGNING_IDENTIFIER>"
            --subject "$<TARGET_PROPERTY:${SHIP_TARGET},QUIL_SIGNING_SUBJECT>"
            --anchor "$<TARGET_PROPERTY:${SHIP_TARGET},QUIL_SIGNING_ANCHOR>"
            --key "$<TARGET_PROPERTY:${SHIP_TARGET},QUIL_SIGNING_KEY>"
    PARENT_SCOPE)
endfunction()
