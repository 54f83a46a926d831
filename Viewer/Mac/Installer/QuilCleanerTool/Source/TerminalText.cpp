/*
 * Escapes text for a terminal one decoded character at a time, so that control characters and
 * invalid bytes become visible and the rest is copied unchanged.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/TerminalText.h"

#include <cstdio>

#include "platform/utf8.h"

namespace {

std::string hexEscape(const char* format, unsigned value) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, format, value);
  return escaped;
}

}  // namespace

std::string TerminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto decoded = platform::decodeUtf8(text);
    if (!decoded) {
      out += hexEscape("\\x%02x", static_cast<unsigned char>(text.front()));
      // Dropping a single byte lets decoding resume at the next one: FF 61 becomes \xff, then a.
      text.remove_prefix(1);
      continue;
    }
    const std::uint32_t code = decoded->value;
    if (code == '\\') {
      // Doubled so that a backslash and n in a name differ from an escaped line break.
      out += "\\\\";
    } else if (code == '\t') {
      out += "\\t";
    } else if (code == '\n') {
      out += "\\n";
    } else if (code == '\r') {
      out += "\\r";
    } else if (code < 0x20 || code == 0x7F) {
      out += hexEscape("\\x%02x", code);
    } else if (code >= 0x80 && code <= 0x9F) {
      out += hexEscape("\\u%04x", code);
    } else {
      out.append(text.substr(0, decoded->length));
    }
    text.remove_prefix(decoded->length);
  }
  return out;
}
