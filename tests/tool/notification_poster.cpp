// notification-poster STEP...: on its machine, as whoever runs it, one step
// after the other: NAME posts NAME, NAME=APP-PATH posts it with
// {"appPath": APP-PATH}, and drop=UID:GID drops root's rights for good, as
// the helper does before the end of its run.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  auto machine = platform::openPlatformOnItsOwnRunLoop();
  if (!machine) return 1;
  const platform::Services& services = (*machine)->services();
  for (int i = 1; i < argc; ++i) {
    const std::string step = argv[i];
    const auto equals = step.find('=');
    const std::string name = step.substr(0, equals);
    if (name == "drop") {
      const std::string ids = step.substr(equals + 1);
      const auto colon = ids.find(':');
      if (colon == std::string::npos) return 64;
      const auto dropped = services.processes.dropPrivileges(
          static_cast<std::uint32_t>(std::stoul(ids.substr(0, colon))),
          static_cast<std::uint32_t>(std::stoul(ids.substr(colon + 1))));
      if (!dropped) {
        std::fprintf(stderr, "%s\n", dropped.error().localizedDescription().c_str());
        return 1;
      }
      continue;
    }
    platform::Notification notification{name, "4711", std::nullopt, std::nullopt};
    if (equals != std::string::npos)
      notification.userInfo = platform::plist::Dictionary{{"appPath", step.substr(equals + 1)}};
    const auto posted = services.notifications.post(notification);
    if (!posted) {
      std::fprintf(stderr, "%s\n", posted.error().localizedDescription().c_str());
      return 1;
    }
  }
  return 0;
}
