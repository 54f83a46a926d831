// Removing one path, as both logs report it: removed, not there, refused as
// a protected path, or failed with the platform's description.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/result.h"

struct PathRemovalOutcome {
  enum class Kind { Removed, Missing, Protected, Failed };
  Kind kind;
  std::optional<platform::Error> error;  // for Failed
  // The description that goes with a failure or a refusal.
  std::string description() const;
};

// Missing when nothing the path leads to exists (a dangling link included);
// a protected path is refused whether it exists or not.
PathRemovalOutcome RemovePath(platform::FileSystem& files, std::string_view path);
