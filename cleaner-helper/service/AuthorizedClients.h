// Who may send requests: the requirements the helper's own Info dictionary
// names under "SMAuthorizedClients", the same ones that govern who may
// install it.
#pragma once

#include <vector>

#include "platform/code_signing.h"
#include "platform/plist.h"
#include "platform/system_log.h"

// A requirement that does not parse is left out (and logged), so a damaged
// list authorizes fewer senders, never more.
std::vector<platform::CodeRequirement> AuthorizedClientRequirements(
    const platform::plist::Value& infoDictionary, platform::SystemLog& systemLog);
