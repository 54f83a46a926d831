// File contents in the machine root: reading, exclusive and atomic writes,
// output streams, unique and well-known files and folders.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/hosted_file_system.h"
#include "platform/path.h"
#include "platform/posix/descriptor_io.h"
#include "platform/posix/random_name.h"
#include "platform/string_format.h"
#include "platform/system_folders.h"
#include "platform/utf8.h"

namespace platform::hosted {
namespace {

using files::OutputStream;
using files::UniqueFile;

// O_EXCL makes the open fail when anything, even a dangling link, already has the name, so whoever
// gets a descriptor made the file.
constexpr int kCreateExclusive = O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
// Collisions are only likely with a short run of "X"; give up eventually.
constexpr int kMaxNameAttempts = 10000;

Error tooLarge(std::string_view path, std::uint64_t maximumSize) {
  return Error(ErrorCode::TooLarge, "read", std::string(path),
               format("The file “%@” is too large to read (more than %d bytes).",
                      path::lastComponent(path), static_cast<long long>(maximumSize)),
               EFBIG);
}

struct ReadRules {
  std::uint64_t maximumSize;
  bool singleLinkOnly = false;
};

// Opened regular files only: a folder, device or pipe is refused before
// anything is read from it, and so is one larger than the rules allow.
Result<std::string> readRegular(Result<UniqueFd> file, std::string_view path,
                                const ReadRules& rules) {
  if (!file) return file.error();
  struct stat status;
  if (fstat(file->get(), &status) != 0) return systemError(errno, "read", path);
  if (S_ISDIR(status.st_mode)) return systemError(EISDIR, "read", path);
  if (!S_ISREG(status.st_mode)) {
    return Error(ErrorCode::InvalidArgument, "read", std::string(path),
                 format("“%@” isn’t a regular file.", path::lastComponent(path)));
  }
  // A count of 0, for a file unlinked since it was opened, is refused here as well.
  if (rules.singleLinkOnly && status.st_nlink != 1) {
    return Error(ErrorCode::Refused, "read", std::string(path),
                 format("“%@” is a hard link to a file kept elsewhere.", path::lastComponent(path)),
                 EMLINK);
  }
  // The size is checked first so that an oversized file is refused before memory is reserved for
  // it.
  if (static_cast<std::uint64_t>(status.st_size) > rules.maximumSize)
    return tooLarge(path, rules.maximumSize);
  std::string contents;
  contents.reserve(static_cast<std::size_t>(status.st_size));
  // The file may grow while it is read: the bound holds for what is read.
  const auto bound = static_cast<std::size_t>(
      std::min<std::uint64_t>(rules.maximumSize, std::numeric_limits<std::size_t>::max() - 1));
  // A file that grew past the bound ends in the same TooLarge error as one that was too large from
  // the start.
  if (const int failure = posix::readAll(file->get(), contents, bound)) {
    if (failure == EFBIG) return tooLarge(path, rules.maximumSize);
    return systemError(failure, "read", path);
  }
  return contents;
}

// Passes an earlier read error through untouched and refuses bytes that aren't valid UTF-8 with
// EILSEQ, so a text is returned whole or not at all.
Result<std::string> validatedText(Result<std::string> contents, std::string_view path) {
  if (!contents) return contents;
  if (!isValidUtf8(*contents)) return systemError(EILSEQ, "read", path);
  return contents;
}

// O_NONBLOCK lets the open of a pipe with no writer return, so that readRegular can refuse it by
// type; O_NOCTTY keeps a terminal from becoming the controlling one.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;

// Writes and sets the mode of a file created exclusively as `name` in
// `folderFd`; removes it again when that fails.
Status fillNewFile(int folderFd, const std::string& name, UniqueFd file, std::string_view bytes,
                   std::uint32_t mode, std::string_view path) {
  // The mode comes after the bytes, so the file stays at the 0600 it was created with until it is
  // complete. fchmod isn't narrowed by the umask, as a creation mode would be.
  int failure = posix::writeAll(file.get(), bytes);
  if (failure == 0 && fchmod(file.get(), mode & 07777) != 0) failure = errno;
  if (failure == 0) return Status::success();
  unlinkat(folderFd, name.c_str(), 0);
  return systemError(failure, "write", path);
}

// Wraps a C stream. A file's stream is owned and closed here; standard output is only borrowed, so
// close() merely flushes it and later writes still work.
class FileOutputStream final : public OutputStream {
 public:
  FileOutputStream(FILE* file, std::string path, bool standard)
      : file_(file), path_(std::move(path)), standard_(standard) {}
  ~FileOutputStream() override {
    // fclose also writes out what is still buffered, and its result is lost here; call close()
    // first to learn of a failure.
    if (file_ && !standard_) fclose(file_);
  }

