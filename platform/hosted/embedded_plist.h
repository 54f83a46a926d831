// Property lists embedded in an executable ("__info_plist", "__launchd_plist"),
// as a privileged helper tool carries its Info and launchd dictionaries.
#pragma once

#include <string_view>

#include "platform/plist.h"
#include "platform/result.h"

namespace platform::hosted {

class MachineRoot;

enum class EmbeddedPlist { Info, Launchd };

Result<plist::Value> embeddedPlistOfExecutable(const MachineRoot& root,
                                               std::string_view executablePath,
                                               EmbeddedPlist which);
// The same of an executable that is already open, whose macOS path
// `executablePath` is; reads are positional, the offset is left alone.
Result<plist::Value> embeddedPlistOfDescriptor(int fd, std::string_view executablePath,
                                               EmbeddedPlist which);

}  // namespace platform::hosted
