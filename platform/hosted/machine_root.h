// The machine root: every macOS path resolves inside one host folder with
// chroot semantics (an absolute link is read relative to the root and ".."
// never climbs above it). The real root "/" means a real Mac: paths as they
// stand. A process running as root follows a symbolic link only when root
// owns it: another user's link, on the way or at a last component that is
// followed, fails the lookup with ErrorCode::Refused.
//
// Opened once per program, where its services are built, and handed to
// every hosted service; the descriptor taken then is the "/" of every walk.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"
#include "platform/result.h"

namespace platform::hosted {

// The hosted services hold their descriptors and report failed calls as
// the POSIX family does.
using posix::systemError;
using posix::UniqueFd;

// The environment variable that names the machine root of a program and
// of every child it starts.
inline constexpr std::string_view kMachineRootVariable = "QUIL_SYSROOT";

// A descriptor of the folder that holds the path's last component, with all
// links before it resolved inside the root. The last component itself is not
// resolved, so *at() calls on it act on the item itself.
struct ParentHandle {
  UniqueFd directory;
  std::string name;  // never empty, never "." or ".."
};

class MachineRoot {
 public:
  // `hostPath` is the folder that stands for "/"; "" or "/" is the real root.
  static Result<std::unique_ptr<MachineRoot>> open(std::string_view hostPath);
  // The machine kMachineRootVariable names, the real root when it is unset.
  // The one place that reads the variable.
  static Result<std::unique_ptr<MachineRoot>> openFromEnvironment();

  // Without a trailing "/", links resolved; "" for the real root.
  const std::string& hostPath() const { return canonicalPath_; }
  bool isRealRoot() const { return canonicalPath_.empty(); }

  Result<ParentHandle> openParent(std::string_view macPath, std::string_view operation) const;
  // open() of the whole path inside the root; `flags` may include
  // O_NOFOLLOW, which then applies to the last component.
  Result<UniqueFd> open(std::string_view macPath, int flags, int mode,
                        std::string_view operation) const;
  // The host path the macOS path stands for, links resolved inside the
  // root: for calls that only take a path (exec, socket addresses). When
  // nothing, not even a dangling link, is at the path yet, the answer is
  // where it would be created (a socket about to be bound).
  Result<std::string> hostPathOf(std::string_view macPath, std::string_view operation) const;
  // The macOS path of a host path inside the root; none when it lies outside.
  std::optional<std::string> macPathOfHostPath(std::string_view hostPath) const;

 private:
  MachineRoot(UniqueFd root, std::string spelledPath, std::string canonicalPath)
      : root_(std::move(root)),
        spelledPath_(std::move(spelledPath)),
        canonicalPath_(std::move(canonicalPath)) {}

  Result<UniqueFd> openBelowRoot(std::string_view macPath, int flags, int mode,
                                 std::string_view operation, std::string_view askedPath) const;

  UniqueFd root_;
  std::string spelledPath_;
  std::string canonicalPath_;
};

// Whether `error` is root's refusal to go through another user's link.
bool isRefusedLink(const Error& error);

}  // namespace platform::hosted
