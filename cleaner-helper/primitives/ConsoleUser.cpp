#include "cleaner-helper/primitives/ConsoleUser.h"

#include <cstddef>
#include <map>

#include "platform/console_user.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/system_log.h"

namespace {

// The console name is copied into a C buffer of this size, terminator included.
constexpr std::size_t kUserNameBufferSize = 256;

// Written without a lock: the helper asks from its one thread only.
std::optional<std::string> gCurrentUserName;

// Empty when the name does not fit the buffer, which callers read as no name.
std::string convertedUserName(const std::string& name) {
  return name.size() < kUserNameBufferSize ? name : std::string();
}

}  // namespace

std::optional<std::string> GetCurrentUserName(const platform::Services& services) {
  if (gCurrentUserName) {
    services.systemLog.writeFormat("plist path is already instantiated =  %@", *gCurrentUserName);
    return gCurrentUserName;
  }

  const std::map<std::string, std::string> environment = services.processes.environment();
  if (const auto home = environment.find("HOME"); home != environment.end()) {
    gCurrentUserName = platform::path::lastComponent(home->second);
  }
  if (gCurrentUserName && !gCurrentUserName->empty() && *gCurrentUserName != "root") {
    services.systemLog.writeFormat("Got User name from HOME as : %@", *gCurrentUserName);
    return gCurrentUserName;
  }

  // A daemon's home is root's: the person at the screen is the console's owner.
  services.systemLog.write("Trying to get User name from CF APIs");
  std::optional<std::string> consoleName;
  {
    const auto session = services.dynamicStore.openSession(kConsoleUserSessionName);
    if (!session) return gCurrentUserName;
    if (auto consoleUser = session->copyConsoleUser()) consoleName = std::move(consoleUser->name);
  }
  if (!consoleName) return gCurrentUserName;

  std::string converted = convertedUserName(*consoleName);
  if (converted.empty()) return gCurrentUserName;

  gCurrentUserName = std::move(converted);
  if (*gCurrentUserName != "root") {
    services.systemLog.writeFormat("Got User name from CF APIs as : %@", *gCurrentUserName);
  }
  return gCurrentUserName;
}
