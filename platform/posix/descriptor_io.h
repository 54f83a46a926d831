// Whole-content reads, writes and copies on an open descriptor.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::posix {

// Each answers 0 on success, else the errno of the failed call.
// A read past `maximumSize` bytes stops with EFBIG, having read at most one
// chunk more: a huge or endless file cannot exhaust memory.
int readAll(int fd, std::string& contents, std::size_t maximumSize);
int writeAll(int fd, std::string_view bytes);
// Copies from the current offset of `from` to its end.
int copyAll(int from, int to);

}  // namespace platform::posix
