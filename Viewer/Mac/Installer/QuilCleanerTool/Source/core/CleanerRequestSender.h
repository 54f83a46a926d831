// The tool's half of the request exchange: one message to the helper's port.
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"
#include "platform/services.h"
#include "protocol/CleanerRequest.h"

// Sends the request for the confirmed copies, with `authorization` (an
// authorization for cleaner::kRemoveRight that this process obtained) as
// its proof; succeeds when the helper's port took the whole message (no
// reply is asked for). The run loop is served while the port checks who
// sent it.
platform::Status SendCleanerRequest(
    const platform::Services& services, const cleaner::CleanerRequest& request,
    const std::optional<platform::AuthorizationExternalForm>& authorization);
// Any kind of message to the helper, with the same proof.
platform::Status SendHelperMessage(
    const platform::Services& services, std::int32_t messageId, const std::string& text,
    const std::optional<platform::AuthorizationExternalForm>& authorization);
