// The tool's half of the request exchange: one message to the helper's port.
#pragma once

#include "cleaner-helper/protocol/CleanerRequest.h"
#include "platform/message_port.h"
#include "platform/result.h"

// Sends the request for the confirmed copies; succeeds when the helper's port
// took the whole message (no reply is asked for).
platform::Status SendCleanerRequest(platform::MessagePorts& ports,
                                    const cleaner::CleanerRequest& request);
