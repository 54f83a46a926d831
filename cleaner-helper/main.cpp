// com.korvath.Perusa.CleanerHelper: started by the service manager, serves
// one request from the cleaner tool and removes itself.
#include "cleaner-helper/AuthorizedClients.h"
#include "cleaner-helper/PrsCleanerHelper.h"
#include "platform/embedded_plist_symbols.h"
#include "platform/plist.h"
#include "platform/run_loop.h"

int main() {
  platform::RunLoop::install(platform::makePollRunLoop());
  const auto info = platform::plist::parse(platform::embeddedInfoPlistBytes());
  PrsCleanerHelper helper(info ? AuthorizedClientRequirements(info->value)
                               : std::vector<platform::CodeRequirement>());
  helper.run();
  return 0;
}
