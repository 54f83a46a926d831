// The machine root: every macOS path resolves inside QUIL_SYSROOT with
// chroot semantics (an absolute link is read relative to the root and ".."
// never climbs above it). Unset or "/" means a real Mac: paths as they stand.
// A process running as root follows a symbolic link only when root owns it:
// another user's link, on the way or at a last component that is followed,
// fails the lookup with ErrorCode::Refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/hosted/unique_fd.h"
#include "platform/result.h"

namespace platform::hosted {

// The root's host path without a trailing "/" ("" for the real root).
std::string machineRoot();

// A descriptor of the folder that holds the path's last component, with all
// links before it resolved inside the root. The last component itself is not
// resolved, so *at() calls on it act on the item itself.
struct ParentHandle {
  UniqueFd directory;
  std::string name;  // never empty, never "." or ".."
};
Result<ParentHandle> openParent(std::string_view macPath, std::string_view operation);

// open() of the whole path inside the root; `flags` may include O_NOFOLLOW,
// which then applies to the last component.
Result<UniqueFd> openInRoot(std::string_view macPath, int flags, int mode,
                            std::string_view operation);

// The host path the macOS path stands for, links resolved inside the root:
// for calls that only take a path (exec, socket addresses). When nothing,
// not even a dangling link, is at the path yet, the answer is where it would
// be created (a socket about to be bound).
Result<std::string> hostPathOf(std::string_view macPath, std::string_view operation);

// The macOS path of a host path inside the root; none when it lies outside.
std::optional<std::string> macPathOfHostPath(std::string_view hostPath);

// Whether `error` is root's refusal to go through another user's link.
bool isRefusedLink(const Error& error);

// An Error for a failed system call, with a localized description.
Error systemError(int errorNumber, std::string_view operation, std::string_view macPath);

}  // namespace platform::hosted
