/*
 * Turns an anchor name into a file path, an Ed25519 public key into PEM text and back, and loads a
 * named anchor's key from the machine root. readTrustedAnchorKey() runs the chain in a fixed
 * order: the name is checked before it becomes a path, the opened file is judged through its
 * descriptor, and the bytes read from that same descriptor go to the PEM parser. A failure at any
 * step ends as an empty result, so a caller cannot tell a missing anchor from an unfit one.
 */
#include "platform/hosted/signing_anchor.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/machine_root.h"

namespace platform::hosted {
namespace {

bool isAnchorNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == ' ' || c == '.' || c == '_' || c == '-' || c == '(' || c == ')';
}

struct FreeKey {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeBio {
  void operator()(BIO* bio) const { BIO_free(bio); }
};

}  // namespace

// No slash is allowed and no leading dot, so the name cannot lead out of the anchors folder. The
// empty test must come first, since front() of an empty view is undefined.
bool isValidAnchorName(std::string_view name) {
  return !name.empty() && name.size() <= 128 && name.front() != '.' && name.front() != ' ' &&
         std::all_of(name.begin(), name.end(), isAnchorNameCharacter);
}

std::string anchorPath(std::string_view anchorName) {
  std::string path(conventions::kCodeSigningAnchorsFolder);
  path += '/';
  path += anchorName;
  path += ".pem";
  return path;
}

std::string anchorFileText(const AnchorKey& key) {
  const std::unique_ptr<EVP_PKEY, FreeKey> publicKey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  const std::unique_ptr<BIO, FreeBio> text(BIO_new(BIO_s_mem()));
  if (!publicKey || !text || PEM_write_bio_PUBKEY(text.get(), publicKey.get()) != 1) return {};
  char* bytes = nullptr;
  // The bytes belong to the BIO, so they are copied into the string before `text` frees them.
  const long length = BIO_get_mem_data(text.get(), &bytes);
  return length > 0 ? std::string(bytes, static_cast<std::size_t>(length)) : std::string();
}

std::optional<AnchorKey> anchorKeyOfFileText(std::string_view text) {
  if (text.size() > kMaximumAnchorFileSize) return std::nullopt;
  // The BIO reads the caller's bytes in place; the size check above also keeps the cast to int in
  // range.
  const std::unique_ptr<BIO, FreeBio> input(BIO_new_mem_buf(text.data(), int(text.size())));
  if (!input) return std::nullopt;
  const std::unique_ptr<EVP_PKEY, FreeKey> publicKey(
      PEM_read_bio_PUBKEY(input.get(), nullptr, nullptr, nullptr));
  if (!publicKey || EVP_PKEY_get_base_id(publicKey.get()) != EVP_PKEY_ED25519) return std::nullopt;
  AnchorKey key;
  // Goes in as the room in `key` and comes out as the bytes written.
  std::size_t length = key.size();
  if (EVP_PKEY_get_raw_public_key(publicKey.get(), key.data(), &length) != 1 ||
      length != key.size())
    return std::nullopt;
  return key;
}

std::optional<AnchorKey> readTrustedAnchorKey(const MachineRoot& root,
                                              std::string_view anchorName) {
  if (!isValidAnchorName(anchorName)) return std::nullopt;
  // O_NONBLOCK: a planted FIFO must not hang the verifier.
  auto fd = root.open(anchorPath(anchorName), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0,
                      "readAnchorKey");
  if (!fd) return std::nullopt;

  // Asked of the descriptor, not the path, so the file judged is the file read even if the path is
  // replaced meanwhile.
  struct stat status;
  if (::fstat(fd->get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  // Whoever could write it could make the machine trust a key of their own.
  if ((status.st_mode & 022) != 0) return std::nullopt;
  if (status.st_uid != 0 && status.st_uid != ::geteuid()) return std::nullopt;
  if (status.st_size > off_t(kMaximumAnchorFileSize)) return std::nullopt;

  std::string text(std::size_t(status.st_size), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    // A read may give less than asked, so the next one goes on at `done`. Zero here means that the
    // file shrank after fstat, and it is refused.
    const ssize_t n = ::pread(fd->get(), text.data() + done, text.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += std::size_t(n);
  }
  return anchorKeyOfFileText(text);
}

}  // namespace platform::hosted
