// Where the products' own programs lie and what they act on, beyond what the
// remover itself names (protocol/EditorInstallation.h): the
// machine builder lays these items out, the stand-ins remove them.
#pragma once

#include <string_view>

#include "protocol/EditorInstallation.h"

namespace simulator::stand_ins {

// The maker's application manager: its folder in the utilities, whose
// deployment library the running check loads, and its support folder, which
// holds one reference file for each product copy that uses it.
inline constexpr std::string_view kApplicationManagerFolder = cleaner::kApplicationManagerFolder;
inline constexpr std::string_view kApplicationManagerLibrary = cleaner::kApplicationManagerLibrary;
inline constexpr std::string_view kApplicationManagerSupportFolder =
    "/Library/Application Support/Korvath/KorvathApplicationManager";
inline constexpr std::string_view kApplicationManagerReferencesFolder =
    "/Library/Application Support/Korvath/KorvathApplicationManager/KAMRefs";
inline constexpr std::string_view kApplicationManagerReferenceExtension = "kamref";

// The updater: the folder its uninstaller removes, the uninstaller included.
inline constexpr std::string_view kUpdaterFolder = "/Library/Application Support/Korvath/UPDKX";

}  // namespace simulator::stand_ins
