/*
 * Moves whole contents through descriptors, looping past short transfers and EINTR; copyAll hands
 * each chunk it reads to writeAll.
 */
#include "platform/posix/descriptor_io.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>

namespace platform::posix {

// Appends without clearing: bytes already in contents count towards maximumSize, and a failure
// keeps those read so far.
int readAll(int fd, std::string& contents, std::size_t maximumSize) {
  char buffer[64 * 1024];
  while (true) {
    // One byte past the bound tells a file that is too large.
    const std::size_t room = maximumSize - std::min(maximumSize, contents.size()) + 1;
    // With maximumSize 10 and 8 bytes held, room is 3, so an eleventh byte can show up.
    const ssize_t count = ::read(fd, buffer, std::min(sizeof buffer, room));
    if (count == 0) return 0;
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    contents.append(buffer, static_cast<size_t>(count));
    if (contents.size() > maximumSize) return EFBIG;
  }
}

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // If 60 of 100 bytes were taken, the next turn offers the other 40.
    bytes.remove_prefix(static_cast<size_t>(count));
  }
  return 0;
}

int copyAll(int from, int to) {
  char buffer[64 * 1024];
  while (true) {
    const ssize_t count = ::read(from, buffer, sizeof buffer);
    if (count == 0) return 0;
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // The chunk is written out in full before the next read overwrites buffer; a failure leaves
    // earlier output in place.
    if (const int failure = writeAll(to, std::string_view(buffer, static_cast<size_t>(count))))
      return failure;
  }
}

}  // namespace platform::posix
