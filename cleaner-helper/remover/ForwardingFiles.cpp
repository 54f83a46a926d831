/*
 * Turns bytes already read into text for derived views: a read error passes through unchanged, and
 * bytes that are not UTF-8 become an error naming the path.
 */
#include "cleaner-helper/remover/ForwardingFiles.h"

#include "platform/string_format.h"
#include "platform/utf8.h"

platform::Result<std::string> ForwardingFiles::textOf(
    platform::Result<std::vector<std::uint8_t>> bytes, std::string_view path) {
  if (!bytes) return bytes.error();
  std::string text(bytes->begin(), bytes->end());
  if (!platform::isValidUtf8(text)) {
    return platform::Error(platform::ErrorCode::InvalidFormat, "read", std::string(path),
                           platform::format("“%@” is not UTF-8 text.", path));
  }
  return text;
}
