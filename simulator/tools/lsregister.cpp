// lsregister: registers application bundles with launch services.
//
//   lsregister [-f] PATH...
//   lsregister -u PATH...
//
// Each PATH is an absolute macOS path of a bundle. -f, which forces the
// registration of a bundle registered already, changes nothing here: such
// a bundle keeps its place either way.
#include <cstdio>
#include <string>

#include "platform/launch_services.h"
#include "simulator/tools/tools.h"

namespace simulator::tools {
namespace {

int usage() {
  std::fputs("usage: lsregister [-f] path...\n       lsregister -u path...\n", stderr);
  return 1;
}

}  // namespace

int lsregister(const platform::Services& services, const Arguments& arguments) {
  bool unregister = false;
  bool force = false;
  std::size_t first = 0;
  for (; first < arguments.size() && arguments[first].starts_with("-"); ++first) {
    if (arguments[first] == "-u")
      unregister = true;
    else if (arguments[first] == "-f")
      force = true;
    else
      return usage();
  }
  if (first == arguments.size() || (unregister && force)) return usage();
  int status = 0;
  for (std::size_t i = first; i < arguments.size(); ++i) {
    const std::string& bundle = arguments[i];
    const platform::Status done = unregister ? services.launchServices.unregisterBundle(bundle)
                                             : services.launchServices.registerBundle(bundle);
    if (!done) {
      std::fprintf(stderr, "lsregister: %s: %s\n", bundle.c_str(),
                   done.error().localizedDescription().c_str());
      status = 1;
    }
  }
  return status;
}

}  // namespace simulator::tools
