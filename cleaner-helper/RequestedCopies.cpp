/*
 * Vets a requested path in two stages: its text first, then, where something lies at the path, the
 * item's type and its bundle's identifier. The first check that fails gives the reason.
 */
#include "cleaner-helper/RequestedCopies.h"

#include <algorithm>

#include "platform/bundle.h"
#include "platform/path.h"

namespace {

bool isControlCharacter(char c) {
  // Where char is signed, bytes from 0x80 up, as in UTF-8 names, would otherwise be negative and
  // count as control characters.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// Only a whole component counts: "/A/../b.app" is caught, "/A/..b.app" is not.
bool hasDotComponent(std::string_view path) {
  for (const std::string& piece : platform::path::splitAtSlashes(path))
    if (piece == "." || piece == "..") return true;
  return false;
}

}  // namespace

std::optional<std::string> ReasonToSkipRequestedCopy(platform::FileSystem& files,
                                                     std::string_view appPath,
                                                     std::string_view bundleIdentifier) {
  if (!platform::path::isAbsolute(appPath)) return "not an absolute path";
  if (std::any_of(appPath.begin(), appPath.end(), isControlCharacter))
    return "the path holds control characters";
  if (hasDotComponent(appPath)) return "the path holds \".\" or \"..\"";
  if (platform::path::extension(appPath) != "app") return "not an application";
  // Links are not followed here, so a dangling link goes on to the checks below instead of passing
  // as absent.
  if (!files.existsNoFollow(appPath)) return std::nullopt;
  const auto item = files.attributes(appPath);
  if (!item || item->type != platform::files::FileType::Directory)
    return "not an application folder";
  const auto bundle = platform::Bundle::open(files, appPath);
  if (!bundle || bundle->bundleIdentifier() != std::string(bundleIdentifier))
    return "not a copy of " + std::string(bundleIdentifier);
  return std::nullopt;
}
