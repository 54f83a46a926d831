// com.korvath.Perusa.CleanerHelper: started by the service manager, serves
// one request from the cleaner tool and removes itself.
#include "cleaner-helper/AuthorizedClients.h"
#include "cleaner-helper/PrsCleanerHelper.h"
#include "platform/embedded_plist_symbols.h"
#include "platform/plist.h"
#include "platform/run_loop.h"
#include "platform/system_log.h"

int main() {
  if (auto installed = platform::RunLoop::install(platform::makePollRunLoop()); !installed) {
    platform::systemLogFormat("CleanerHelper: %@", installed.error().localizedDescription());
    return 1;
  }
  const auto info = platform::plist::parse(platform::embeddedInfoPlistBytes());
  PrsCleanerHelper helper(info ? AuthorizedClientRequirements(info->value)
                               : std::vector<platform::CodeRequirement>());
  helper.run();
  return 0;
}
