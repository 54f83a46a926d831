/*
 * Makes a private, unchangeable copy of one code file and hands it out only after its signature
 * has been checked. The path is opened once, and the size, type and content are then taken from
 * that descriptor, not from the path again. The cheap checks come before the copying, and the
 * signature is read from the copy.
 */
#include "platform/hosted/sealed_code.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/hosted/code_identity.h"
#include "platform/hosted/machine_root.h"
#include "platform/linux/sealed_copy.h"
#include "platform/string_format.h"

namespace platform::hosted {
namespace {

Error refused(std::string_view path, const CodeUse& use, std::string description) {
  return Error(ErrorCode::Refused, std::string(use.operation), std::string(path),
               std::move(description));
}

// With a noun of "library" and a verb of "loaded", the message reads: The library “…” is not
// loaded because it is not a regular file with a single link.
Error notASingleFile(std::string_view path, const CodeUse& use) {
  return refused(path, use,
                 format("The %@ “%@” is not %@ because it is not a regular file with a single "
                        "link.",
                        use.noun, path, use.verb));
}

}  // namespace

Result<UniqueFd> sealedCopySatisfying(const MachineRoot& root, std::string_view macPath,
                                      const CodeRequirement& requirement, const CodeUse& use) {
  // O_NONBLOCK: a FIFO planted at the path must not hang the caller.
  auto file = root.open(macPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0, use.operation);
  // O_NOFOLLOW makes a symbolic link at the path fail with ELOOP, which is reported as a refusal;
  // other errors pass through unchanged.
  if (!file)
    return file.error().systemCode() == ELOOP ? notASingleFile(macPath, use) : file.error();
  struct stat status;
  if (::fstat(file->get(), &status) != 0) return systemError(errno, use.operation, macPath);
  if (!S_ISREG(status.st_mode) || status.st_nlink != 1) return notASingleFile(macPath, use);
  // Checked before the copy is made, so an oversized file does not fill memory first.
  if (std::uint64_t(status.st_size) > use.maximumSize) {
    return refused(macPath, use,
                   format("The %@ “%@” is not %@ because it is larger than any the maker ships "
                          "(%@ bytes).",
                          use.noun, macPath, use.verb, static_cast<long long>(status.st_size)));
  }

  QUIL_ASSIGN_OR_RETURN(copy, linuxos::sealedCopyOf(file->get(), use.operation, macPath));
  // Reads the copy, with `macPath` serving as its name.
  QUIL_ASSIGN_OR_RETURN(identity, codeIdentityOfDescriptor(root, copy.get(), std::string(macPath)));
  if (!requirement.isSatisfiedBy(identity)) {
    return refused(
        macPath, use,
        format("The %@ “%@” is not %@ because it %@, and it must satisfy “%@”.", use.noun, macPath,
               use.verb, describeSignature(identity), requirement.text()));
  }
  return copy;
}

}  // namespace platform::hosted
