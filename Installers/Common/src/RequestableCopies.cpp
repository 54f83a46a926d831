/*
 * Narrows discovered copies down to those a removal request may carry. Each path is first judged
 * by its text alone, and only one that passes is checked on disk as a bundle with the wanted
 * identifier. Copies that pass both keep their order and are cut to a fixed bound. Refusals and
 * the surplus are counted along the way and told through a callback in at most two lines, with the
 * refused path escaped for display.
 */
#include "Installers/Common/src/RequestableCopies.h"

#include <algorithm>

#include "platform/bundle.h"
#include "platform/path.h"
#include "platform/string_format.h"
#include "platform/utf8.h"

namespace installer {
namespace {

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there,
// compare below 0x20 and pass for a control character.
bool isC0OrDelete(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// U+0080 to U+009F, as valid UTF-8 spells them.
bool holdsC1Code(std::string_view text) {
  // Written as i + 1 < size() because size() - 1 would wrap for an empty text. In valid UTF-8,
  // 0xC2 occurs only as a lead byte, so a match is a real C1 character: C2 85 is U+0085, while C2
  // A0 is past the range.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) == 0xC2 &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F)
      return true;
  }
  return false;
}

// Whole components are compared, so "/Applications/..x.app" passes while "/Applications/../x.app"
// does not.
bool hasDotComponent(std::string_view path) {
  for (const std::string& piece : platform::path::splitAtSlashes(path))
    if (piece == "." || piece == "..") return true;
  return false;
}

}  // namespace

std::optional<std::string> ReasonToRefuseCopyPath(std::string_view appPath) {
  // Comes first because the C1 search below relies on valid UTF-8.
  if (!platform::isValidUtf8(appPath)) return "the path is not valid UTF-8";
  if (std::any_of(appPath.begin(), appPath.end(), isC0OrDelete) || holdsC1Code(appPath))
    return "the path holds control characters";
  if (!platform::path::isAbsolute(appPath)) return "not an absolute path";
  if (hasDotComponent(appPath)) return "the path holds \".\" or \"..\"";
  if (platform::path::extension(appPath) != "app") return "not an application";
  // The size counts bytes, not characters: 1023 bytes pass, 1024 do not.
  if (appPath.size() > kMaximumRequestedPathLength) return "the path is too long";
  return std::nullopt;
}

std::optional<std::string> ReasonToRefuseCopyAt(platform::FileSystem& files,
                                                std::string_view appPath,
                                                std::string_view bundleIdentifier) {
  const auto item = files.attributes(appPath);
  if (!item || item->type != platform::files::FileType::Directory)
    return "not an application folder";
  const auto bundle = platform::Bundle::open(files, appPath);
  if (!bundle || bundle->bundleIdentifier() != std::string(bundleIdentifier))
    return "not a copy of " + std::string(bundleIdentifier);
  return std::nullopt;
}

std::vector<FoundCopy> RequestableCopies(platform::FileSystem& files,
                                         const std::vector<FoundCopy>& found,
                                         std::string_view bundleIdentifier,
                                         const std::function<void(std::string_view)>& leftOut) {
  std::vector<FoundCopy> copies;
  std::size_t refused = 0;
  std::string firstRefusal;
  for (const FoundCopy& copy : found) {
    auto reason = ReasonToRefuseCopyPath(copy.path);
    if (!reason) reason = ReasonToRefuseCopyAt(files, copy.path, bundleIdentifier);
    // The post-increment counts each refusal but equals 0 only once, so the first one alone is
    // formatted as the example for the log line.
    if (reason && refused++ == 0)
      firstRefusal = platform::format("[%@]: %@", ShownPath(copy.path), *reason);
    if (!reason) copies.push_back(copy);
  }
  // Subtracts only past the bound, since the unsigned difference would wrap otherwise: 203 copies
  // give 3 beyond and a list of 200, 150 copies give 0.
  const std::size_t beyond =
      copies.size() > kMaximumRequestedCopies ? copies.size() - kMaximumRequestedCopies : 0;
  copies.resize(copies.size() - beyond);
  if (refused > 0) {
    leftOut(platform::format("Left out %@ of the items found as copies of %@, the first %@",
                             static_cast<long long>(refused), bundleIdentifier, firstRefusal));
  }
  if (beyond > 0) {
    leftOut(platform::format("Left out %@ copies of %@ beyond the first %@; a later run finds them",
                             static_cast<long long>(beyond), bundleIdentifier,
                             static_cast<long long>(kMaximumRequestedCopies)));
  }
  return copies;
}

std::string ShownPath(std::string_view appPath) {
  // Control characters are escaped first, so the byte loop below only has to deal with text that
  // is still not valid UTF-8. There a lone 0xE9 becomes the four characters \xe9, and well-formed
  // multi-byte characters in the same path are spelled out too.
  const std::string escaped = platform::escapingControlCharacters(appPath);
  if (platform::isValidUtf8(escaped)) return escaped;
  std::string shown;
  for (const char c : escaped) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      shown += c;
      continue;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    shown += "\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 0xf];
  }
  return shown;
}

}  // namespace installer
