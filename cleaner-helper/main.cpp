// com.korvath.Perusa.CleanerHelper: started by the service manager, serves
// one request from the cleaner tool and removes itself.
#include <cstdio>

#include "cleaner-helper/AuthorizedClients.h"
#include "cleaner-helper/PrsCleanerHelper.h"
#include "platform/embedded_plist_symbols.h"
#include "platform/hosted/hosted_platform.h"
#include "platform/plist.h"

int main() {
  auto hosted = platform::hosted::HostedPlatform::openWithPollLoop();
  if (!hosted) {
    std::fprintf(stderr, "CleanerHelper: %s\n", hosted.error().localizedDescription().c_str());
    return 1;
  }
  const platform::Services& services = (*hosted)->services();
  const auto info = platform::plist::parse(platform::embeddedInfoPlistBytes());
  PrsCleanerHelper helper(services,
                          info ? AuthorizedClientRequirements(info->value, services.systemLog)
                               : std::vector<platform::CodeRequirement>());
  helper.run();
  return 0;
}
