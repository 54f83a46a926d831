/*
 * Builds message text by copying input piece by piece into a new string: filling placeholders,
 * escaping control bytes or replacing a substring. The three functions share no state; the
 * header's formatEscapingArguments chains two of them, escaping the arguments before formatString
 * sees them.
 */
#include "platform/string_format.h"

namespace platform {

std::string formatString(std::string_view format,
                         std::initializer_list<FormatArgument> arguments) {
  std::string result;
  result.reserve(format.size() + 64);
  auto next = arguments.begin();
  const auto take = [&]() -> std::string {
    if (next == arguments.end()) return "(null)";
    return (next++)->text();
  };
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%' || i + 1 == format.size()) {
      result += c;
      continue;
    }
    const std::string_view rest = format.substr(i + 1);
    if (rest.front() == '%') {
      result += '%';
      i += 1;
    } else if (rest.front() == '@' || rest.front() == 's' || rest.front() == 'd') {
      result += take();
      i += 1;
    } else if (rest.starts_with("ld")) {
      result += take();
      i += 2;
    } else {
      // An unknown placeholder keeps its percent sign and takes no argument; the next turn copies
      // what follows, so "%x" comes out as "%x".
      result += c;
    }
  }
  return result;
}

std::string escapingControlCharacters(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters,
    // so UTF-8 text would be escaped.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      escaped += c;
      continue;
    }
    switch (c) {
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case '\t':
        escaped += "\\t";
        break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        escaped += "\\x";
        escaped += kHex[byte >> 4];
        escaped += kHex[byte & 0xf];
      }
    }
  }
  return escaped;
}

std::string replacingOccurrences(std::string_view text, std::string_view target,
                                 std::string_view replacement) {
  // An empty target matches without moving `position` on, so the loop below would never end.
  if (target.empty()) return std::string(text);
  std::string result;
  std::size_t position = 0;
  while (true) {
    const std::size_t found = text.find(target, position);
    result.append(text.substr(position, found - position));
    if (found == std::string_view::npos) return result;
    result.append(replacement);
    position = found + target.size();
  }
}

}  // namespace platform
