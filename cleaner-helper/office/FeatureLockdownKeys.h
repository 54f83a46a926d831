// The editor product's feature lockdown switches, copied into Word's
// preferences for the Word add-in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/services.h"

inline constexpr std::string_view featureLockdownFilePath =
    "/Library/Preferences/com.korvath.Quillar.Pro.plist";
// Word's preferences in its sandbox container. The first lockdown update
// fills in the console user for good: later uses in the process see the
// concrete path.
extern std::string wordPrefFilePath;

// kAddInInstalled also when there is nothing to write.
std::int32_t UpdateFeatureLockdownKeysForWordAddin(const platform::Services& services);
