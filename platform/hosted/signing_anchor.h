// Trust anchors of the simulated Mac. An anchor is a secret key in a file of
// the machine that only root may read; code signed with it is trusted there.
// A process that cannot read the key cannot verify, so it trusts nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::hosted {

class MachineRoot;

inline constexpr std::size_t kMinimumAnchorKeySize = 32;
inline constexpr std::size_t kMaximumAnchorKeySize = 4096;

// An anchor name becomes a file name: letters, digits, spaces and ". _ - ( )",
// at most 128 bytes, not starting with a dot or a space.
bool isValidAnchorName(std::string_view name);
bool isValidAnchorKey(std::string_view key);

// "<anchors folder>/<name>.key", in the folder of conventions/paths.h; `anchorName` must be valid.
std::string anchorKeyPath(std::string_view anchorName);

// The key of the named anchor in the machine root, or none when the
// name is invalid, the key is missing or unreadable, or its file is not fit
// to hold a secret: it must be a regular file itself (no link), owned by root
// or by this process's user, and closed to group and others.
std::optional<std::string> readTrustedAnchorKey(const MachineRoot& root,
                                                std::string_view anchorName);

}  // namespace platform::hosted