  Status write(std::string_view text) override {
    if (!file_) return systemError(EBADF, "write", path_);
    // stdio buffers, so success means that the text was accepted; a full disk may show up only in
    // close().
    if (fwrite(text.data(), 1, text.size(), file_) != text.size())
      return systemError(errno, "write", path_);
    return Status::success();
  }

  Status close() override {
    if (!file_) return Status::success();
    const int result = standard_ ? fflush(file_) : fclose(file_);
    // fclose invalidates the stream even when it fails, so the pointer is dropped before the
    // result is looked at. A second close then succeeds and a write fails with EBADF.
    if (!standard_) file_ = nullptr;
    if (result != 0) return systemError(errno, "close", path_);
    return Status::success();
  }

  bool isStandardOutput() const override { return standard_; }

 private:
  FILE* file_;
  std::string path_;
  bool standard_;
};

// Unbuffered: every write is one append, whole, for as long as the file
// is open, so that lines of a log never wait in a buffer.
class AppendStream final : public OutputStream {
 public:
  AppendStream(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

  Status write(std::string_view text) override {
    if (!fd_.valid()) return systemError(EBADF, "write", path_);
    if (const int failure = posix::writeAll(fd_.get(), text))
      return systemError(failure, "write", path_);
    return Status::success();
  }

  Status close() override {
    fd_.reset();
    return Status::success();
  }

  bool isStandardOutput() const override { return false; }

 private:
  UniqueFd fd_;
  std::string path_;
};

}  // namespace

// Opens an existing file or creates a new one, and reports the attributes found at opening, before
// anything is appended.
Result<files::AppendedFile> HostedFileSystem::openForAppending(std::string_view path,
                                                               std::uint32_t mode) {
  constexpr std::string_view kOperation = "append";
  auto parent = root_.openParent(path, kOperation);
  if (!parent) return parent.error();
  const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // Tried without O_CREAT first: `mode` applies only to a file made here, and an existing one
  // keeps its own.
  UniqueFd file(openat(parent->directory.get(), parent->name.c_str(), flags));
  if (!file.valid() && errno == ENOENT) {
    file.reset(openat(parent->directory.get(), parent->name.c_str(), flags | O_CREAT | O_EXCL,
                      mode & 07777));
  }
  if (!file.valid()) return systemError(errno, kOperation, path);
  struct stat status;
  // The descriptor is checked rather than the path, so the file examined is the one that will be
  // written.
  if (fstat(file.get(), &status) != 0) return systemError(errno, kOperation, path);
  if (!S_ISREG(status.st_mode)) {
    return Error(ErrorCode::InvalidArgument, std::string(kOperation), std::string(path),
                 format("“%@” isn’t a regular file.", path::lastComponent(path)));
  }
  return files::AppendedFile{std::make_unique<AppendStream>(std::move(file), std::string(path)),
                             attributesOf(status)};
}

Result<std::vector<std::uint8_t>> HostedFileSystem::readBytes(std::string_view path,
                                                              std::uint64_t maximumSize) {
  auto contents = readRegular(root_.open(path, kReadFlags, 0, "read"), path, {maximumSize});
  if (!contents) return contents.error();
  return std::vector<std::uint8_t>(contents->begin(), contents->end());
}

Result<std::string> HostedFileSystem::readText(std::string_view path, std::uint64_t maximumSize) {
  return validatedText(readRegular(root_.open(path, kReadFlags, 0, "read"), path, {maximumSize}),
                       path);
}

// O_NOFOLLOW refuses a link at the path, and `true` sets singleLinkOnly, so the text comes from a
// file with just this one name.
Result<std::string> HostedFileSystem::readRegularFileText(std::string_view path,
                                                          std::uint64_t maximumSize) {
  return validatedText(
      readRegular(root_.open(path, kReadFlags | O_NOFOLLOW, 0, "read"), path, {maximumSize, true}),
      path);
}

// Writes a temporary file beside the target and renames it over the path, so a reader opens either
// the old contents or the new, never a part. Being in the same folder keeps the rename within one
// file system.
Status HostedFileSystem::writeAtomically(std::string_view path, std::string_view bytes,
                                         std::uint32_t mode) {
  auto parent = root_.openParent(path, "write");
  if (!parent) return parent.error();
  const int folderFd = parent->directory.get();
  std::string temporaryName = ".quil-write-XXXXXXXXXX";
  UniqueFd file;
  for (int attempt = 0; !file.valid() && attempt < kMaxNameAttempts; ++attempt) {
    // Overwrites the ten “X”: the name has 22 characters, so the random part starts at offset 12.
    posix::fillRandomly(temporaryName.data() + temporaryName.size() - 10, 10);
    file.reset(openat(folderFd, temporaryName.c_str(), O_WRONLY | kCreateExclusive, 0600));
    // Only a name already taken is worth another try.
    if (!file.valid() && errno != EEXIST) return systemError(errno, "write", path);
  }
  if (!file.valid()) return systemError(EEXIST, "write", path);
  // The descriptor is handed over and closed before the rename; on failure fillNewFile has already
  // removed the temporary file.
  Status filled = fillNewFile(folderFd, temporaryName, std::move(file), bytes, mode, path);
  if (!filled) return filled;
  // rename() replaces whatever entry is at the path; a link is never followed.
  if (renameat(folderFd, temporaryName.c_str(), folderFd, parent->name.c_str()) != 0) {
    const int failure = errno;
    unlinkat(folderFd, temporaryName.c_str(), 0);
    return systemError(failure, "write", path);
  }
  return Status::success();
}

// Fails with EEXIST when anything is at the path. Unlike with writeAtomically, the file is visible
// under its final name while it is being filled.
Status HostedFileSystem::writeNewFile(std::string_view path, std::string_view bytes,
                                      std::uint32_t mode) {
  auto parent = root_.openParent(path, "write");
  if (!parent) return parent.error();
  UniqueFd file(
      openat(parent->directory.get(), parent->name.c_str(), O_WRONLY | kCreateExclusive, 0600));
  if (!file.valid()) return systemError(errno, "write", path);
  return fillNewFile(parent->directory.get(), parent->name, std::move(file), bytes, mode, path);
}

OutputStream& HostedFileSystem::standardOutput() {
  static FileOutputStream stream(stdout, "standard output", true);
  return stream;
}

// Replaces the run of “X” before the suffix with random characters until a free name is found. For
// “/tmp/log-XXXX.txt” with suffix length 4, runEnd is 13, runStart moves back to 9 and lastSlash
// is 4, so only offsets 9 to 12 change.
Result<UniqueFile> HostedFileSystem::createUniqueFile(std::string_view pathTemplate,
                                                      int suffixLength) {
  constexpr std::string_view kOperation = "create unique file";
  const auto invalid = [&](std::string_view why) {
    return Error(ErrorCode::InvalidArgument, std::string(kOperation), std::string(pathTemplate),
                 format(why, pathTemplate), EINVAL);
  };
  // The sign is checked first, since a negative length would turn into a huge value in the cast.
  if (suffixLength < 0 || static_cast<std::size_t>(suffixLength) > pathTemplate.size())
    return invalid("The suffix is longer than the name template “%@”.");
  const std::size_t runEnd = pathTemplate.size() - static_cast<std::size_t>(suffixLength);
  std::size_t runStart = runEnd;
  while (runStart > 0 && pathTemplate[runStart - 1] == 'X') --runStart;
  const auto lastSlash = pathTemplate.rfind('/');
  // The last test refuses a suffix that contains a slash: in “/XX/a” with suffix length 2 the run
  // would lie in a folder's name.
  if (runStart == runEnd || lastSlash == std::string_view::npos || runStart <= lastSlash)
    return invalid("The name template “%@” has no run of “X” before its suffix.");

  auto parent = root_.openParent(pathTemplate, kOperation);
  if (!parent) return parent.error();
  std::string candidate(pathTemplate);
  std::string& name = parent->name;
  const std::size_t nameStart = lastSlash + 1;
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    posix::fillRandomly(candidate.data() + runStart, runEnd - runStart);
    name = candidate.substr(nameStart);
    UniqueFd fd(openat(parent->directory.get(), name.c_str(), O_RDWR | kCreateExclusive, 0600));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      return systemError(errno, kOperation, candidate);
    }
    FILE* file = fdopen(fd.get(), "r+");
    if (!file) {
      const int failure = errno;
      unlinkat(parent->directory.get(), name.c_str(), 0);
      return systemError(failure, kOperation, candidate);
    }
    // The stream owns the descriptor from here on; closing it a second time could close an
    // unrelated file.
    fd.release();
    return UniqueFile{candidate, std::make_unique<FileOutputStream>(file, candidate, false)};
  }
  return systemError(EEXIST, kOperation, pathTemplate);
}

// The path is returned even if the folders couldn't be made. Folders that already exist keep their
// mode.
std::string HostedFileSystem::temporaryDirectory() {
  const std::string folder = conventions::temporaryFolderOf(getuid());
  // Best effort, as on a Mac where the folder always exists: the shared
  // level is open to everyone, the user's own level private.
  if (createDirectories(conventions::kTemporaryFoldersRoot, 0755))
    static_cast<void>(createDirectories(folder, 0700));
  return folder + "/";
}

// Without `create` the path is returned unchecked, whether or not the folder exists.
Result<std::string> HostedFileSystem::localApplicationSupportDirectory(bool create) {
  const std::string folder(kLocalApplicationSupportFolder);
  if (create) {
    Status made = createDirectories(folder, 0755);
    if (!made) return made.error();
  }
  return folder;
}

}  // namespace platform::hosted
