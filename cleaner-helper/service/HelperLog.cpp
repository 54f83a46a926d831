#include "cleaner-helper/service/HelperLog.h"

#include "cleaner-helper/service/SharedLogDate.h"
#include "platform/string_format.h"

void HelperLog::writeLog(std::string_view message) {
  writeEntry(platform::escapingControlCharacters(message));
}

void HelperLog::writeEntry(std::string_view message) {
  const std::string date = FormatSharedLogDate(services_.clock.localDate(services_.clock.now()));
  sharedLog_.append(platform::format("\n%@ - %@", date, message));
}

void HelperLog::logUnlistedUsers(const platform::Error& error, std::string_view left) {
  writeLog(platform::format("CleanerHelper: Could not list the users in /Users: %@; %@ stay",
                            error.localizedDescription(), left));
}
