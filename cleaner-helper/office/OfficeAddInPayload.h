// Where the editor product keeps the Office add-ins it installs: one payload
// folder per track, read only, and the add-in framework's shared place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kAddInPayloadRoot =
    "/Library/Application Support/Korvath/MACPGSM";

// Formats filled with the track.
inline constexpr std::string_view kAddInPayloadFolderFormat =
    "/Library/Application Support/Korvath/MACPGSM/%@";
inline constexpr std::string_view kWordAddInPayloadFormat =
    "/Library/Application Support/Korvath/MACPGSM/%@/linkCreation.dotm";
inline constexpr std::string_view kAddInFrameworkPayloadFormat =
    "/Library/Application Support/Korvath/MACPGSM/%@/MacPGSM.framework";
inline constexpr std::string_view kPowerpointAddInPayloadFormat =
    "/Library/Application Support/Korvath/MACPGSM/%@/SaveAsKorvathPDF.ppam";
inline constexpr std::string_view kExcelAddInPayloadFormat =
    "/Library/Application Support/Korvath/MACPGSM/%@/QuillarExcelAddin.xlam";
inline constexpr std::string_view kBlankAddInFolderFormat =
    "/Library/Application Support/Korvath/MACPGSM/%@/BlankAddin";

// The framework's track-independent place.
inline constexpr std::string_view kAddInFrameworkPath =
    "/Library/Application Support/Korvath/MACPGSM/MacPGSM.framework";

// A track names a folder of the payload only as one plain path component: a
// "TrackName" such as "../../Users/x" must not lead root to copy add-ins from
// a folder somebody else controls.
bool IsPayloadTrackName(std::string_view track);

// The format filled with the track; none for a track that names no folder.
std::optional<std::string> PayloadPathOfTrack(std::string_view payloadFormat,
                                              const std::optional<std::string>& track);

// The track of a payload file: the name of the folder that holds it.
std::string PayloadTrackOfFile(std::string_view payloadFile);

// Whether that folder's name, in any case, is one of the tracks that carry
// the add-ins' script and the Excel add-in.
bool IsSupportedAddInTrack(std::string_view payloadFile);
