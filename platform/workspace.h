// The workspace (NSWorkspace): file operations as the Finder performs them.
#pragma once

#include <string_view>

#include "platform/result.h"

namespace platform {

// Removes the folder's custom icon (setIcon:nil forFile:); true unless the
// icon is there and cannot be removed.
bool clearFolderIcon(std::string_view folder);

// Destroys the item at `path`, a whole folder included (the destroy
// operation, no destination); a link goes as a link.
Status destroyFile(std::string_view path);

}  // namespace platform
