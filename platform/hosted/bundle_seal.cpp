/*
 * Checks that the files below a bundle's Contents folder are exactly the ones its signed manifest
 * lists, with the digests it gives. Both verifiers authenticate the manifest against a trusted
 * anchor key before parsing it, then compare in two directions: a file without an entry fails
 * inside the loop, and an entry without a file fails at the count after it. One verifier works by
 * path through the machine root, the other on a folder already opened. The seal they return lets
 * readSealedFile check a single file again at the moment it is read.
 */
#include "platform/hosted/bundle_seal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/hosted/signature_block.h"
#include "platform/hosted/signing_anchor.h"
#include "platform/path.h"
#include "platform/plist.h"
#include "platform/posix/descriptor_io.h"
#include "platform/posix/unique_fd.h"
#include "platform/string_format.h"

namespace platform::hosted {
namespace {

constexpr std::string_view kOperation = "bundleSeal";
constexpr std::string_view kFilesKey = "files";

// The message format adds its own full stop, so one at the end of `why`, as error descriptions may
// have, is dropped to avoid a double one.
Error broken(std::string_view bundlePath, std::string_view why) {
  if (why.ends_with('.')) why.remove_suffix(1);
  return Error(ErrorCode::Refused, std::string(kOperation), std::string(bundlePath),
               platform::format("The seal of “%@” does not hold: %@.", bundlePath, why));
}

// The descriptor and the size that fstat gave for that same descriptor, so both describe one file
// even if its path is replaced later. The struct owns the descriptor.
struct OwnFile {
  UniqueFd fd;
  std::uint64_t size;
};

// A regular file with one link, opened without following a link.
Result<OwnFile> openOwnFile(const MachineRoot& root, std::string_view macPath) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the type test below then
  // refuses it.
  auto fd = root.open(macPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0, kOperation);
  if (!fd) return fd.error();
  struct stat status;
  if (::fstat(fd->get(), &status) != 0) return systemError(errno, kOperation, macPath);
  // A second hard link would let the contents be changed through a name outside the bundle, so the
  // link count must be exactly one.
  if (!S_ISREG(status.st_mode) || status.st_nlink != 1)
    return Error(ErrorCode::Refused, std::string(kOperation), std::string(macPath),
                 platform::format("“%@” is not a file of its own.", macPath));
  return OwnFile{std::move(*fd), std::uint64_t(status.st_size)};
}

Result<std::string> readOwnFile(const MachineRoot& root, std::string_view macPath,
                                std::uint64_t maximumSize) {
  QUIL_ASSIGN_OR_RETURN(file, openOwnFile(root, macPath));
  if (file.size > maximumSize)
    return Error(ErrorCode::TooLarge, std::string(kOperation), std::string(macPath),
                 platform::format("“%@” is too large.", macPath));
  std::string bytes;
  // The limit is passed on to the read as well, because the file may grow after its size was
  // taken.
  if (const int failure = posix::readAll(file.fd.get(), bytes, std::size_t(maximumSize));
      failure != 0)
    return systemError(failure, kOperation, macPath);
  return bytes;
}

// Read in pieces: a bundle's program may be large, though never larger than
// any program.
Result<Sha256Digest> digestOfOwnFile(const MachineRoot& root, std::string_view macPath) {
  QUIL_ASSIGN_OR_RETURN(file, openOwnFile(root, macPath));
  if (file.size > kMaximumProgramSize)
    return Error(ErrorCode::TooLarge, std::string(kOperation), std::string(macPath),
                 platform::format("“%@” is too large.", macPath));

  Sha256 hash;
  std::string chunk(64 * 1024, '\0');
  for (;;) {
    // A read may return less than a full chunk, so only the n bytes it delivered are hashed. An
    // interrupted read is retried, and zero marks the end of the file.
    const ssize_t n = ::read(file.fd.get(), chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return systemError(errno, kOperation, macPath);
    if (n == 0) break;
    hash.update(std::string_view(chunk.data(), std::size_t(n)));
  }
  return hash.finish();
}

// "Contents/..." without empty, "." or ".." components.
bool isPathBelowContents(std::string_view relative) {
  if (!relative.starts_with("Contents/")) return false;
  // "Contents/../x" is refused for its "..", and "Contents//x" for its empty piece, so a listed
  // name cannot lead out of the bundle or spell one file in two ways.
  for (const std::string& piece : path::splitAtSlashes(relative))
    if (piece.empty() || piece == "." || piece == "..") return false;
  // A system call stops at a NUL, so a name holding one would open a different file from the one
  // judged here.
  return relative.find('\0') == std::string_view::npos;
}

// Expects code whose signature already held. One bad entry rejects the whole manifest instead of
// being skipped. An empty dictionary is accepted and gives a seal that only a bundle with no files
// besides its manifest can satisfy.
Result<BundleSeal> parseManifest(std::string_view bundlePath, std::string_view code,
                                 CodeIdentity signer) {
  const auto parsed = plist::parse(code);
  if (!parsed) return broken(bundlePath, "its manifest is not a property list");
  const plist::Value* files = parsed->value.find(std::string(kFilesKey));
  if (!files || !files->asDictionary()) return broken(bundlePath, "its manifest names no files");
  BundleSeal seal{std::string(bundlePath), std::move(signer), {}};
  for (const auto& [relative, digest] : *files->asDictionary()) {
    const plist::Data* bytes = digest.asData();
    // A SHA-256 digest has 32 bytes; fixing the length here means `matches` compares values of
    // equal size.
    if (!isPathBelowContents(relative) || !bytes || bytes->bytes.size() != 32)
      return broken(bundlePath, "its manifest holds an entry that is no file's digest");
    seal.digests.emplace(relative, bytes->bytes);
  }
  return seal;
}

bool matches(const Sha256Digest& actual, const std::vector<std::uint8_t>& digest) {
  return constantTimeEqual(
      bytesOf(actual),
      std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// The seal a manifest's bytes make, read in one go and judged whole: the
// signature, then the code it signs.
Result<BundleSeal> sealOfManifest(const MachineRoot& root, std::string_view bundlePath,
                                  const std::string& manifest) {
  const auto block = decodeSignature(manifest, manifest.size());
  if (!block) return broken(bundlePath, "its manifest is not signed");
  const auto key = readTrustedAnchorKey(root, block->claims.anchorName);
  // The signed code is the first codeLength bytes: with a length of 800 in a manifest of 1000
  // bytes, bytes 0 to 799 are hashed and later parsed.
  const std::string code = manifest.substr(0, std::size_t(block->codeLength));
  // Both tests are needed. isSignedBy sees only the block and the key, and the digest ties that
  // block to these code bytes; without it a valid block could sit behind any other code. The key
  // is tested first because the next term dereferences it.
  if (!key || !isSignedBy(*block, *key) ||
      !constantTimeEqual(bytesOf(sha256(code)), bytesOf(block->codeDigest)))
    return broken(bundlePath, "its manifest's signature is damaged or not trusted");
  // Filled in only after the signature and digest held, which is what allows anchorTrusted to be
  // set. The path named is the manifest's, not that of a program in the bundle.
  CodeIdentity signer;
  signer.executablePath = path::appendingComponent(bundlePath, kBundleSealPath);
  signer.signingIdentifier = block->claims.identifier;
  signer.leafSubjectCommonName = block->claims.leafSubjectCommonName;
  signer.anchorTrusted = true;
  return parseManifest(bundlePath, code, std::move(signer));
}

}  // namespace

// Produces only the code part that parseManifest reads; sealOfManifest refuses it until a
// signature block goes with it. Paths are written as given, so one that is not below Contents/
// shows up as a refusal when the seal is verified.
Result<std::string> encodeSealManifest(const std::map<std::string, Sha256Digest>& digests) {
  plist::Dictionary files;
  for (const auto& [relative, digest] : digests)
    files.emplace(relative, plist::Data{{digest.begin(), digest.end()}});
  return plist::serialize(plist::Dictionary{{std::string(kFilesKey), std::move(files)}},
                          plist::Format::Xml);
}

Result<BundleSeal> verifyBundleSeal(const MachineRoot& root, FileSystem& files,
                                    std::string_view bundlePath) {
  const std::string manifestPath = path::appendingComponent(bundlePath, kBundleSealPath);
  auto manifest = readOwnFile(root, manifestPath, kMaximumSealSize);
  if (!manifest) return broken(bundlePath, manifest.error().localizedDescription());
  QUIL_ASSIGN_OR_RETURN(seal, sealOfManifest(root, bundlePath, *manifest));

  const std::string contents = path::appendingComponent(bundlePath, "Contents");
  auto entries = files.walk(contents);
  if (!entries) return broken(bundlePath, entries.error().localizedDescription());
  std::size_t sealed = 0;
  for (const files::WalkEntry& entry : *entries) {
    if (entry.type == files::FileType::Directory) continue;
    const std::string relative = "Contents/" + entry.relativePath;
    // The manifest cannot hold its own digest, so it is neither compared nor counted. One that did
    // list itself would fail at the final count.
    if (relative == kBundleSealPath) continue;
    if (entry.type != files::FileType::Regular)
      return broken(bundlePath, platform::format("it holds “%@”, which is no file", relative));
    const auto digest = seal.digests.find(relative);
    if (digest == seal.digests.end())
      return broken(bundlePath, platform::format("“%@” was added", relative));
    const auto actual = digestOfOwnFile(root, path::appendingComponent(bundlePath, relative));
    // Only the size limit gets its own message; any other failure to open or read the file is
    // reported as a change.
    if (!actual && actual.error().code() == ErrorCode::TooLarge)
      return broken(bundlePath, platform::format("“%@” is too large to be read", relative));
    if (!actual || !matches(*actual, digest->second))
      return broken(bundlePath, platform::format("“%@” was changed", relative));
    ++sealed;
  }
  // Each counted file matched an entry, so a lower count means an entry had no file: three digests
  // and two files found give 2 against 3.
  if (sealed != seal.digests.size()) return broken(bundlePath, "a file it names is missing");
  return seal;
}

// Reaches the same kind of verdict as verifyBundleSeal, but from the items and bytes the opened
// folder supplies; the root serves only to find the anchor key.
Result<BundleSeal> verifyOpenedBundleSeal(const MachineRoot& root, files::OpenedFolder& bundle) {
  const std::string& bundlePath = bundle.path();
  const auto manifest = bundle.readBytes(kBundleSealPath, kMaximumSealSize);
  if (!manifest) return broken(bundlePath, manifest.error().localizedDescription());
  // readBytes returns only contents, so the manifest's link count has to come from its entry in
  // the item list.
  const auto manifestItem = std::find_if(
      bundle.items().begin(), bundle.items().end(),
      [](const files::OpenedItem& item) { return item.relativePath == kBundleSealPath; });
  if (manifestItem == bundle.items().end() || manifestItem->attributes.linkCount != 1) {
    return broken(bundlePath,
                  platform::format("“%@” is not a file of its own.",
                                   path::appendingComponent(bundlePath, kBundleSealPath)));
  }
  QUIL_ASSIGN_OR_RETURN(
      seal, sealOfManifest(root, bundlePath, std::string(manifest->begin(), manifest->end())));
  std::size_t sealed = 0;
  for (const files::OpenedItem& item : bundle.items()) {
    // What lies beside Contents/ is no part of a bundle's code, as above.
    if (!item.relativePath.starts_with("Contents/") ||
        item.attributes.type == files::FileType::Directory || item.relativePath == kBundleSealPath)
      continue;
    if (item.attributes.type != files::FileType::Regular)
      return broken(bundlePath,
                    platform::format("it holds “%@”, which is no file", item.relativePath));
    const auto digest = seal.digests.find(item.relativePath);
    if (digest == seal.digests.end())
      return broken(bundlePath, platform::format("“%@” was added", item.relativePath));
    // The file is held in memory whole here, unlike the chunked hashing by path, and so has a
    // limit of its own.
    const auto bytes = bundle.readBytes(item.relativePath, kMaximumOpenedSealedFileSize);
    if (!bytes && bytes.error().code() == ErrorCode::TooLarge)
      return broken(bundlePath, platform::format("“%@” is too large to be read", item.relativePath));
    if (!bytes) return broken(bundlePath, bytes.error().localizedDescription());
    const std::string_view contents(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!matches(sha256(contents), digest->second))
      return broken(bundlePath, platform::format("“%@” was changed", item.relativePath));
    ++sealed;
  }
  if (sealed != seal.digests.size()) return broken(bundlePath, "a file it names is missing");
  return seal;
}

Result<std::vector<std::uint8_t>> readSealedFile(const MachineRoot& root, const BundleSeal& seal,
                                                 std::string_view path, std::uint64_t maximumSize) {
  // The slash keeps a neighbour out: with a bundle at "/A/B.app", the path "/A/B.appx/Contents/f"
  // does not match, while "/A/B.app/Contents/f" is looked up as "Contents/f".
  const std::string prefix = seal.bundlePath + "/";
  const auto digest = path.starts_with(prefix)
                          ? seal.digests.find(std::string(path.substr(prefix.size())))
                          : seal.digests.end();
  if (digest == seal.digests.end())
    return broken(seal.bundlePath, platform::format("it does not name “%@”", path));
  QUIL_ASSIGN_OR_RETURN(bytes, readOwnFile(root, path, maximumSize));
  // The digest is taken over the very bytes that are returned, so a file changed since the bundle
  // was verified is refused.
  if (!matches(sha256(bytes), digest->second))
    return broken(seal.bundlePath, platform::format("“%@” was changed", path));
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace platform::hosted
