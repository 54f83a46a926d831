// printf-style formatting with the placeholders the system's messages use:
// "%@" and "%s" take text, "%d" and "%ld" take integers, "%%" is a percent sign.
// Arguments are consumed in order; a missing argument formats as "(null)".
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class FormatArgument {
 public:
  FormatArgument(const char* text) : text_(text ? text : "(null)") {}
  FormatArgument(std::string_view text) : text_(text) {}
  FormatArgument(const std::string& text) : text_(text) {}
  FormatArgument(const std::optional<std::string>& text)
      : text_(text ? *text : std::string("(null)")) {}
  template <std::integral I>
  FormatArgument(I number) : text_(std::to_string(static_cast<long long>(number))) {}

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

std::string formatString(std::string_view format,
                         std::initializer_list<FormatArgument> arguments);

// Every occurrence of `target` in `text` replaced by `replacement`.
std::string replacingOccurrences(std::string_view text, std::string_view target,
                                 std::string_view replacement);

template <typename... Args>
std::string format(std::string_view fmt, const Args&... args) {
  return formatString(fmt, {FormatArgument(args)...});
}

// Control characters written as escapes ("\n", "\r", "\t", "\x1b", ...), so
// that text from outside (a path, a request) cannot start a line of a log
// or forge an entry; a backslash stays as it is.
std::string escapingControlCharacters(std::string_view text);

// As format(), with every argument's text escaped: for lines whose format
// is the program's own and whose arguments are not.
template <typename... Args>
std::string formatEscapingArguments(std::string_view fmt, const Args&... args) {
  return formatString(fmt,
                      {FormatArgument(escapingControlCharacters(FormatArgument(args).text()))...});
}

}  // namespace platform
