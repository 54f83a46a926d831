// A named section of an ELF64 little-endian executable, as Linux programs are.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace platform::linuxos {

// The bytes of the section `sectionName` of the open executable `fd`, read
// positionally (the offset is left alone); `path` and `operation` name it
// in errors. NotFound when it has no such section, InvalidFormat when it is
// no such executable or a header points outside the file.
Result<std::string> sectionOfExecutable(int fd, std::string_view path, std::string_view sectionName,
                                        std::string_view operation);

}  // namespace platform::linuxos
