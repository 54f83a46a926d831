// The hand-over of the Office add-ins to the editor copy that stays: each
// installs its add-in again from the payload of that copy's track. Nothing
// happens, and nothing is logged, unless the new owner is an existing copy
// of the editor product.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/services.h"

void TransferWordAddinOwnership(const platform::Services& services,
                                const std::optional<std::string>& newOwnerAppPath);
void TransferPptAddinOwnership(const platform::Services& services,
                               const std::optional<std::string>& newOwnerAppPath);
// The track comes from the copy that `askNewOwner` names, asked once more
// after the gate.
void TransferExcelAddinOwnership(const platform::Services& services,
                                 const std::optional<std::string>& newOwnerAppPath,
                                 const std::function<std::optional<std::string>()>& askNewOwner);
