/*
 * Turns the hexadecimal text of an Ed25519 seed into a key, and has libcrypto derive the public
 * key from it or sign a message with it. A SigningKey holds just the seed; libcrypto's own objects
 * are made anew in each call and freed when it returns.
 */
#include "simulator/codesign/signing_key.h"

#include <openssl/evp.h>

#include <memory>

#include "platform/string_format.h"

namespace quilsim {
namespace {

using platform::Error;
using platform::ErrorCode;

struct FreeKey {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeContext {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::unique_ptr<EVP_PKEY, FreeKey> privateKeyOf(const SigningKey& key) {
  // Null when libcrypto cannot make the key; both callers test for that before they use it.
  return std::unique_ptr<EVP_PKEY, FreeKey>(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, key.seed.data(), key.seed.size()));
}

Error cryptoFailure(std::string_view operation) {
  return Error(ErrorCode::Io, std::string(operation), "",
               "libcrypto could not use the Ed25519 key.");
}

int hexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

}  // namespace

platform::Result<SigningKey> signingKeyOfText(std::string_view text) {
  // Exactly one newline at the end is forgiven. A second one, or a carriage return before it,
  // makes the length wrong and the text is refused.
  if (text.ends_with('\n')) text.remove_suffix(1);
  SigningKey key;
  // The length is settled before any digit is read, which keeps the indexes below inside the text:
  // a seed of 32 bytes needs 64 digits.
  bool valid = text.size() == 2 * key.seed.size();
  for (std::size_t i = 0; valid && i < key.seed.size(); ++i) {
    const int high = hexValue(text[2 * i]);
    const int low = hexValue(text[2 * i + 1]);
    valid = high >= 0 && low >= 0;
    // The high digit comes first: "3f" gives 3 << 4 | 15, which is 63. After a bad digit the byte
    // is meaningless, but the loop stops and the key is not returned.
    key.seed[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  if (!valid) {
    return Error(ErrorCode::InvalidFormat, "signingKey", "",
                 platform::format("A signing key is the %d hexadecimal digits of an Ed25519 "
                                  "key's seed.",
                                  2 * key.seed.size()));
  }
  return key;
}

platform::Result<platform::hosted::AnchorKey> publicKeyOf(const SigningKey& key) {
  const auto privateKey = privateKeyOf(key);
  platform::hosted::AnchorKey publicKey;
  // Goes in as the room in the buffer and comes back as the bytes written, hence the second
  // comparison below.
  std::size_t length = publicKey.size();
  if (!privateKey ||
      EVP_PKEY_get_raw_public_key(privateKey.get(), publicKey.data(), &length) != 1 ||
      length != publicKey.size())
    return cryptoFailure("publicKeyOf");
  return publicKey;
}

platform::Result<platform::hosted::Ed25519Signature> signBytes(const SigningKey& key,
                                                               std::string_view message) {
  const auto privateKey = privateKeyOf(key);
  const std::unique_ptr<EVP_MD_CTX, FreeContext> context(EVP_MD_CTX_new());
  platform::hosted::Ed25519Signature signature;
  std::size_t length = signature.size();
  // No digest is named because Ed25519 does its own hashing, and the message goes in with a single
  // call because the scheme cannot be fed in pieces.
  if (!privateKey || !context ||
      EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, privateKey.get()) != 1 ||
      EVP_DigestSign(context.get(), signature.data(), &length,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
      length != signature.size())
    return cryptoFailure("sign");
  return signature;
}

}  // namespace quilsim
