#include "platform/linux/executable_mappings.h"

#include <algorithm>
#include <charconv>

namespace platform::linuxos {
namespace {

// Takes the next field ended by a space off the front of `line`.
std::optional<std::string_view> takeField(std::string_view& line) {
  const size_t end = line.find(' ');
  if (end == 0 || end == std::string_view::npos) return std::nullopt;
  std::string_view field = line.substr(0, end);
  line.remove_prefix(end + 1);
  return field;
}

template <typename Number>
bool parseWhole(std::string_view text, Number& value, int base) {
  if (text.empty()) return false;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return failure == std::errc() && end == text.data() + text.size();
}

// "fe:01": major and minor in hexadecimal.
std::optional<FileKey> parseDevice(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  FileKey key;
  if (!parseWhole(text.substr(0, colon), key.deviceMajor, 16) ||
      !parseWhole(text.substr(colon + 1), key.deviceMinor, 16))
    return std::nullopt;
  return key;
}

}  // namespace

std::optional<std::vector<ExecutableMapping>> parseExecutableMappings(std::string_view maps) {
  std::vector<ExecutableMapping> mappings;
  while (!maps.empty()) {
    const size_t end = maps.find('\n');
    // The kernel ends every line, so a last one without an end was cut short.
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = maps.substr(0, end);
    maps.remove_prefix(end + 1);

    // range perms offset device inode [name]
    auto range = takeField(line);
    auto permissions = takeField(line);
    auto offset = takeField(line);
    auto device = takeField(line);
    if (!range || !offset || !permissions || permissions->size() != 4) return std::nullopt;
    auto key = device ? parseDevice(*device) : std::nullopt;
    if (!key) return std::nullopt;
    const size_t inodeEnd = line.find(' ');
    if (!parseWhole(line.substr(0, inodeEnd), key->inode, 10)) return std::nullopt;
    if ((*permissions)[2] != 'x') continue;

    // Padding comes first; a path starts with "/" and a pseudo-mapping's
    // name with "[", so no name loses a space of its own here.
    std::string_view name;
    if (inodeEnd != std::string_view::npos) {
      name = line.substr(inodeEnd);
      name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
    }
    mappings.push_back({*key, std::string(name)});
  }
  return mappings;
}

}  // namespace platform::linuxos
