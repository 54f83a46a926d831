// The code-signature block at the end of an executable, which anybody who
// can write a program file can shape.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/hosted/sha256.h"
#include "platform/hosted/signature_block.h"
#include "platform/hosted/signing_anchor.h"

namespace {

using namespace platform::hosted;

const std::string kKey(32, 'k');
const std::string kOtherKey(32, 'o');

bool isClaim(std::string_view claim) {
  return !claim.empty() && claim.size() <= kMaximumClaimSize &&
         claim.find('\0') == std::string_view::npos;
}

// The tail as the end of a file of `fileSize` bytes: a block decodes
// exactly, so encoding what it says gives back the bytes it came from.
void checkDecoding(std::string_view tail, std::uint64_t fileSize) {
  const auto block = decodeSignature(tail, fileSize);
  if (!block) return;
  QUIL_FUZZ_CHECK(isClaim(block->claims.identifier));
  QUIL_FUZZ_CHECK(isClaim(block->claims.leafSubjectCommonName));
  QUIL_FUZZ_CHECK(isValidAnchorName(block->claims.anchorName));

  const auto encoded = encodeSignature(block->claims, block->codeDigest, kKey);
  QUIL_FUZZ_CHECK(encoded.ok());
  QUIL_FUZZ_CHECK(block->codeLength + encoded->size() == fileSize);
  std::string original(tail.substr(tail.size() - encoded->size()));
  // Only the authenticator, just before the trailer, differs.
  const std::size_t authenticatorAt = encoded->size() - kSignatureTrailerSize - 32;
  QUIL_FUZZ_CHECK(original.compare(0, authenticatorAt, *encoded, 0, authenticatorAt) == 0);
  QUIL_FUZZ_CHECK(original.compare(authenticatorAt + 32, std::string::npos, *encoded,
                                   authenticatorAt + 32) == 0);
  QUIL_FUZZ_CHECK(original.compare(authenticatorAt, 32, bytesOf(block->authenticator)) == 0);

  // What lies before the block does not matter.
  const auto shorter = decodeSignature(tail.substr(tail.size() - encoded->size()), fileSize);
  QUIL_FUZZ_CHECK(shorter && shorter->claims.identifier == block->claims.identifier &&
                  shorter->codeLength == block->codeLength);
  QUIL_FUZZ_CHECK(isSignedWithKey(*block, kKey) ==
                  (bytesOf(block->authenticator) ==
                   bytesOf(hmacSha256(kKey, original.substr(0, authenticatorAt)))));
}

// Claims the fuzzer chose, signed and decoded, say the same and verify
// with their key alone.
void checkEncoding(FuzzedDataProvider& input) {
  SignatureClaims claims;
  claims.identifier = input.ConsumeRandomLengthString(kMaximumClaimSize + 1);
  claims.leafSubjectCommonName = input.ConsumeRandomLengthString(kMaximumClaimSize + 1);
  claims.anchorName = input.ConsumeRandomLengthString(200);
  const std::string code = input.ConsumeRemainingBytesAsString();
  const auto signature = encodeSignature(claims, sha256(code), kKey);
  QUIL_FUZZ_CHECK(signature.ok() ==
                  (isClaim(claims.identifier) && isClaim(claims.leafSubjectCommonName) &&
                   isValidAnchorName(claims.anchorName)));
  if (!signature) return;
  const std::string file = code + *signature;
  const auto block = decodeSignature(file, file.size());
  QUIL_FUZZ_CHECK(block && block->claims.identifier == claims.identifier &&
                  block->claims.leafSubjectCommonName == claims.leafSubjectCommonName &&
                  block->claims.anchorName == claims.anchorName);
  QUIL_FUZZ_CHECK(block->codeLength == code.size() && block->codeDigest == sha256(code));
  QUIL_FUZZ_CHECK(isSignedWithKey(*block, kKey) && !isSignedWithKey(*block, kOtherKey));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view tail(reinterpret_cast<const char*>(data), size);
  checkDecoding(tail, tail.size());
  checkDecoding(tail, std::uint64_t{tail.size()} + 1'000'000);
  // A tail longer than its file is no file's.
  if (!tail.empty()) QUIL_FUZZ_CHECK(!decodeSignature(tail, tail.size() - 1));
  FuzzedDataProvider input(data, size);
  checkEncoding(input);
  return 0;
}
