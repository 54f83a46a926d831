/*
 * Turns a track name into payload paths and a payload file back into its track, by text alone: the
 * disk is not looked at, so a path returned here may not exist.
 */
#include "cleaner-helper/office/OfficeAddInPayload.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/path.h"
#include "platform/string_format.h"

// A NUL is refused as well, since C path calls would end the path there.
bool IsPayloadTrackName(std::string_view track) {
  return !track.empty() && track != "." && track != ".." &&
         track.find('/') == std::string_view::npos && track.find('\0') == std::string_view::npos;
}

std::optional<std::string> PayloadPathOfTrack(std::string_view payloadFormat,
                                              const std::optional<std::string>& track) {
  if (!track || !IsPayloadTrackName(*track)) return std::nullopt;
  return platform::format(payloadFormat, *track);
}

// For ".../MACPGSM/KX/linkCreation.dotm" the answer is "KX".
std::string PayloadTrackOfFile(std::string_view payloadFile) {
  return platform::path::lastComponent(platform::path::deletingLastComponent(payloadFile));
}

bool IsSupportedAddInTrack(std::string_view payloadFile) {
  // Entries must be in lower case, because the track is lowered before it is compared.
  static constexpr std::array<std::string_view, 4> kSupported = {"trunk", "beta", "kx", "classic"};
  std::string track = PayloadTrackOfFile(payloadFile);
  std::transform(track.begin(), track.end(), track.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(kSupported.begin(), kSupported.end(), track) != kSupported.end();
}
