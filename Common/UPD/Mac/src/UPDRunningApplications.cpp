// The running-applications side of the module: which copies of a product,
// and which of the maker's programs that belong with them, run now.
#include <algorithm>
#include <set>

#include "Common/UPD/Mac/src/UPDHeartbeat.h"
#include "platform/bundle.h"
#include "platform/code_signing.h"
#include "platform/dynamic_library.h"
#include "platform/path.h"
#include "platform/workspace.h"
#include "protocol/EditorInstallation.h"
#include "protocol/MakersCode.h"

namespace {

constexpr std::string_view kValidationStatusFunction = "dpl_getKAMDeploymentValidationStatus";
constexpr int kApplicationManagerRunningStatus = -3;

constexpr std::string_view kPerusaBundleIdentifier = "com.korvath.Perusa";

// Refinex belongs to the editor copy beside it, from this version on; the
// viewer's copies are told apart by track from it on too.
constexpr int kFirstTrackedMajorVersion = 15;
constexpr std::string_view kRefinexEditorName = "Korvath Quillar.app";

std::optional<std::string> trackNameOf(const platform::Services& services,
                                       std::string_view bundlePath) {
  const auto bundle = platform::Bundle::open(services.files, bundlePath);
  return bundle ? bundle->infoString("TrackName") : std::nullopt;
}

bool hasIdentifier(const platform::RunningApplication& application, std::string_view identifier) {
  return application.bundleIdentifier && *application.bundleIdentifier == identifier;
}

}  // namespace

// Works on the text alone and does not consult the disk: "/a/./b//../c/" becomes "/a/c". The
// result has no trailing slash, except that the root stays "/".
std::string StandardizedPath(std::string_view path) {
  std::vector<std::string> kept;
  for (std::string& component : platform::path::splitAtSlashes(path)) {
    if (component.empty() || component == ".") continue;
    // A ".." cancels only a real name before it. In a relative path leading ones are kept, so
    // "../../x" stays as it is.
    if (component == ".." && !kept.empty() && kept.back() != "..") {
      kept.pop_back();
      continue;
    }
    // Above the root there is only the root.
    if (component == ".." && platform::path::isAbsolute(path)) continue;
    kept.push_back(std::move(component));
  }
  std::string standardized = platform::path::isAbsolute(path) ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) standardized += '/';
    standardized += kept[i];
  }
  return standardized;
}

int GetBundleMajorVersion(const platform::Services& services, std::string_view bundlePath) {
  const auto bundle = platform::Bundle::open(services.files, bundlePath);
  const auto version = bundle ? bundle->infoString("CFBundleVersion") : std::nullopt;
  // Two dots are the least that make three fields: "15.6.20" goes on to give 15, while "15.6"
  // gives -1, which callers comparing with kFirstTrackedMajorVersion treat as an old version.
  if (!version || std::count(version->begin(), version->end(), '.') < 2) return -1;
  int major = 0;
  for (char c : *version) {
    // The size test stops the number before it can overflow: the largest value let through,
    // 100,000,000, still fits an int after one more digit.
    if (c < '0' || c > '9' || major > 100'000'000) break;
    major = major * 10 + (c - '0');
  }
  return major;
}

// A missing file, a library that does not meet the signing requirement, a missing function and any
// other status all count as not running. The requirement is part of opening, so it is met before
// the function is called.
bool IsKorvathApplicationManagerRunning(const platform::Services& services) {
  const std::string library = StandardizedPath(cleaner::kApplicationManagerLibrary);
  if (!services.files.exists(library)) return false;
  auto opened = services.dynamicLibraries.openSatisfying(library, DeploymentLibraryRequirement());
  if (!opened) return false;
  const auto status = (*opened)->function<int(void*)>(kValidationStatusFunction);
  return status && (*status)(nullptr) == kApplicationManagerRunningStatus;
}

