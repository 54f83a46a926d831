// The Office add-ins taken out with an editor copy, in this order: Word's of
// Office 2016 and of Office 2011, PowerPoint's and Excel's blanked from the
// "BlankAddin" folder of `track`, the removed copy's, and the scripts
// deleted.
#pragma once

#include <optional>
#include <string>

#include "platform/services.h"

void RemoveOfficeAddIns(const platform::Services& services,
                        const std::optional<std::string>& track);
