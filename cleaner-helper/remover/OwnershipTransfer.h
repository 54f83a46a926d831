// Handing the shared components to the copy that stays: its browser
// plug-ins, the Firefox extension its track staged (a viewer's native
// messaging host) and the print components of the refinex application
// beside it go where the removed copies had theirs. A copy never replaces
// what is there already, and comes only from a folder root trusts, as root
// installs for every user: `services` read and copy through the judged
// folders (TrustedFiles.h). Every outcome goes to the system log.
#pragma once

#include <optional>
#include <string>

#include "platform/services.h"

void TransferOwnershipOfBrowserPlugins(const platform::Services& services,
                                       const std::optional<std::string>& owner);
// An editor copy's pieces of its track; a viewer copy's native messaging
// host.
void TransferOwnershipOfFirefoxExtension(const platform::Services& services,
                                         const std::optional<std::string>& owner);
// Only an editor copy receives them.
void TransferOwnershipOfPrintComponents(const platform::Services& services,
                                        const std::optional<std::string>& owner);