std::vector<std::string> UPDHeartbeat::getBeatingProcesses_Mavericks(
    const platform::Services& services, const std::optional<std::string>& appPath,
    std::string_view identifier, const std::optional<std::string>& track) {
  // One snapshot serves every step below, so the host, the manager and Refinex are judged against
  // the same moment.
  const std::vector<platform::RunningApplication> running =
      services.workspace.runningApplications();
  const std::optional<std::string> wanted =
      appPath ? std::optional(StandardizedPath(*appPath)) : std::nullopt;
  // Being a set, it merges equal names: two running copies with the same localized name give one
  // entry.
  std::set<std::string> names;

  for (const auto& application : running) {
    if (!hasIdentifier(application, identifier)) continue;
    // Only the viewer is filtered by track here, and only from version 15 on. An older copy, or
    // one whose version reads as -1, passes whatever the track; a newer copy without a "TrackName"
    // equals no track and is skipped.
    if (identifier == kPerusaBundleIdentifier && track &&
        GetBundleMajorVersion(services, application.bundlePath) >= kFirstTrackedMajorVersion &&
        trackNameOf(services, application.bundlePath) != *track)
      continue;
    if (!wanted) {
      names.insert(application.localizedName);
    } else if (StandardizedPath(application.bundlePath) == *wanted) {
      names.insert(application.localizedName);
      break;
    }
  }
  // The slot has to be filled before the manager and Refinex join the set, while it holds at most
  // the one name found at the wanted path. Without a wanted path the slot stays kINVALIDAPPNAME
  // even when copies were found.
  std::vector<std::string> result{wanted && !names.empty() ? *names.begin()
                                                           : std::string(kINVALIDAPPNAME)};

  const auto manager = std::find_if(running.begin(), running.end(), [](const auto& application) {
    return hasIdentifier(application, kKAM_BUNDLEID);
  });
  // The list of applications is asked first because it supplies the localized name; the library is
  // opened only when the manager is not in it.
  if (manager != running.end()) {
    names.insert(manager->localizedName);
  } else if (IsKorvathApplicationManagerRunning(services)) {
    names.insert(std::string(kKAMDisplayName));
  }

  // Refinex is matched through the editor in its own folder: for "/Applications/Q/Refinex.app" the
  // path compared is "/Applications/Q/Korvath Quillar.app". With a wanted path, it therefore
  // counts only when that path is this editor. Versions below 15, and unreadable ones at -1, are
  // left out.
  for (const auto& application : running) {
    if (!hasIdentifier(application, kREFINEX_BUNDLEID) ||
        GetBundleMajorVersion(services, application.bundlePath) < kFirstTrackedMajorVersion)
      continue;
    const std::string editor = platform::path::appendingComponent(
        platform::path::deletingLastComponent(application.bundlePath), kRefinexEditorName);
    // The track is read from the editor, not from Refinex; an editor whose track cannot be read
    // matches none.
    if (track && trackNameOf(services, editor) != *track) continue;
    if (!wanted) {
      names.insert(application.localizedName);
    } else if (StandardizedPath(editor) == *wanted) {
      names.insert(application.localizedName);
      break;
    }
  }

  result.insert(result.end(), names.begin(), names.end());
  return result;
}

// With neither path nor track, every running copy with the identifier is named, and element 0 is
// always kINVALIDAPPNAME, so callers find names from element 1 on.
std::vector<std::string> GetRunningProcessesWithBundleIdentifier(const platform::Services& services,
                                                                 std::string_view identifier) {
  return UPDHeartbeat::getBeatingProcesses_Mavericks(services, std::nullopt, identifier,
                                                     std::nullopt);
}

std::vector<std::string> GetRunningProcessesWithBundleIdentifierForTrack(
    const platform::Services& services, std::string_view identifier, std::string_view track) {
  return UPDHeartbeat::getBeatingProcesses_Mavericks(services, std::nullopt, identifier,
                                                     std::string(track));
}

std::vector<std::string> GetBeatingProcessesForAppWithTrack(const platform::Services& services,
                                                            std::string_view appPath,
                                                            std::string_view track) {
  // The identifier is not passed in but read from the bundle on disk, so the search follows
  // whatever product lies at the path now. The path goes on as given, because the search
  // standardizes it itself.
  const auto bundle = platform::Bundle::open(services.files, StandardizedPath(appPath));
  const auto identifier = bundle ? bundle->bundleIdentifier() : std::nullopt;
  return UPDHeartbeat::getBeatingProcesses_Mavericks(services, std::string(appPath),
                                                     identifier.value_or(""), std::string(track));
}
