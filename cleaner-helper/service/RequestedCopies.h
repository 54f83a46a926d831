// What a request may make the helper remove. The request comes from the
// signed tool, but it names paths that root then deletes, so each is taken
// only when it plainly names a copy of the product of its list: a path that
// passes the tool's own rules (installer::ReasonToRefuseCopyPath: valid
// UTF-8, absolute, without control characters or "." and ".." components),
// of a ".app" folder whose bundle identifier is the product's, or of one
// that is no longer there (its removal then logs what it cannot find).
// A path that does not is skipped on its own; the rest are served.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

// Why the path is not taken; none when it is.
std::optional<std::string> ReasonToSkipRequestedCopy(platform::FileSystem& files,
                                                     std::string_view appPath,
                                                     std::string_view bundleIdentifier);
