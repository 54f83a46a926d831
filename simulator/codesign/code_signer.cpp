/*
 * Signs a file by appending a signature block to its code, and seals a bundle by listing the
 * digests of its files in a manifest that is then signed in the same way. The signature covers the
 * claims and the SHA-256 digest of the code. A seal made by sealBundle takes its claims from the
 * bundle's main program, which must therefore be signed first; signing a program after sealing
 * changes its bytes, and its digest in the manifest no longer fits.
 */
#include "simulator/codesign/code_signer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/code_signing.h"
#include "platform/hosted/bundle_seal.h"
#include "platform/plist.h"
#include "platform/posix/unique_fd.h"
#include "platform/string_format.h"
#include "simulator/codesign/signing_key.h"

namespace quilsim {
namespace {

using platform::Error;
using platform::ErrorCode;
using platform::posix::UniqueFd;

// Call this directly after the failing call: errno is saved first, because building the strings
// below may change it.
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
    // A signal can interrupt the call before any byte is read, which is no failure, so it is tried
    // again.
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
    // One write may take fewer bytes than it was offered: if 60 of 100 are taken, the next round
    // offers the other 40.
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
  // Parsed only so that a malformed key is reported with its file's path. The result is dropped;
  // the text is what callers get, and signExecutable parses it again.
  if (auto parsed = signingKeyOfText(*key); !parsed) {
    return Error(ErrorCode::InvalidFormat, "readSigningKey", keyPath,
                 platform::format("%@: %@", keyPath, parsed.error().localizedDescription()));
  }
  return key;
}

std::optional<platform::hosted::SignatureBlock> signatureOf(std::string_view file) {
  // The block ends the file, so only the tail goes to the decoder, along with the whole file's
  // size. The minimum keeps the subtraction below from wrapping around for a file shorter than the
  // tail.
  const std::size_t tailSize = std::min(file.size(), platform::hosted::kSignatureTailSize);
  return platform::hosted::decodeSignature(file.substr(file.size() - tailSize), file.size());
}

platform::Status signExecutable(const std::string& executablePath,
                                const platform::hosted::SignatureClaims& claims,
                                std::string_view signingKey) {
  QUIL_ASSIGN_OR_RETURN(key, signingKeyOfText(signingKey));
  UniqueFd input(::open(executablePath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!input.valid()) return hostError("open", executablePath);
  struct stat status;
  // Asked of the open descriptor rather than the path, so the type and mode belong to the same
  // file whose bytes are read.
  if (::fstat(input.get(), &status) != 0) return hostError("stat", executablePath);
  if (!S_ISREG(status.st_mode)) {
    return Error(ErrorCode::InvalidArgument, "sign", executablePath,
                 platform::format("%@ is not a regular file.", executablePath));
  }
  auto file = readWholeFile(input.get(), executablePath);
  if (!file) return file.error();

  // A re-signing replaces the earlier signature instead of signing it too.
  const auto earlier = signatureOf(*file);
  // With 1000 bytes of code and an earlier block behind them, this is the first 1000 bytes; an
  // unsigned file counts whole. It is a view into the file's bytes, which must stay unchanged
  // until the code is written out below.
  const std::string_view code =
      std::string_view(*file).substr(0, earlier ? std::size_t(earlier->codeLength) : file->size());
  const platform::hosted::Sha256Digest digest = platform::hosted::sha256(code);
  QUIL_ASSIGN_OR_RETURN(signatureBytes,
                        signBytes(key, platform::hosted::signedPortion(claims, digest)));
  auto signature = platform::hosted::encodeSignature(claims, digest, signatureBytes);
  if (!signature) return signature.error();

  // Written beside the original and renamed over it, so a failed signing
  // never leaves a half-written program.
  std::string temporaryPath = executablePath + ".signing-XXXXXX";
  // mkstemp creates the file and replaces the X's in the string with the name it chose, so the
  // path is usable from here on. It lies in the original's directory because a rename cannot cross
  // file systems.
  UniqueFd output(::mkstemp(temporaryPath.data()));
  if (!output.valid()) return hostError("create", temporaryPath);
  auto written = writeWholeFile(output.get(), code, temporaryPath);
  if (written) written = writeWholeFile(output.get(), *signature, temporaryPath);
  // mkstemp gives access to the owner alone, so an executable would lose its execute bits without
  // this. The mask keeps the permission, set-ID and sticky bits and drops the file type. It comes
  // before the rename, so the program never appears under its own name with the wrong mode.
  if (written && ::fchmod(output.get(), status.st_mode & 07777) != 0)
    written = hostError("chmod", temporaryPath);
  if (written && ::rename(temporaryPath.c_str(), executablePath.c_str()) != 0)
    written = hostError("rename", executablePath);
  // Each step runs only if the previous one succeeded, so on any failure the temporary file still
  // has its own name and the original is untouched.
  if (!written) ::unlink(temporaryPath.c_str());
  return written;
}

platform::Status sealBundle(const std::string& hostBundlePath, const AnchorKeys& keyOfAnchor) {
  namespace fs = std::filesystem;
  const fs::path bundle(hostBundlePath);
  auto info = readHostFile((bundle / "Contents/Info.plist").string());
  if (!info) return info.error();
  const auto parsed = platform::plist::parse(*info);
  const auto executable =
      parsed ? parsed->value.stringForKey("CFBundleExecutable") : std::optional<std::string>();
  // A property list that does not parse and one without the key both end here.
  if (!executable) {
    return Error(ErrorCode::InvalidFormat, "seal", hostBundlePath,
                 platform::format("%@ names no program in its Info.plist.", hostBundlePath));
  }
  auto program = readHostFile((bundle / "Contents/MacOS" / *executable).string());
  if (!program) return program.error();
  const auto signature = signatureOf(*program);
  if (!signature) {
    return Error(ErrorCode::InvalidArgument, "seal", hostBundlePath,
                 platform::format("%@: its program is not signed.", hostBundlePath));
  }
  // The seal repeats the program's claims, so the key is looked up by the anchor that those claims
  // name.
  auto key = keyOfAnchor(signature->claims.anchorName);
  if (!key) return key.error();
  return sealBundleAs(hostBundlePath, signature->claims, *key);
}

platform::Status sealBundleAs(const std::string& hostBundlePath,
                              const platform::hosted::SignatureClaims& claims,
                              std::string_view anchorKey) {
  namespace fs = std::filesystem;
  const fs::path bundle(hostBundlePath);
  std::map<std::string, platform::hosted::Sha256Digest> digests;
  std::error_code failure;
  for (fs::recursive_directory_iterator it(bundle / "Contents", failure), end;
       !failure && it != end; it.increment(failure)) {
    const std::string relative = it->path().lexically_relative(bundle).generic_string();
    // The manifest cannot hold its own digest, so one left by an earlier sealing is passed over;
    // it is rewritten below.
    if (relative == platform::kBundleSealPath || it->is_directory(failure)) continue;
    if (it->is_symlink(failure) || !it->is_regular_file(failure)) {
      return Error(ErrorCode::InvalidArgument, "seal", it->path().string(),
                   platform::format("%@ is no file, which a seal cannot hold.", relative));
    }
    auto bytes = readHostFile(it->path().string());
    if (!bytes) return bytes.error();
    // Keys are relative to the bundle, such as Contents/Info.plist, so the seal does not depend on
    // where the bundle lies. The map sorts them, whatever order the disk lists them in.
    digests.emplace(relative, platform::hosted::sha256(*bytes));
  }
  // An error of the iterator ends the loop just as the last entry does, so it is tested before an
  // incomplete manifest could be written.
  if (failure) {
    return Error(ErrorCode::Io, "seal", hostBundlePath,
                 platform::format("%@: %@", hostBundlePath, failure.message()));
  }
  auto manifest = platform::hosted::encodeSealManifest(digests);
  if (!manifest) return manifest.error();
  const fs::path manifestPath = bundle / std::string(platform::kBundleSealPath);
  // The outcome is not tested here: if the folder is missing, the open that follows fails and
  // reports it.
  fs::create_directories(manifestPath.parent_path(), failure);
  UniqueFd output(::open(manifestPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!output.valid()) return hostError("create", manifestPath.string());
  if (auto written = writeWholeFile(output.get(), *manifest, manifestPath.string()); !written)
    return written;
  // signExecutable reads the manifest back from disk, so its plain text has to be written
  // completely before this call.
  return signExecutable(manifestPath.string(), claims, anchorKey);
}

}  // namespace quilsim
