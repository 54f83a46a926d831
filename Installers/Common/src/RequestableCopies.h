// Which paths may stand in a request as copies to remove: the rules the
// helper applies to every path it is asked to remove, and the tool applies
// to what it found before it offers and sends it, so that one odd name can
// neither void a whole request nor make it too large to send.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Installers/Common/src/ProductDiscovery.h"
#include "platform/files.h"

namespace installer {

// A request names at most this many copies of each product, each path at
// most this long (macOS's PATH_MAX, its terminator included): two full lists
// stay well inside one message.
inline constexpr std::size_t kMaximumRequestedCopies = 200;
inline constexpr std::size_t kMaximumRequestedPathLength = 1023;

// Why the text `appPath` cannot name a copy that root removes: not valid
// UTF-8, control characters (C0, DEL or C1), not absolute, "." or ".."
// components, not a ".app", too long; none when it can.
std::optional<std::string> ReasonToRefuseCopyPath(std::string_view appPath);

// Why the item at `appPath` is no copy of `bundleIdentifier`: not a folder
// (a link is not followed), or no bundle of that identifier; none when it
// is. The path's text is not looked at.
std::optional<std::string> ReasonToRefuseCopyAt(platform::FileSystem& files,
                                                std::string_view appPath,
                                                std::string_view bundleIdentifier);

// The copies of `found` that a request may name, in their order: each an
// existing copy of `bundleIdentifier` whose path passes the rules above,
// the first kMaximumRequestedCopies of them. What is left out is told to
// `leftOut`: one line for those refused, one for those past the bound.
std::vector<FoundCopy> RequestableCopies(platform::FileSystem& files,
                                         const std::vector<FoundCopy>& found,
                                         std::string_view bundleIdentifier,
                                         const std::function<void(std::string_view)>& leftOut);

// A path as a log line shows it: control characters escaped, and in a path
// that is not valid UTF-8 every byte past ASCII as "\xNN", so the line stays
// valid UTF-8.
std::string ShownPath(std::string_view appPath);

}  // namespace installer
