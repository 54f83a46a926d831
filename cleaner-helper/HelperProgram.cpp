/*
 * Builds the helper from its services and the client requirements in its embedded Info dictionary,
 * then runs it once.
 */
#include "cleaner-helper/HelperProgram.h"

#include "cleaner-helper/journal/JournalRequests.h"
#include "cleaner-helper/service/AuthorizedClients.h"
#include "cleaner-helper/service/PrsCleanerHelper.h"
#include "platform/embedded_plist_symbols.h"
#include "platform/plist.h"

int RunCleanerHelper(const platform::Services& services, platform::JournalStorage& journalStorage,
                     std::size_t preferenceEditsAtOnce) {
  // An Info dictionary that does not parse leaves the list of requirements empty, and with none to
  // satisfy no sender is admitted.
  const auto info = platform::plist::parse(platform::embeddedInfoPlistBytes());
  PrsCleanerHelper helper(services,
                          info ? AuthorizedClientRequirements(info->value, services.systemLog)
                               : std::vector<platform::CodeRequirement>(),
                          preferenceEditsAtOnce, journal::JournalRequestKinds(journalStorage));
  helper.run();
  return 0;
}
