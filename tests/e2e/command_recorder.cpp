// Stands in for a command the helper runs, to tell when and as whom it ran:
// each run leaves one file in the machine's record folder, named so that
// the names sort in the order of the runs, holding
// "<name> <arguments...> uid=U gid=G groups=N" (N: supplementary groups).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/path.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  auto machine = platform::openPlatformOnItsOwnRunLoop();
  if (!machine) return 70;
  std::string line = platform::path::lastComponent(argv[0]);
  for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
  char ids[96];
  std::snprintf(ids, sizeof ids, " uid=%u gid=%u groups=%d\n", getuid(), getgid(),
                getgroups(0, nullptr));
  line += ids;

  const auto now = std::chrono::system_clock::now().time_since_epoch();
  char name[64];
  std::snprintf(name, sizeof name, "%020lld-%d",
                static_cast<long long>(std::chrono::nanoseconds(now).count()), getpid());
  const auto written = (*machine)->services().files.writeNewFile(
      std::string("/private/var/db/quil-recorded/") + name, line);
  return written ? 0 : 71;
}
