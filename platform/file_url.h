// File URLs of macOS paths, spelled as CFURL spells them: "file://", then
// the path with every byte that a URL path cannot hold as it is written
// "%XX"; a folder's URL ends in "/".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// `path` is absolute.
std::string fileUrlForPath(std::string_view path, bool isDirectory);
// The path of a "file:///..." URL, escapes decoded, without a trailing "/";
// none for another URL, a character that the spelling above escapes (a
// space, a NUL, a query's "?"), a bad escape or an escaped NUL.
std::optional<std::string> pathOfFileUrl(std::string_view url);

}  // namespace platform
