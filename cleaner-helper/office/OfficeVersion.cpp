#include "cleaner-helper/office/OfficeVersion.h"

#include <limits>
#include <string>
#include <string_view>

namespace {

// The last 32-bit build before 64-bit Office 2016.
constexpr std::int64_t kLast32BitBuild = 16081800;

std::int64_t leadingNumber(std::string_view field) {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  std::int64_t number = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') break;
    const int digit = c - '0';
    if (number > (kLargest - digit) / 10) return kLargest;
    number = number * 10 + digit;
  }
  return number;
}

}  // namespace

std::vector<std::int64_t> OfficeVersionFields(const platform::plist::Dictionary& info) {
  const auto version = info.find("CFBundleVersion");
  if (version == info.end() || !version->second.isString()) return {};
  std::vector<std::int64_t> fields;
  std::string_view rest = *version->second.asString();
  for (;;) {
    const auto dot = rest.find('.');
    fields.push_back(leadingNumber(rest.substr(0, dot)));
    if (dot == std::string_view::npos) return fields;
    rest.remove_prefix(dot + 1);
  }
}

bool Is64BitOfficeVersion(const std::vector<std::int64_t>& fields) {
  if (fields.empty() || fields[0] < 15) return false;
  if (fields[0] > 15) return true;
  if (fields.size() < 2 || fields[1] < 25) return false;
  if (fields.size() == 2 || fields[1] > 25) return true;
  return fields[2] != kLast32BitBuild;
}
