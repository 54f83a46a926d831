/*
 * Turns an absolute path into a file URL and back, byte by byte, with standsInPath as the one
 * judge for both ways. Encoding escapes the bytes it rejects, and decoding refuses those same
 * bytes when they stand raw.
 */
#include "platform/file_url.h"

#include <cstdint>

namespace platform {
namespace {

constexpr std::string_view kScheme = "file://";

// Unreserved characters, sub-delimiters, ":", "@" and "/" stand as they are.
bool standsInPath(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

std::optional<int> hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

}  // namespace

std::string fileUrlForPath(std::string_view path, bool isDirectory) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url(kScheme);
  for (const char c : path) {
    // Unsigned, since a negative char would index kHex out of range below; byte 0xC3 becomes
    // "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if (standsInPath(byte)) {
      url += c;
      continue;
    }
    url += '%';
    url += kHex[byte >> 4];
    url += kHex[byte & 0xF];
  }
  if (isDirectory && url.back() != '/') url += '/';
  return url;
}

std::optional<std::string> pathOfFileUrl(std::string_view url) {
  if (!url.starts_with(kScheme)) return std::nullopt;
  url.remove_prefix(kScheme.size());
  if (url.empty() || url.front() != '/') return std::nullopt;
  std::string path;
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] != '%') {
      // Anything else would have been escaped; a NUL, say, cuts the path
      // short for every call that takes it.
      if (!standsInPath(static_cast<unsigned char>(url[i]))) return std::nullopt;
      path += url[i];
      continue;
    }
    // Both digits must lie inside the URL: in "/%4" i is 1, 3 < 3 fails, and nothing is read past
    // the end.
    const auto high = i + 2 < url.size() ? hexValue(url[i + 1]) : std::nullopt;
    const auto low = i + 2 < url.size() ? hexValue(url[i + 2]) : std::nullopt;
    if (!high || !low || (*high == 0 && *low == 0)) return std::nullopt;
    path += static_cast<char>(*high * 16 + *low);
    i += 2;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace platform
