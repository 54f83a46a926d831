// Environment variables that change which code the dynamic loader and the
// C library put into a program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::linuxos {

// The name of the first such variable in `environment`, a block of
// NUL-ended "NAME=value" entries as /proc/<pid>/environ holds it; none when
// it names none.
std::optional<std::string> loaderOverrideIn(std::string_view environment);

}  // namespace platform::linuxos
