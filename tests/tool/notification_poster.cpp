// notification-poster NAME [APP-PATH]: posts NAME on its machine, with
// {"appPath": APP-PATH} when given, as whoever runs it.
#include <cstdio>

#include "platform/platform.h"

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  auto machine = platform::openPlatformOnItsOwnRunLoop();
  if (!machine) return 1;
  platform::Notification notification{argv[1], "4711", std::nullopt, std::nullopt};
  if (argc > 2) notification.userInfo = platform::plist::Dictionary{{"appPath", argv[2]}};
  const auto posted = (*machine)->services().notifications.post(notification);
  if (!posted) std::fprintf(stderr, "%s\n", posted.error().localizedDescription().c_str());
  return posted ? 0 : 1;
}
