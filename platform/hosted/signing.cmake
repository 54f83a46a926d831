# Code signing: the hosted signature stand-in (signature block, trust
# anchors, SHA-256).
target_sources(quil_platform PRIVATE
  hosted/code_signing_hosted.cpp
  hosted/sha256.cpp
  hosted/signature_block.cpp
  hosted/signing_anchor.cpp)
