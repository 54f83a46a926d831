/*
 * Writes and reads the signature block at the end of a signed file, and checks its Ed25519
 * signature with OpenSSL. The block holds a marker, three length-prefixed claims, the code digest
 * and the signature; a trailer with the block's size and a second marker follows, so a reader can
 * find the start from the end of the file. Encoding and verification both build the signed bytes
 * with signedPortion(), so a change to its layout invalidates existing signatures.
 */
#include "platform/hosted/signature_block.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "platform/hosted/signing_anchor.h"

namespace platform::hosted {
namespace {

constexpr std::string_view kBlockMagic = "QUILSIG2";
constexpr std::string_view kTrailerMagic = "QUILSEND";

// Applied both when encoding and when decoding, so a claim that could not be written is not
// accepted on reading either.
bool isValidClaim(std::string_view claim) {
  return !claim.empty() && claim.size() <= kMaximumClaimSize &&
         claim.find('\0') == std::string_view::npos;
}

bool areValidClaims(const SignatureClaims& claims) {
  return isValidClaim(claims.identifier) && isValidClaim(claims.leafSubjectCommonName) &&
         isValidAnchorName(claims.anchorName);
}

// Writes the highest byte first: 300 in two bytes becomes 01 2c. Higher bits that do not fit are
// dropped, so the caller must choose enough bytes.
void appendBigEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += char((value >> (8 * i)) & 0xff);
}

void appendClaim(std::string& out, std::string_view claim) {
  appendBigEndian(out, std::uint32_t(claim.size()), 2);
  out += claim;
}

// Walks through the block from front to back. It holds only a view, so the bytes must outlive it.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  // Takes all `size` bytes or nothing; when too few are left, the position does not move.
  std::optional<std::string_view> take(std::size_t size) {
    if (rest_.size() < size) return std::nullopt;
    const std::string_view taken = rest_.substr(0, size);
    rest_.remove_prefix(size);
    return taken;
  }
  std::optional<std::string> takeClaim() {
    const auto length = take(2);
    if (!length) return std::nullopt;
    // The casts to an unsigned byte matter where char is signed: a length byte of 0x80 or more
    // would otherwise turn negative and spoil the sum.
    const auto claim = take(std::size_t(std::uint8_t((*length)[0])) << 8 |
                            std::uint8_t((*length)[1]));
    if (!claim || !isValidClaim(*claim)) return std::nullopt;
    return std::string(*claim);
  }
  template <typename Bytes>
  std::optional<Bytes> takeBytes() {
    // The length comes from the array type itself, so a digest or signature that is cut short is
    // rejected.
    const auto bytes = take(Bytes().size());
    if (!bytes) return std::nullopt;
    Bytes taken;
    std::copy(bytes->begin(), bytes->end(), taken.begin());
    return taken;
  }
  bool atEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

struct FreeKey {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeContext {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

// Decoding is exact, so re-encoding the decoded fields gives back the very
// bytes that were signed.
std::string signedPortion(const SignatureClaims& claims, const Sha256Digest& codeDigest) {
  std::string out(kBlockMagic);
  appendClaim(out, claims.identifier);
  appendClaim(out, claims.leafSubjectCommonName);
  appendClaim(out, claims.anchorName);
  out += bytesOf(codeDigest);
  return out;
}

Result<std::string> encodeSignature(const SignatureClaims& claims, const Sha256Digest& codeDigest,
                                    const Ed25519Signature& signature) {
  if (!areValidClaims(claims)) {
    return Error(ErrorCode::InvalidArgument, "encodeSignature", "",
                 "The identifier, subject or anchor name of the signature is empty, too long "
                 "or holds characters it may not.");
  }
  std::string block = signedPortion(claims, codeDigest);
  block.append(reinterpret_cast<const char*>(signature.data()), signature.size());
  // The size is taken before the call appends anything, so it counts the block with its signature
  // but not the trailer.
  appendBigEndian(block, std::uint32_t(block.size()), 4);
  block += kTrailerMagic;
  return block;
}

// `tail` is the end of the file and must reach back to the start of the block; `fileSize` is the
// length of the whole file. Anything malformed gives nullopt, without a reason.
std::optional<SignatureBlock> decodeSignature(std::string_view tail, std::uint64_t fileSize) {
  if (tail.size() < kSignatureTrailerSize || tail.size() > fileSize) return std::nullopt;
  const std::string_view trailer = tail.substr(tail.size() - kSignatureTrailerSize);
  if (trailer.substr(4) != kTrailerMagic) return std::nullopt;
  std::uint32_t blockSize = 0;
  for (int i = 0; i < 4; ++i) blockSize = blockSize << 8 | std::uint8_t(trailer[i]);
  // The first check of the function ensures that this subtraction cannot wrap, and this one does
  // the same for the offset and the code length below.
  if (blockSize > kMaximumSignatureBlockSize ||
      blockSize > tail.size() - kSignatureTrailerSize)
    return std::nullopt;

  Reader reader(tail.substr(tail.size() - kSignatureTrailerSize - blockSize, blockSize));
  if (reader.take(kBlockMagic.size()) != kBlockMagic) return std::nullopt;
  auto identifier = reader.takeClaim();
  if (!identifier) return std::nullopt;
  auto commonName = reader.takeClaim();
  if (!commonName) return std::nullopt;
  auto anchorName = reader.takeClaim();
  if (!anchorName || !isValidAnchorName(*anchorName)) return std::nullopt;
  const auto codeDigest = reader.takeBytes<Sha256Digest>();
  if (!codeDigest) return std::nullopt;
  const auto signature = reader.takeBytes<Ed25519Signature>();
  // Leftover bytes are an error: the block must be used up exactly, or its size and its content
  // would disagree.
  if (!signature || !reader.atEnd()) return std::nullopt;

  SignatureBlock block;
  block.claims = {std::move(*identifier), std::move(*commonName), std::move(*anchorName)};
  block.codeDigest = *codeDigest;
  block.signature = *signature;
  // What precedes the block is the code. A file of 1000 bytes with a block of 200 and a trailer of
  // 12 has 788 bytes of code.
  block.codeLength = fileSize - kSignatureTrailerSize - blockSize;
  return block;
}

// Proves only that the anchor's key signed these claims and this digest. Whether the digest
// matches the file's code is a separate comparison.
bool isSignedBy(const SignatureBlock& block, const AnchorKey& anchor) {
  const std::unique_ptr<EVP_PKEY, FreeKey> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, anchor.data(), anchor.size()));
  const std::unique_ptr<EVP_MD_CTX, FreeContext> context(EVP_MD_CTX_new());
  // No digest is named because Ed25519 does its own hashing in OpenSSL. A failed setup counts as
  // not signed.
  if (!key || !context ||
      EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return false;
  const std::string message = signedPortion(block.claims, block.codeDigest);
  // Only 1 means a valid signature; OpenSSL can also return negative values for errors, which a
  // plain truth test would accept.
  return EVP_DigestVerify(context.get(), block.signature.data(), block.signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

}  // namespace platform::hosted
