// Prints the property list it carries: "info" or "launchd".
#include <cstdio>
#include <string_view>

#include "platform/embedded_plist_symbols.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string_view which = argv[1];
  const std::string_view bytes = which == "info" ? platform::embeddedInfoPlistBytes()
                                                 : platform::embeddedLaunchdPlistBytes();
  // Written by count, so a NUL would not cut the list short. Any argument but "info" picks the
  // launchd list; a short write exits with 1.
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}
