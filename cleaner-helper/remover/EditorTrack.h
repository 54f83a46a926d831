// The track an editor copy's removal works with. It becomes part of paths,
// preference keys and package patterns, so a track read from a copy's bundle
// is taken only when it is a plain name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Letters, digits, ".", "_" and "-", but not "." or "..": a name that stays
// one path component. In a package pattern its "." matches any character,
// which widens the pattern by no more than a character.
bool IsPlainName(std::string_view name);

// "11" for major version 11, else `trackName` when it is a plain name; none
// otherwise.
std::optional<std::string> EditorTrackOf(const std::optional<std::string>& trackName,
                                         int majorVersion);
