// Libraries that only the system's administrator can have put in place.
#pragma once

#include <string_view>

#include "platform/linux/file_key.h"

namespace platform::linuxos {

// Whether the mapped file `file`, which the kernel names `path`, is one of
// the system's own libraries: it lies in /lib, /lib64, /usr/lib or /usr/lib64
// (or a folder below them), and it and every folder from "/" down to it
// are owned by root and writable by nobody else. The path only says where
// to look: what is found there must be `file` itself.
bool isSystemLibrary(std::string_view path, const FileKey& file);

// The ownership rule on its own: the file at `relativePath` below the open
// folder `top`, `top` itself included in the rule.
bool isRootOwnedFileBelow(int top, std::string_view relativePath, const FileKey& file);

}  // namespace platform::linuxos
