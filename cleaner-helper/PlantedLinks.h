// Root goes through a symbolic link only when root or this process's own
// user made it: a link that someone else planted in a folder they can write
// could aim a removal anywhere on the machine.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

// The first folder on the way to `path` (its last component excluded) that
// is a symbolic link made by somebody else; none when the way is clear.
std::optional<std::string> PlantedLinkAbove(std::string_view path);

// Removes the item at `path` (a link there as a link), unless the way to it
// passes through a planted link.
platform::Status RemoveItemUnlessPlanted(std::string_view path);
