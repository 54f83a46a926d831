// A copy's track as paths, receipt patterns and preference keys take it. The
// bundle's "TrackName" is somebody's text: it becomes part of a path only
// when it is a plain name, so that no track climbs out of a folder or
// matches more than its own receipts' names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/bundle.h"

inline constexpr std::string_view kTrackNameKey = "TrackName";

// ASCII letters, digits, ".", "_" and "-"; neither "." nor "..".
bool IsPlainTrackName(std::string_view track);

// The bundle's "TrackName" when it is a plain name; none when it is absent
// or not plain.
std::optional<std::string> PlainTrackNameOf(const platform::Bundle& bundle);
