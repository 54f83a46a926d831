#include "cleaner-helper/remover/TrackName.h"

#include "cleaner-helper/remover/EditorTrack.h"

std::optional<std::string> PlainTrackNameOf(const platform::Bundle& bundle) {
  auto track = bundle.infoString(kTrackNameKey);
  if (!track || !IsPlainName(*track)) return std::nullopt;
  return track;
}
