// The lookup behind every macOS path: a walk of our own below the root
// descriptor, one component at a time, so that each symbolic link is judged
// by the descriptor it is read from.
#pragma once

#include <errno.h>

#include <string_view>

#include "platform/posix/unique_fd.h"
#include "platform/result.h"

namespace platform::linuxos {

// The system code of root's refusal to go through another user's link.
inline constexpr int kRefusedLinkSystemCode = EPERM;

struct WalkRequest {
  std::string_view macPath;  // absolute
  int flags;                 // open(2) flags; O_NOFOLLOW applies to the last component
  int mode;
  std::string_view operation;
  std::string_view askedPath;  // the path a refusal names as the one asked about
};

// open() of `macPath` with `root` as "/": ".." never climbs above it, an
// absolute link target starts again at it, at most 40 links are followed,
// and no link on a proc file system is (those lead to objects, not paths).
// Running as root, a link is followed only when root owns it. `root` stays
// open and the caller's.
Result<posix::UniqueFd> openByWalk(int root, const WalkRequest& request);

}  // namespace platform::linuxos
