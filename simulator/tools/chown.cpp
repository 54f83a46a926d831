// chown: gives an item of the machine to a user and group of the machine.
//
//   chown [-h] USER:GROUP PATH
//
// With -h a link at the path gets the new owner itself; without it the
// link is followed to what it names, as the system's chown does. Both are
// resolved in the machine root, and for root the platform never goes
// through a link another user made.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/hosted/hosted_platform.h"
#include "platform/hosted/machine_root.h"
#include "platform/linux/item_handle.h"
#include "simulator/tools/tools.h"

namespace simulator::tools {
namespace {

int usage() {
  std::fputs("usage: chown [-h] owner:group file\n", stderr);
  return 1;
}

}  // namespace

int chown(const platform::Platform& machine, const Arguments& arguments) {
  const platform::hosted::MachineRoot* root = platform::hosted::machineRootOf(machine);
  if (!root) return usage();
  std::size_t next = 0;
  const bool itself = next < arguments.size() && arguments[next] == "-h";
  if (itself) ++next;
  if (arguments.size() != next + 2) return usage();
  const std::string& owners = arguments[next];
  const std::string& path = arguments[next + 1];
  const auto colon = owners.find(':');
  if (colon == std::string::npos) return usage();
  platform::UserDatabase& users = machine.services().users;
  const auto user = users.userNamed(owners.substr(0, colon));
  const auto group = users.groupIdNamed(owners.substr(colon + 1));
  if (!user || !group) {
    std::fprintf(stderr, "chown: %s: illegal user or group name\n", owners.c_str());
    return 1;
  }
  if (itself) {
    const auto changed = machine.services().files.setOwnerIds(path, user->uid, *group);
    if (changed) return 0;
    std::fprintf(stderr, "chown: %s: %s\n", path.c_str(),
                 changed.error().localizedDescription().c_str());
    return 1;
  }
  auto item = root->open(path, platform::linuxos::kItemHandle | O_CLOEXEC, 0, "chown");
  if (!item) {
    std::fprintf(stderr, "chown: %s: %s\n", path.c_str(),
                 item.error().localizedDescription().c_str());
    return 1;
  }
  if (const int failure = platform::linuxos::changeOwnerOfItem(item->get(), user->uid, *group)) {
    std::fprintf(stderr, "chown: %s: %s\n", path.c_str(), std::strerror(failure));
    return 1;
  }
  return 0;
}

}  // namespace simulator::tools
