# Code signing: SHA-256, the requirement language, code identities of real
# programs that the build signed, and the build-side signing tools.
quil_test(digest_test SOURCES platform/digest_test.cpp LIBS quil_platform_testing)
quil_test(code_requirement_test SOURCES platform/code_requirement_test.cpp LIBS quil_platform_testing)

add_executable(quil_signing_fixture platform/signing_fixture.cpp)
add_executable(quil_signing_fixture_signed platform/signing_fixture.cpp)
quil_sign_executable(TARGET quil_signing_fixture_signed
  IDENTIFIER com.korvath.Quillar.CleanerTool
  SUBJECT "${QUIL_PRODUCTION_SIGNING_SUBJECT}"
  KEY "${QUIL_TEST_SIGNING_KEY}"
  ANCHOR "${QUIL_TEST_ANCHOR_NAME}")

quil_test(code_identity_test SOURCES platform/code_identity_test.cpp
  LIBS quil_platform_testing quil_code_signer quil_trust_store)
target_compile_definitions(code_identity_test PRIVATE
  QUIL_SIGNED_FIXTURE="$<TARGET_FILE:quil_signing_fixture_signed>"
  QUIL_UNSIGNED_FIXTURE="$<TARGET_FILE:quil_signing_fixture>"
  QUIL_TEST_SIGNING_KEY="${QUIL_TEST_SIGNING_KEY}"
  QUIL_TEST_ANCHOR_NAME="${QUIL_TEST_ANCHOR_NAME}")
add_dependencies(code_identity_test quil_signing_fixture quil_signing_fixture_signed)

quil_test(codesign_tools_test SOURCES platform/codesign_tools_test.cpp
  LIBS quil_code_signer quil_trust_store)

# The anchors of a built machine, as a standard user reads them.
quil_test(public_anchors_test SOURCES platform/public_anchors_test.cpp
  LIBS quil_test_machine quil_code_signer)
target_compile_definitions(public_anchors_test PRIVATE
  QUIL_TEST_SIGNING_KEY="${QUIL_TEST_SIGNING_KEY}"
  QUIL_PRODUCTION_SIGNING_KEY="${QUIL_PRODUCTION_SIGNING_KEY}"
  QUIL_TEST_ANCHOR_NAME="${QUIL_TEST_ANCHOR_NAME}")
