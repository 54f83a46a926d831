// Removing one path with the workspace's destroy operation, as the Finder
// would, with the outcomes of RemovePath: a protected path is refused before
// the workspace is asked.
#pragma once

#include <string_view>

#include "cleaner-helper/primitives/RemovePath.h"
#include "platform/files.h"
#include "platform/workspace.h"

PathRemovalOutcome DestroyPath(platform::FileSystem& files, platform::Workspace& workspace,
                               std::string_view path);
