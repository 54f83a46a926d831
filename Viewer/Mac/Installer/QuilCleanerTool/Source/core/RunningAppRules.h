// What a related program that runs means to the running check of a product:
// the message the person is shown, or nothing when the check passes it over.
#pragma once

#include <optional>
#include <string_view>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ToolText.h"

// `name` is a name the running-applications query listed after its host
// slot. Names of the editor's check always give a message. The viewer's
// check passes over the application manager and refinex, which keep no
// viewer copy busy; any other name is taken for a viewer copy, so that the
// check ends either way.
std::optional<ToolText> RunningApplicationMessage(std::string_view bundleIdentifier,
                                                  std::string_view name);
