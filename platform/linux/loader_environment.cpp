// Which variables count:
//
// - Every "LD_" variable but LD_BIND_NOW. The loader takes its settings from
//   these names: LD_PRELOAD and LD_AUDIT load code of the user's choice,
//   LD_LIBRARY_PATH, LD_ORIGIN_PATH and the hardware-capability masks change
//   where libraries are looked for, LD_DYNAMIC_WEAK which definition wins;
//   the rest report or tune, and nobody starts the tool with them. The prefix,
//   not a list, because the names differ from one C library release to the
//   next. LD_BIND_NOW binds the same definitions, only earlier, and
//   hardened systems set it for everything.
// - GLIBC_TUNABLES: read by the loader, among other things to choose the
//   hardware-capability folders libraries are taken from.
// - GCONV_PATH: the C library loads its character-set converters from there.
//
// Variables of other libraries that name plug-in folders are left to the
// mapping check: whatever they made the program load is mapped.
#include "platform/linux/loader_environment.h"

namespace platform::linuxos {
namespace {

bool changesLoadedCode(std::string_view name) {
  if (name.starts_with("LD_")) return name != "LD_BIND_NOW";
  return name == "GLIBC_TUNABLES" || name == "GCONV_PATH";
}

}  // namespace

std::optional<std::string> loaderOverrideIn(std::string_view environment) {
  while (!environment.empty()) {
    const size_t end = environment.find('\0');
    const std::string_view entry = environment.substr(0, end);
    environment.remove_prefix(end == std::string_view::npos ? environment.size() : end + 1);
    // Without "=" it is no variable to the loader.
    const size_t equals = entry.find('=');
    if (equals != std::string_view::npos && changesLoadedCode(entry.substr(0, equals)))
      return std::string(entry.substr(0, equals));
  }
  return std::nullopt;
}

}  // namespace platform::linuxos
