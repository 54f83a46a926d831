// The lookup behind every macOS path: one kernel call where no link is on
// the path, so that nothing needs judging, and the walk of root_walk.h,
// which judges every link, wherever one is.
#pragma once

#include <optional>

#include "platform/linux/root_walk.h"

namespace platform::linuxos {

// openByWalk()'s answer, found in one openat2() call with the root as "/"
// and no link followed; none when the walk must answer: a link on the way
// or at a last component to follow, a kernel without the call, or one that
// cannot vouch that ".." stayed inside the root.
std::optional<Result<posix::UniqueFd>> openWithoutLinks(int root, const WalkRequest& request);

// openByWalk()'s answer, in one call when openWithoutLinks() has it.
Result<posix::UniqueFd> openInRoot(int root, const WalkRequest& request);

}  // namespace platform::linuxos
