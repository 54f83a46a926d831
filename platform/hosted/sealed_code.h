// Code from outside the program, judged and then loaded or run from one
// sealed in-memory copy: the file itself stays writable by whoever owns it,
// and a private mapping of a file still shows writes to pages not copied
// yet. The copy is sealed against every change before its signature is
// checked, so the bytes that were judged are the bytes that are used.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/code_signing.h"
#include "platform/posix/unique_fd.h"
#include "platform/result.h"

namespace platform::hosted {

class MachineRoot;

// How refusals name the code and what would have been done with it.
struct CodeUse {
  std::string_view operation;  // "open library"
  std::string_view noun;       // "library"
  std::string_view verb;       // "loaded"
  std::uint64_t maximumSize;   // kMaximumLibrarySize
};

// The sealed copy of the file at `macPath`, which must be a regular file
// with one link (a symbolic link at the path is never followed) of at most
// `use.maximumSize` bytes whose signature satisfies `requirement`; anything
// else is ErrorCode::Refused.
Result<posix::UniqueFd> sealedCopySatisfying(const MachineRoot& root, std::string_view macPath,
                                             const CodeRequirement& requirement,
                                             const CodeUse& use);

}  // namespace platform::hosted
