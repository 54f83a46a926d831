// The build's signing keys: Ed25519 private keys, each kept as the 64
// hexadecimal digits of its 32-byte seed in a file of the build that only
// its owner may read (cmake/Signing.cmake), never inside a machine root.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/hosted/signature_block.h"
#include "platform/hosted/signing_anchor.h"
#include "platform/result.h"

namespace quilsim {

struct SigningKey {
  std::array<std::uint8_t, 32> seed;
};

// 64 hexadecimal digits, and a line end after them at most.
platform::Result<SigningKey> signingKeyOfText(std::string_view text);

// What a machine that trusts the key keeps as its anchor.
platform::Result<platform::hosted::AnchorKey> publicKeyOf(const SigningKey& key);

platform::Result<platform::hosted::Ed25519Signature> signBytes(const SigningKey& key,
                                                               std::string_view message);

}  // namespace quilsim
