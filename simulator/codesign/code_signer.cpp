#include "simulator/codesign/code_signer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/hosted/signing_anchor.h"
#include "platform/hosted/unique_fd.h"
#include "platform/string_format.h"

namespace quilsim {
namespace {

using platform::Error;
using platform::ErrorCode;
using platform::hosted::UniqueFd;

Error hostError(std::string_view operation, const std::string& path) {
  const int number = errno;
  return Error(ErrorCode::Io, std::string(operation), path,
               platform::format("%@: %@", path, std::strerror(number)), number);
}

platform::Result<std::string> readWholeFile(int fd, const std::string& path) {
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return hostError("read", path);
    if (n == 0) return bytes;
    bytes.append(buffer, std::size_t(n));
  }
}

platform::Status writeWholeFile(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return hostError("write", path);
    bytes.remove_prefix(std::size_t(n));
  }
  return platform::Status::success();
}

}  // namespace

platform::Result<std::string> readHostFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return hostError("open", path);
  return readWholeFile(fd.get(), path);
}

platform::Result<std::string> readSigningKey(const std::string& keyPath) {
  auto key = readHostFile(keyPath);
  if (!key) return key;
  if (!platform::hosted::isValidAnchorKey(*key)) {
    return Error(ErrorCode::InvalidFormat, "readSigningKey", keyPath,
                 platform::format("%@: a signing key holds %d to %d bytes.", keyPath,
                                  platform::hosted::kMinimumAnchorKeySize,
                                  platform::hosted::kMaximumAnchorKeySize));
  }
  return key;
}

std::optional<platform::hosted::SignatureBlock> signatureOf(std::string_view file) {
  const std::size_t tailSize = std::min(file.size(), platform::hosted::kSignatureTailSize);
  return platform::hosted::decodeSignature(file.substr(file.size() - tailSize), file.size());
}

platform::Status signExecutable(const std::string& executablePath,
                                const platform::hosted::SignatureClaims& claims,
                                std::string_view anchorKey) {
  UniqueFd input(::open(executablePath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!input.valid()) return hostError("open", executablePath);
  struct stat status;
  if (::fstat(input.get(), &status) != 0) return hostError("stat", executablePath);
  if (!S_ISREG(status.st_mode)) {
    return Error(ErrorCode::InvalidArgument, "sign", executablePath,
                 platform::format("%@ is not a regular file.", executablePath));
  }
  auto file = readWholeFile(input.get(), executablePath);
  if (!file) return file.error();

  // A re-signing replaces the earlier signature instead of signing it too.
  const auto earlier = signatureOf(*file);
  const std::string_view code =
      std::string_view(*file).substr(0, earlier ? std::size_t(earlier->codeLength) : file->size());
  auto signature =
      platform::hosted::encodeSignature(claims, platform::hosted::sha256(code), anchorKey);
  if (!signature) return signature.error();

  // Written beside the original and renamed over it, so a failed signing
  // never leaves a half-written program.
  std::string temporaryPath = executablePath + ".signing-XXXXXX";
  UniqueFd output(::mkstemp(temporaryPath.data()));
  if (!output.valid()) return hostError("create", temporaryPath);
  auto written = writeWholeFile(output.get(), code, temporaryPath);
  if (written) written = writeWholeFile(output.get(), *signature, temporaryPath);
  if (written && ::fchmod(output.get(), status.st_mode & 07777) != 0)
    written = hostError("chmod", temporaryPath);
  if (written && ::rename(temporaryPath.c_str(), executablePath.c_str()) != 0)
    written = hostError("rename", executablePath);
  if (!written) ::unlink(temporaryPath.c_str());
  return written;
}

}  // namespace quilsim
