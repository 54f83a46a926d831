// A private in-memory copy of an open file, sealed against every change
// (memfd_create with all seals), so that what is checked in it is what is
// later loaded or run from it, whatever happens to the file meanwhile.
#pragma once

#include <string_view>

#include "platform/posix/unique_fd.h"
#include "platform/result.h"

namespace platform::linuxos {

// Copies from the current offset of `source` to its end; `operation` and
// `path` name the file in errors.
Result<posix::UniqueFd> sealedCopyOf(int source, std::string_view operation, std::string_view path);

}  // namespace platform::linuxos
