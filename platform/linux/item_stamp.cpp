/*
 * Fills an item's stamp from one statx call on its descriptor, so that device, inode and times
 * come from the same query. On failure the caller's stamp is left as it was.
 */
#include "platform/linux/item_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

namespace platform::linuxos {
namespace {

files::Timestamp timestampOf(const struct statx_timestamp& time) {
  return {static_cast<std::int64_t>(time.tv_sec), static_cast<std::int32_t>(time.tv_nsec)};
}

}  // namespace

int stampOfItem(int item, files::ItemStamp& stamp) {
  struct statx status;
  if (statx(item, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME,
            &status) != 0)
    return errno;
  // A file system may leave out the birth time even though it was asked for; the returned mask
  // tells whether the field was filled in.
  const bool born = (status.stx_mask & STATX_BTIME) != 0;
  stamp = files::ItemStamp{makedev(status.stx_dev_major, status.stx_dev_minor),
                           status.stx_ino,
                           timestampOf(status.stx_atime),
                           timestampOf(status.stx_mtime),
                           timestampOf(status.stx_ctime),
                           born ? timestampOf(status.stx_btime) : files::Timestamp{0, 0},
                           0};
  return 0;
}

}  // namespace platform::linuxos
