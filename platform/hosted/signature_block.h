// The code signature of the simulated Mac as it lies in an executable file.
// Signing appends a block, which ELF loaders ignore, and a fixed-size
// trailer that locates it from the end of the file:
//
//   code      every byte before the block; its SHA-256 is what is signed
//   block     "QUILSIG2"; the signing identifier, the leaf subject common
//             name and the anchor name, each as a 2-byte big-endian length
//             and its bytes; the code's SHA-256; and the Ed25519 signature,
//             by the anchor's signing key, of everything before it in the
//             block
//   trailer   the block's length (4 bytes, big-endian) and "QUILSEND"
//
// Every length is bounded, so a hostile file costs a bounded read; anything
// that does not parse exactly is no signature at all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/hosted/digest.h"
#include "platform/hosted/signing_anchor.h"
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

using Ed25519Signature = std::array<std::uint8_t, 64>;

struct SignatureBlock {
  SignatureClaims claims;
  Sha256Digest codeDigest;
  Ed25519Signature signature;
  std::uint64_t codeLength;  // bytes of the file before the block
};

// What the signature covers: the block up to the signature.
std::string signedPortion(const SignatureClaims& claims, const Sha256Digest& codeDigest);

// The block and trailer to append to code whose SHA-256 is `codeDigest`,
// with `signature` of their signedPortion().
Result<std::string> encodeSignature(const SignatureClaims& claims, const Sha256Digest& codeDigest,
                                    const Ed25519Signature& signature);

// The signature of a file of `fileSize` bytes whose last bytes are `tail`
// (at least the last kSignatureTailSize, or the whole file when smaller);
// none when the file ends in no well-formed signature.
std::optional<SignatureBlock> decodeSignature(std::string_view tail, std::uint64_t fileSize);

// Whether the anchor's key verifies the block's signature of its claims and
// code digest.
bool isSignedBy(const SignatureBlock& block, const AnchorKey& anchor);

}  // namespace platform::hosted
