// quil-macos-tools: one program installed under the names of the macOS tools
// it stands in for; it acts as the tool named by the last component of
// argv[0]. "quil-macos-tools NAME ARGS..." runs a tool by name.
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "platform/path.h"
#include "platform/platform.h"
#include "simulator/tools/tools.h"

int main(int argc, char** argv) {
  using simulator::tools::Arguments;
  using Tool = std::function<int(const platform::Platform&, const Arguments&)>;
  const auto onServices = [](int (*tool)(const platform::Services&, const Arguments&)) {
    return Tool([tool](const platform::Platform& machine, const Arguments& arguments) {
      return tool(machine.services(), arguments);
    });
  };
  const std::map<std::string, Tool> kTools{
      {"pkgutil", onServices(simulator::tools::pkgutil)},
      {"defaults", onServices(simulator::tools::defaults)},
      {"sudo", onServices(simulator::tools::sudo)},
      {"su", onServices(simulator::tools::su)},
      {"lsregister", onServices(simulator::tools::lsregister)},
      {"open", onServices(simulator::tools::open)},
      {"killall", simulator::tools::killall},
      {"chown", simulator::tools::chown},
  };
  std::string name = argc > 0 ? platform::path::lastComponent(argv[0]) : "";
  int first = 1;
  if (name == "quil-macos-tools" && argc > 1) {
    name = argv[1];
    first = 2;
  }
  const auto tool = kTools.find(name);
  if (tool == kTools.end()) {
    std::fprintf(stderr, "quil-macos-tools: no tool named \"%s\"\n", name.c_str());
    return 127;
  }
  auto machine = platform::openPlatformOnItsOwnRunLoop();
  if (!machine) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), machine.error().localizedDescription().c_str());
    return 1;
  }
  return tool->second(**machine, Arguments(argv + first, argv + argc));
}
