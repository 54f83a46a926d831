// Whether a run would start or load the maker's code at a path: the same
// judgement the services that start and load it make, without doing either.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/code_signing.h"
#include "platform/recording/recording_files.h"

namespace platform::recording {

// Why the code at `path` would be refused under `requirement`; none when it
// would run, or when this process may not look at it (its presence then
// says so).
std::optional<std::string> RefusalOf(RecordingFileSystem& files, CodeSigning& codeSigning,
                                     std::string_view path, const CodeRequirement& requirement);

}  // namespace platform::recording
