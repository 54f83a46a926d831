// The code-signature stand-in as it lies in an executable file. Signing
// appends a block, which ELF loaders ignore, and a fixed-size trailer that
// locates it from the end of the file:
//
//   code      every byte before the block; its SHA-256 is what is signed
//   block     "QUILSIG1"; the signing identifier, the leaf subject common
//             name and the anchor name, each as a 2-byte big-endian length
//             and its bytes; the code's SHA-256; and an HMAC-SHA256, keyed
//             with the anchor's secret, of everything before it in the block
//   trailer   the block's length (4 bytes, big-endian) and "QUILSEND"
//
// Every length is bounded, so a hostile file costs a bounded read; anything
// that does not parse exactly is no signature at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/hosted/sha256.h"
#include "platform/result.h"

namespace platform::hosted {

inline constexpr std::size_t kSignatureTrailerSize = 12;
inline constexpr std::size_t kMaximumSignatureBlockSize = 4096;
// What to read from the end of a file to find its signature.
inline constexpr std::size_t kSignatureTailSize =
    kMaximumSignatureBlockSize + kSignatureTrailerSize;
inline constexpr std::size_t kMaximumClaimSize = 1024;

// What a signature says about the code. Each claim is non-empty, at most
// kMaximumClaimSize bytes, without NUL; the anchor name is a valid one.
struct SignatureClaims {
  std::string identifier;
  std::string leafSubjectCommonName;
  std::string anchorName;
};

struct SignatureBlock {
  SignatureClaims claims;
  Sha256Digest codeDigest;
  Sha256Digest authenticator;
  std::uint64_t codeLength;  // bytes of the file before the block
};

// The block and trailer to append to code whose SHA-256 is `codeDigest`.
Result<std::string> encodeSignature(const SignatureClaims& claims,
                                    const Sha256Digest& codeDigest,
                                    std::string_view anchorKey);

// The signature of a file of `fileSize` bytes whose last bytes are `tail`
// (at least the last kSignatureTailSize, or the whole file when smaller);
// none when the file ends in no well-formed signature.
std::optional<SignatureBlock> decodeSignature(std::string_view tail, std::uint64_t fileSize);

// Whether the block's claims and code digest were signed with `anchorKey`.
bool isSignedWithKey(const SignatureBlock& block, std::string_view anchorKey);

}  // namespace platform::hosted
