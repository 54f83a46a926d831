# Code signing: the hosted signature stand-in (signature block, trust
# anchors, SHA-256), and the libraries loaded once their signature holds.
target_sources(quil_platform PRIVATE
  hosted/code_signing_hosted.cpp
  hosted/dynamic_library_hosted.cpp
  hosted/sealed_code.cpp
  hosted/sha256.cpp
  hosted/signature_block.cpp
  hosted/signing_anchor.cpp)
target_link_libraries(quil_platform PUBLIC ${CMAKE_DL_LIBS})
# A sender's whole image is hashed while it waits for the port to take its
# message, in every build type.
set_source_files_properties(hosted/sha256.cpp PROPERTIES COMPILE_OPTIONS "-O2")
