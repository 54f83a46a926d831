// The executable mappings of a process, from the text of /proc/<pid>/maps.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/file_key.h"

namespace platform::linuxos {

struct ExecutableMapping {
  // Device and inode as the kernel reports them; inode 0: no file behind it.
  FileKey file;
  // The kernel's name for it: a file's path, a pseudo-mapping such as
  // "[vdso]", or empty for anonymous memory.
  std::string name;
};

// None when a line is not in the kernel's format.
std::optional<std::vector<ExecutableMapping>> parseExecutableMappings(std::string_view maps);

}  // namespace platform::linuxos
