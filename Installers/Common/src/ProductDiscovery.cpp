#include "Installers/Common/src/ProductDiscovery.h"

namespace installer {

std::vector<std::string> InstalledProductCopies(const platform::Services& services,
                                                std::string_view bundleIdentifier,
                                                const DiscoveryDiagnostics&) {
  services.systemLog.writeFormat(
      "InstalledProductCopies reached for %@; this build finds no copies", bundleIdentifier);
  return {};
}

}  // namespace installer
