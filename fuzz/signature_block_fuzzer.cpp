// The code-signature block at the end of an executable, which anybody who
// can write a program file can shape.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/hosted/digest.h"
#include "platform/hosted/signature_block.h"
#include "platform/hosted/signing_anchor.h"
#include "simulator/codesign/signing_key.h"

namespace {

using namespace platform::hosted;

const quilsim::SigningKey kKey = quilsim::signingKeyOfText(std::string(64, 'a')).value();
const AnchorKey kAnchor = quilsim::publicKeyOf(kKey).value();
const AnchorKey kOtherAnchor =
    quilsim::publicKeyOf(quilsim::signingKeyOfText(std::string(64, 'b')).value()).value();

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

  const auto encoded = encodeSignature(block->claims, block->codeDigest, block->signature);
  QUIL_FUZZ_CHECK(encoded.ok());
  QUIL_FUZZ_CHECK(block->codeLength + encoded->size() == fileSize);
  QUIL_FUZZ_CHECK(tail.substr(tail.size() - encoded->size()) == *encoded);

  // What lies before the block does not matter.
  const auto shorter = decodeSignature(tail.substr(tail.size() - encoded->size()), fileSize);
  QUIL_FUZZ_CHECK(shorter && shorter->claims.identifier == block->claims.identifier &&
                  shorter->codeLength == block->codeLength);
  // Nobody without the signing key makes a block that its anchor verifies.
  QUIL_FUZZ_CHECK(!isSignedBy(*block, kAnchor));
}

// Claims the fuzzer chose, signed and decoded, say the same and verify
// with their anchor alone.
void checkEncoding(FuzzedDataProvider& input) {
  SignatureClaims claims;
  claims.identifier = input.ConsumeRandomLengthString(kMaximumClaimSize + 1);
  claims.leafSubjectCommonName = input.ConsumeRandomLengthString(kMaximumClaimSize + 1);
  claims.anchorName = input.ConsumeRandomLengthString(200);
  const std::string code = input.ConsumeRemainingBytesAsString();
  const Sha256Digest digest = sha256(code);
  const auto signed_ = quilsim::signBytes(kKey, signedPortion(claims, digest));
  QUIL_FUZZ_CHECK(signed_.ok());
  const auto signature = encodeSignature(claims, digest, *signed_);
  QUIL_FUZZ_CHECK(signature.ok() ==
                  (isClaim(claims.identifier) && isClaim(claims.leafSubjectCommonName) &&
                   isValidAnchorName(claims.anchorName)));
  if (!signature) return;
  const std::string file = code + *signature;
  const auto block = decodeSignature(file, file.size());
  QUIL_FUZZ_CHECK(block && block->claims.identifier == claims.identifier &&
                  block->claims.leafSubjectCommonName == claims.leafSubjectCommonName &&
                  block->claims.anchorName == claims.anchorName);
  QUIL_FUZZ_CHECK(block->codeLength == code.size() && block->codeDigest == digest);
  QUIL_FUZZ_CHECK(isSignedBy(*block, kAnchor) && !isSignedBy(*block, kOtherAnchor));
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
