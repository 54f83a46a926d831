// A privileged helper that the service manager installed: its launchd
// property list and its executable. Both the cleaner's own helper and the
// editor product's remover service are taken out this way; nothing is
// unloaded.
#pragma once

#include <string_view>

#include "platform/files.h"
#include "platform/result.h"

struct PrivilegedServiceRemoval {
  platform::Status launchdPlist;
  platform::Status executable;
};

PrivilegedServiceRemoval RemovePrivilegedService(platform::FileSystem& files,
                                                 std::string_view label);
