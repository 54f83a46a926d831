#include "cleaner-helper/remover/ProductDetection.h"

#include <algorithm>
#include <climits>
#include <compare>
#include <vector>

#include "Installers/Common/src/ProductDiscovery.h"
#include "cleaner-helper/remover/EditorTrack.h"
#include "products/SharedComponentPaths.h"
#include "protocol/CleanerRequest.h"

namespace {

namespace components = shared_components;

constexpr std::string_view kTrackNameKey = "TrackName";
constexpr std::string_view kBundleVersionKey = "CFBundleVersion";
constexpr std::string_view kShortVersionKey = "CFBundleShortVersionString";

// The helper traces the lookup on its standard output. Unreadable
// registrations name no copy, as none registered would.
std::vector<std::string> installedPdfEditors(const platform::Services& services) {
  auto editors = installer::ApplicationsEditingPdfDocuments(
      services, installer::StandardOutputTrace(services.files));
  return editors ? std::move(editors).value() : std::vector<std::string>();
}

bool isProduct(const std::optional<std::string>& identifier) {
  return identifier == cleaner::kEditorBundleIdentifier ||
         identifier == cleaner::kViewerBundleIdentifier;
}

std::vector<std::string_view> fieldsOf(std::string_view version) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t dot = version.find('.', start);
    fields.push_back(version.substr(start, dot - start));
    if (dot == std::string_view::npos) return fields;
    start = dot + 1;
  }
}

// An optional sign and the leading decimal digits, as a number's text is
// read; 0 without digits, the nearest int when out of range.
int leadingInteger(std::string_view field) {
  const bool negative = !field.empty() && field.front() == '-';
  if (!field.empty() && (field.front() == '-' || field.front() == '+')) field.remove_prefix(1);
  long long value = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') break;
    value = std::min<long long>(value * 10 + (c - '0'), static_cast<long long>(INT_MAX) + 1);
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

struct VersionTriple {
  int major, minor, patch;
  auto operator<=>(const VersionTriple&) const = default;
};

// None for a version of fewer than three fields; later fields do not count.
std::optional<VersionTriple> versionTripleOf(const platform::Bundle& bundle) {
  const auto version = bundle.infoString(kBundleVersionKey);
  if (!version) return std::nullopt;
  const std::vector<std::string_view> fields = fieldsOf(*version);
  if (fields.size() < 3) return std::nullopt;
  return VersionTriple{leadingInteger(fields[0]), leadingInteger(fields[1]),
                       leadingInteger(fields[2])};
}

template <std::size_t N>
bool isAnotherCopyOfTracks(const platform::Services& services, const std::string& appPath,
                           const std::array<std::string_view, N>& tracks) {
  for (const std::string& application : installedPdfEditors(services)) {
    // As given: a path spelled otherwise is another copy.
    if (application == appPath) continue;
    const auto bundle = platform::Bundle::open(services.files, application);
    if (!bundle || !isProduct(bundle->bundleIdentifier())) continue;
    const auto track = bundle->infoString(kTrackNameKey);
    if (track && std::find(tracks.begin(), tracks.end(), *track) != tracks.end()) return true;
  }
  return false;
}

struct OwnerCandidate {
  std::string appPath;
  std::optional<VersionTriple> version;
};

// Only a newer readable version displaces the first copy found.
void consider(std::optional<OwnerCandidate>& best, OwnerCandidate candidate) {
  if (!best) {
    best = std::move(candidate);
    return;
  }
  if (candidate.version && best->version && *candidate.version > *best->version)
    best = std::move(candidate);
}

}  // namespace

bool IsAnotherValidProductInstalledForChromeExtension(const RemovalContext& context) {
  return isAnotherCopyOfTracks(context.services(), context.copy.target.appPath,
                               components::kProductionExtensionTracks);
}

bool IsAnotherValidProductInstalledForBetaChromeExtension(const RemovalContext& context) {
  return isAnotherCopyOfTracks(context.services(), context.copy.target.appPath,
                               components::kBetaExtensionTracks);
}

bool IsQuillarFromAnotherTrackInstalled(const RemovalContext& context) {
  const platform::Services& services = context.services();
  for (const std::string& application : installedPdfEditors(services)) {
    const auto bundle = platform::Bundle::open(services.files, application);
    if (!bundle || bundle->bundleIdentifier() != cleaner::kEditorBundleIdentifier) continue;
    const auto track = bundle->infoString(kTrackNameKey);
    if (track && track != context.copy.track) return true;
  }
  return false;
}

bool IsAnotherEditorCopyOfTrackInstalled(const RemovalContext& context) {
  const platform::Services& services = context.services();
  const std::optional<std::string>& track = context.copy.track;
  if (!track) return false;
  for (const std::string& application : installedPdfEditors(services)) {
    if (application == context.copy.target.appPath) continue;
    const auto bundle = platform::Bundle::open(services.files, application);
    if (!bundle || bundle->bundleIdentifier() != cleaner::kEditorBundleIdentifier) continue;
    const auto version = bundle->infoString(kBundleVersionKey);
    if (EditorTrackOf(bundle->infoString(kTrackNameKey),
                      GetMajorVersionFrom(version.value_or(""))) == track)
      return true;
  }
  return false;
}

// The removed copies are gone by the time this is asked, so they no longer
// count. A copy root does not trust is passed over; one it does is read as
// it was judged.
std::optional<std::string> GetNewOwnerAppForCommonComponents(const RemovalContext& context) {
  const platform::Services& services = context.services();
  CopyTrust* trust = context.trust();
  std::optional<OwnerCandidate> editor;
  std::optional<OwnerCandidate> viewer;
  for (std::string& application : installedPdfEditors(services)) {
    auto bundle = platform::Bundle::open(services.files, application);
    if (!bundle) continue;
    const auto identifier = bundle->bundleIdentifier();
    if (trust && isProduct(identifier)) {
      if (!trust->mayOwn(application, *identifier)) continue;
      bundle = platform::Bundle::open(context.trustedServices().files, application);
      if (!bundle || bundle->bundleIdentifier() != identifier) continue;
    }
    if (identifier == cleaner::kEditorBundleIdentifier)
      consider(editor, {std::move(application), versionTripleOf(*bundle)});
    else if (identifier == cleaner::kViewerBundleIdentifier)
      consider(viewer, {std::move(application), versionTripleOf(*bundle)});
  }
  if (editor) return editor->appPath;
  if (viewer) return viewer->appPath;
  return std::nullopt;
}

int GetMajorVersionFrom(std::string_view version) {
  const std::vector<std::string_view> fields = fieldsOf(version);
  return fields.size() == 3 ? leadingInteger(fields[0]) : 0;
}

std::optional<std::string> GetVersionFor(const platform::plist::Dictionary& info) {
  const auto version = info.find(std::string(kShortVersionKey));
  if (version == info.end() || !version->second.isString()) return std::nullopt;
  return *version->second.asString();
}

std::optional<platform::Bundle> GetBundleFor(const platform::Services& services,
                                             std::string_view path) {
  if (!services.files.exists(path)) return std::nullopt;
  return platform::Bundle::open(services.files, path);
}
