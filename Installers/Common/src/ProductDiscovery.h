// Which copies of a product are installed: the applications launch services
// knows as editors of a PDF document (found through a temporary document),
// and the copies lying in any user's trash. One implementation for both
// programs: the tool lists the copies for the person to confirm, the
// helper's remover asks which copies stay.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.h"

namespace installer {

// Where the lookup's diagnostics go: the tool's system log, the helper's
// standard output.
using DiscoveryDiagnostics = std::function<void(std::string_view line)>;

// The bundle paths of every copy of the product `bundleIdentifier`, the
// launch-services copies first, then the trash copies user by user. Never
// absent, perhaps empty; a copy found both ways is listed twice.
std::vector<std::string> InstalledProductCopies(const platform::Services& services,
                                                std::string_view bundleIdentifier,
                                                const DiscoveryDiagnostics& diagnostics);

}  // namespace installer
