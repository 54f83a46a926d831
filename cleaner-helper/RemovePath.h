// Removing one path, as both logs report it: removed, not there, or failed
// with the platform's description.
#pragma once

#include <optional>
#include <string_view>

#include "platform/files.h"
#include "platform/result.h"

struct PathRemovalOutcome {
  enum class Kind { Removed, Missing, Failed };
  Kind kind;
  std::optional<platform::Error> error;  // for Failed
};

// Missing when nothing the path leads to exists (a dangling link included).
PathRemovalOutcome RemovePath(platform::FileSystem& files, std::string_view path);
