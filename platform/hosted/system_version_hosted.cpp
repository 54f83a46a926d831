/*
 * Answers whether the simulated Mac runs at least a given system version, from the ProductVersion
 * string in its version property list. Each query reads and parses the file again, so a change to
 * it shows at the next call. An unreadable file, a missing key or a malformed version makes the
 * answer false, whatever version is asked about.
 */
#include <charconv>
#include <optional>
#include <string_view>
#include <tuple>

#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/hosted_services.h"
#include "platform/plist.h"
#include "platform/system_version.h"

namespace platform::hosted {
namespace {

// "14.5" and "10.14.6": up to three dot-separated numbers, missing ones 0.
std::optional<OperatingSystemVersion> parseVersion(std::string_view text) {
  int fields[3] = {0, 0, 0};
  for (int index = 0; index < 3; ++index) {
    const std::size_t dot = text.find('.');
    // With no dot left, `dot` is npos and the field is the rest of the text.
    const std::string_view field = text.substr(0, dot);
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(),
                                              fields[index]);
    // from_chars stops at the first character that is no digit, so the end is checked too: "5b"
    // parses as 5 but is refused. The empty last field of "14." is refused as well.
    if (field.empty() || error != std::errc() || end != field.data() + field.size() ||
        fields[index] < 0)
      return std::nullopt;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
    if (index == 2) return std::nullopt;  // a fourth field
  }
  return OperatingSystemVersion{fields[0], fields[1], fields[2]};
}

std::optional<OperatingSystemVersion> runningVersion(FileSystem& files) {
  Result<plist::Parsed> parsed = plist::readFile(files, conventions::kSystemVersionPath);
  if (!parsed) return std::nullopt;
  std::optional<std::string> text = parsed->value.stringForKey("ProductVersion");
  if (!text) return std::nullopt;
  return parseVersion(*text);
}

class HostedSystemVersion final : public SystemVersion {
 public:
  explicit HostedSystemVersion(FileSystem& files) : files_(files) {}

  bool isOperatingSystemAtLeastVersion(OperatingSystemVersion version) override {
    std::optional<OperatingSystemVersion> running = runningVersion(files_);
    if (!running) return false;
    // Compares major, then minor, then patch, as numbers: 10.14.6 is at least 10.9.0 because 14
    // exceeds 9.
    return std::tie(running->major, running->minor, running->patch) >=
           std::tie(version.major, version.minor, version.patch);
  }

 private:
  FileSystem& files_;
};

}  // namespace

std::unique_ptr<SystemVersion> makeHostedSystemVersion(FileSystem& files) {
  return std::make_unique<HostedSystemVersion>(files);
}

}  // namespace platform::hosted
