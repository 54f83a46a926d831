/*
 * Works out who signed an executable from its open descriptor, and offers that and the bundle seal
 * checks behind the CodeSigning interface. The signature is decoded from the file's tail, its
 * claims are copied out, then the anchor's key is looked up and the signature checked against it,
 * and last the code is hashed and compared with the signed digest. Where one of these checks
 * fails, the identity goes back as filled in so far; system errors while opening or reading go
 * back as errors. Bundle seals are left to the functions of bundle_seal.h.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/bundle.h"
#include "platform/code_signing.h"
#include "platform/hosted/bundle_seal.h"
#include "platform/hosted/code_identity.h"
#include "platform/hosted/digest.h"
#include "platform/hosted/hosted_services.h"
#include "platform/hosted/machine_root.h"
#include "platform/hosted/signature_block.h"
#include "platform/hosted/signing_anchor.h"
#include "platform/path.h"
#include "platform/string_format.h"

namespace platform::hosted {
namespace {

constexpr std::string_view kOperation = "codeIdentity";

// Reads exactly `size` bytes at `offset`; false on a failure or a short file.
Result<bool> readAt(int fd, char* buffer, std::size_t size, std::uint64_t offset,
                    std::string_view macPath) {
  for (std::size_t done = 0; done < size;) {
    // pread may return fewer bytes than asked for, so each round asks for the rest, at the place
    // just after what has arrived.
    const ssize_t n = ::pread(fd, buffer + done, size - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return systemError(errno, kOperation, macPath);
    // The file ends before the range does. This is no system error, so the callers can treat it as
    // a file that shrank.
    if (n == 0) return false;
    done += std::size_t(n);
  }
  return true;
}

// The digest of the first `length` bytes; none when the file is shorter now.
Result<std::optional<Sha256Digest>> digestOfPrefix(int fd, std::uint64_t length,
                                                   std::string_view macPath) {
  Sha256 hash;
  std::string chunk(64 * 1024, '\0');
  for (std::uint64_t offset = 0; offset < length;) {
    // The last piece is cut to what remains, so that nothing past the prefix is hashed: 150000
    // bytes are read as 65536, 65536 and 18928.
    const std::size_t size = std::size_t(std::min<std::uint64_t>(chunk.size(), length - offset));
    const auto read = readAt(fd, chunk.data(), size, offset, macPath);
    if (!read) return read.error();
    if (!*read) return std::optional<Sha256Digest>();
    hash.update(std::string_view(chunk.data(), size));
    offset += size;
  }
  return std::optional<Sha256Digest>(hash.finish());
}

}  // namespace

Result<CodeIdentity> codeIdentityOfDescriptor(const MachineRoot& root, int fd,
                                              std::string macExecutablePath) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return systemError(errno, kOperation, macExecutablePath);
  if (!S_ISREG(status.st_mode)) {
    return Error(ErrorCode::InvalidArgument, std::string(kOperation), macExecutablePath,
                 platform::format("“%@” is not a program file.", macExecutablePath));
  }
  // A signature copied onto a sparse giant would otherwise have all of it
  // hashed.
  if (std::uint64_t(status.st_size) > kMaximumProgramSize) {
    return Error(ErrorCode::TooLarge, std::string(kOperation), macExecutablePath,
                 platform::format("“%@” is larger than any program the maker ships.",
                                  macExecutablePath));
  }

  CodeIdentity identity;
  // The bundle path must be worked out before the next line moves the string away.
  identity.bundlePath = applicationBundleOfExecutable(macExecutablePath);
  identity.executablePath = std::move(macExecutablePath);
  // This view points into identity, so the path in it must stay unchanged while errors are still
  // reported with it.
  const std::string_view macPath = identity.executablePath;

  const auto fileSize = std::uint64_t(status.st_size);
  std::string tail(std::size_t(std::min<std::uint64_t>(fileSize, kSignatureTailSize)), '\0');
  // A file shorter than the tail size is read whole, from offset 0. An empty one reads nothing,
  // which counts as success, and the decoder gets an empty tail.
  const auto tailRead = readAt(fd, tail.data(), tail.size(), fileSize - tail.size(), macPath);
  if (!tailRead) return tailRead.error();
  if (!*tailRead) return identity;  // shrank while read: nothing to believe

  const auto signature = decodeSignature(tail, fileSize);
  if (!signature) return identity;
  identity.signingIdentifier = signature->claims.identifier;
  identity.leafSubjectCommonName = signature->claims.leafSubjectCommonName;

  // The code is hashed only once the signature is known to be genuine.
  const auto anchorKey = readTrustedAnchorKey(root, signature->claims.anchorName);
  if (!anchorKey || !isSignedBy(*signature, *anchorKey)) return identity;
  const auto digest = digestOfPrefix(fd, signature->codeLength, macPath);
  if (!digest) return digest.error();
  // A file that has become shorter than its signed code yields no digest. That is tested first, as
  // the comparison dereferences the digest.
  identity.anchorTrusted =
      digest->has_value() &&
      constantTimeEqual(bytesOf(**digest), bytesOf(signature->codeDigest));
  return identity;
}

namespace {

// Keeps references only, so the machine root and the file system must outlive it.
class HostedCodeSigning final : public CodeSigning {
 public:
  HostedCodeSigning(const MachineRoot& root, FileSystem& files) : root_(root), files_(files) {}

  Result<CodeIdentity> identityOfFile(std::string_view executablePath) override {
    // O_NONBLOCK: a FIFO planted at the path must not hang the caller.
    auto fd = root_.open(executablePath, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0, kOperation);
    if (!fd) return fd.error();
    // A FIFO opened without blocking is turned away by the regular file check in there. The
    // descriptor stays open until the call has returned.
    return codeIdentityOfDescriptor(root_, fd->get(), std::string(executablePath));
  }

  Result<BundleSeal> sealOfBundle(std::string_view bundlePath) override {
    return verifyBundleSeal(root_, files_, bundlePath);
  }

  Result<BundleSeal> sealOfOpenedBundle(files::OpenedFolder& bundle) override {
    return verifyOpenedBundleSeal(root_, bundle);
  }

  Result<std::vector<std::uint8_t>> readSealedFile(const BundleSeal& seal, std::string_view path,
                                                   std::uint64_t maximumSize) override {
    // The qualification is needed: the plain name would find this member, which hides the free
    // function of the same name.
    return hosted::readSealedFile(root_, seal, path, maximumSize);
  }

 private:
  const MachineRoot& root_;
  FileSystem& files_;
};

}  // namespace

std::unique_ptr<CodeSigning> makeHostedCodeSigning(const MachineRoot& root, FileSystem& files) {
  return std::make_unique<HostedCodeSigning>(root, files);
}

}  // namespace platform::hosted
