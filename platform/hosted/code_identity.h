// The code identity of an executable that is already open: callers that must
// judge the very image a process runs (opened from /proc/<pid>/exe) use this
// rather than whatever lies at its path by now.
#pragma once

#include <string>

#include "platform/code_signing.h"
#include "platform/result.h"

namespace platform::hosted {

class MachineRoot;

// `macExecutablePath` is reported as the executable's path and gives the
// bundle path. Reads are positional: the descriptor's offset is left alone.
//
// A file without a well-formed signature has an identity with empty claims.
// A well-formed signature's claims are reported even when they cannot be
// trusted (an edited file, an unknown or unreadable anchor): only
// `anchorTrusted` says whether to believe them, and CodeRequirement checks it.
// A file that cannot be read is an error.
// Anchors are those `root` trusts.
Result<CodeIdentity> codeIdentityOfDescriptor(const MachineRoot& root, int fd,
                                              std::string macExecutablePath);

}  // namespace platform::hosted
