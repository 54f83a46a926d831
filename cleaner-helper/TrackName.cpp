#include "cleaner-helper/TrackName.h"

#include <algorithm>

namespace {

bool isPlainCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

}  // namespace

bool IsPlainTrackName(std::string_view track) {
  if (track.empty() || track == "." || track == "..") return false;
  return std::all_of(track.begin(), track.end(), isPlainCharacter);
}

std::optional<std::string> PlainTrackNameOf(const platform::Bundle& bundle) {
  auto track = bundle.infoString(kTrackNameKey);
  if (!track || !IsPlainTrackName(*track)) return std::nullopt;
  return track;
}
