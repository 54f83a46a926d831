/*
 * Reads the track name from a bundle and passes it on only when plain.
 */
#include "cleaner-helper/TrackName.h"

#include "cleaner-helper/EditorTrack.h"

std::optional<std::string> PlainTrackNameOf(const platform::Bundle& bundle) {
  auto track = bundle.infoString(kTrackNameKey);
  if (!track || !IsPlainName(*track)) return std::nullopt;
  return track;
}
