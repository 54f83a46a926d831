// Random characters for the names of files created exclusively.
#pragma once

#include <cstddef>

namespace platform::posix {

// Fills `text` with characters from [A-Za-z0-9].
void fillRandomly(char* text, std::size_t length);

}  // namespace platform::posix
