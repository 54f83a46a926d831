// The lists sit in sections named as the Mach-O sections that carry them
// on a Mac; the hosted executables are ELF files (linux/elf_section.h).
#include <fcntl.h>

#include "platform/hosted/embedded_plist.h"
#include "platform/hosted/machine_root.h"
#include "platform/linux/elf_section.h"

namespace platform::hosted {
namespace {

// Finds a named section in an ELF64 file and parses its bytes as a property list. The version that
// takes a path opens the file and hands over to the one that takes a descriptor, which learns type
// and size from fstat and wraps both in a reader. The search then goes from the ELF header to the
// section table, to the table of names and on to the matching section. Offsets and lengths found
// in the file pass the reader's range check before bytes are fetched.
constexpr std::string_view kOperation = "read embedded property list";

std::string_view sectionName(EmbeddedPlist which) {
  return which == EmbeddedPlist::Info ? "__info_plist" : "__launchd_plist";
}

}  // namespace

Result<plist::Value> embeddedPlistOfExecutable(const MachineRoot& root,
                                               std::string_view executablePath,
                                               EmbeddedPlist which) {
  Result<UniqueFd> fd = root.open(executablePath, O_RDONLY | O_CLOEXEC, 0, kOperation);
  if (!fd) return fd.error();
  return embeddedPlistOfDescriptor(fd->get(), executablePath, which);
}

Result<plist::Value> embeddedPlistOfDescriptor(int fd, std::string_view executablePath,
                                               EmbeddedPlist which) {
  Result<std::string> bytes =
      linuxos::sectionOfExecutable(fd, executablePath, sectionName(which), kOperation);
  if (!bytes) return bytes.error();
  Result<plist::Parsed> parsed = plist::parse(*bytes);
  if (!parsed) {
    const Error& error = parsed.error();
    return Error(error.code(), std::string(kOperation), std::string(executablePath),
                 error.localizedDescription());
  }
  // Moved in a step of its own: moved into the result as it is made, GCC
  // 12 takes the value for storage read before it is set.
  Result<plist::Value> value(plist::Value{});
  *value = std::move(parsed->value);
  return value;
}

}  // namespace platform::hosted
