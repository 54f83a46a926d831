/*
 * Fills an anonymous memory file from a descriptor, then seals it; a failed step returns its error
 * and no descriptor.
 */
#include "platform/linux/sealed_copy.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>

#include "platform/posix/descriptor_io.h"
#include "platform/posix/system_error.h"

namespace platform::linuxos {
namespace {

constexpr unsigned kAllSeals = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

}  // namespace

Result<posix::UniqueFd> sealedCopyOf(int source, std::string_view operation,
                                     std::string_view path) {
  // Without MFD_ALLOW_SEALING, the F_ADD_SEALS below would fail with EPERM.
  posix::UniqueFd copy(::memfd_create("quil-code", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!copy.valid()) return posix::systemError(errno, operation, path);
  if (const int failure = posix::copyAll(source, copy.get()))
    return posix::systemError(failure, operation, path);
  // Sealing has to follow the copying, because F_SEAL_WRITE would make its writes fail.
  if (::fcntl(copy.get(), F_ADD_SEALS, kAllSeals) != 0)
    return posix::systemError(errno, operation, path);
  return copy;
}

}  // namespace platform::linuxos
