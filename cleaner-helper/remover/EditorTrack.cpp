/*
 * Picks the track name that may go into paths and patterns; one rejected character rejects the
 * whole name.
 */
#include "cleaner-helper/remover/EditorTrack.h"

#include <algorithm>

bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

std::optional<std::string> EditorTrackOf(const std::optional<std::string>& trackName,
                                         int majorVersion) {
  // Comes before the name check, so a version 11 copy naming "../x" still gets "11".
  if (majorVersion == 11) return std::string("11");
  if (trackName && IsPlainName(*trackName)) return trackName;
  return std::nullopt;
}
