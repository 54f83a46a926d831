// The "TrackName" of a copy's bundle as paths, receipt patterns and keys
// take it: only a plain name (EditorTrack.h), so that no track climbs out of
// a folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/bundle.h"

inline constexpr std::string_view kTrackNameKey = "TrackName";

// None when the bundle has no "TrackName" or it is not a plain name.
std::optional<std::string> PlainTrackNameOf(const platform::Bundle& bundle);
