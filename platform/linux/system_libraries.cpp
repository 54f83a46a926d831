// Why these folders: they are where the loader and the package manager put
// the system's libraries (the loader itself included). /usr/local/lib is
// left out: it holds what was built and installed by hand, and on some
// systems a group may write it. Group and others' write bits are checked
// because a POSIX ACL that lets anyone else write shows in the group bits.
#include "platform/linux/system_libraries.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <string>

#include "platform/posix/unique_fd.h"

namespace platform::linuxos {
namespace {

using posix::UniqueFd;

constexpr std::array<std::string_view, 4> kLibraryFolders = {"/lib/", "/lib64/", "/usr/lib/",
                                                             "/usr/lib64/"};

bool isOnlyRootsToChange(const struct stat& status) {
  return status.st_uid == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool isSystemLibrary(std::string_view path, const FileKey& file) {
  bool inLibraryFolder = false;
  for (std::string_view folder : kLibraryFolders) inLibraryFolder |= path.starts_with(folder);
  if (!inLibraryFolder) return false;
  UniqueFd top(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  return top.valid() && isRootOwnedFileBelow(top.get(), path.substr(1), file);
}

bool isRootOwnedFileBelow(int top, std::string_view relativePath, const FileKey& file) {
  struct stat status;
  if (::fstat(top, &status) != 0 || !S_ISDIR(status.st_mode) || !isOnlyRootsToChange(status))
    return false;
  UniqueFd current;
  int folder = top;
  while (true) {
    const size_t slash = relativePath.find('/');
    const std::string name(relativePath.substr(0, slash));
    // The kernel's paths are plain: anything else is not a path it wrote.
    if (name.empty() || name == "." || name == "..") return false;
    const bool last = slash == std::string_view::npos;
    // No link is followed, on the way or at the end.
    UniqueFd next(
        ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC | (last ? 0 : O_DIRECTORY)));
    if (!next.valid() || ::fstat(next.get(), &status) != 0 || !isOnlyRootsToChange(status))
      return false;
    if (last) return S_ISREG(status.st_mode) && fileKeyOf(status) == file;
    if (!S_ISDIR(status.st_mode)) return false;
    current = std::move(next);
    folder = current.get();
    relativePath.remove_prefix(slash + 1);
  }
}

}  // namespace platform::linuxos
