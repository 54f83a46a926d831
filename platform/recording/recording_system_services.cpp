#include "platform/recording/recording_system_services.h"

#include <algorithm>

#include "platform/file_url.h"
#include "platform/path.h"
#include "platform/recording/code_refusal.h"
#include "platform/string_format.h"
#include "platform/system_folders.h"

namespace platform::recording {
namespace {

using Kind = RecordedChange::Kind;

// Where the Finder keeps a folder's custom icon.
constexpr std::string_view kFolderIconName = "Icon\r";
// What the service manager installs a helper with.
constexpr std::uint32_t kHelperMode = 0544;
constexpr std::uint32_t kLaunchdPlistMode = 0644;

// Handed out in place of a loaded library. It keeps its own copy of the path, since the view it
// was opened with may be gone by the time a symbol is looked up, but only a reference to the
// recorder, which must outlive it.
class RecordedLibrary final : public DynamicLibrary {
 public:
  RecordedLibrary(std::string path, ChangeRecorder& recorder)
      : path_(std::move(path)), recorder_(recorder) {}

  Result<void*> symbolAddress(std::string_view name) override {
    // The lookup stands for the call: the caller gets no address, so this is the last point at
    // which the use can be seen. Looking up the same name twice records it twice.
    recorder_.record({.kind = Kind::CallLibrary, .path = path_, .text = std::string(name)});
    return Error(ErrorCode::Unsupported, "look up symbol", path_,
                 format("“%@” was not loaded: the call of %@ is only recorded.",
                        path::lastComponent(path_), name));
  }

 private:
  const std::string path_;
  ChangeRecorder& recorder_;
};

}  // namespace

bool RecordingWorkspace::clearFolderIcon(std::string_view folder) {
  const std::string icon = path::appendingComponent(folder, kFolderIconName);
  // A folder without an icon is already in the wanted state, so this succeeds and records no
  // removal. Links are not followed, so a dangling link still counts as an icon to remove.
  if (!files_.existsNoFollow(icon)) return true;
  return files_.recordRemoval(Kind::ClearFolderIcon, icon).ok();
}

Status RecordingWorkspace::destroyFile(std::string_view path) {
  return files_.recordRemoval(Kind::Destroy, path);
}

Result<std::vector<std::string>> RecordingLaunchServices::applicationUrlsForUrl(
    std::string_view documentUrl, LaunchServicesRoles roles) {
  QUIL_ASSIGN_OR_RETURN(applications, real_.applicationUrlsForUrl(documentUrl, roles));
  std::erase_if(applications, [&](const std::string& url) {
    const auto bundle = pathOfFileUrl(url);
    return !bundle || !files_.isDirectory(*bundle) ||
           unregistered_.count(std::string(path::withoutTrailingSlashes(*bundle)));
  });
  return applications;
}

Status RecordingLaunchServices::registerBundle(std::string_view bundlePath) {
  recorder_.record({.kind = Kind::RegisterBundle,
                    .path = std::string(bundlePath),
                    .presence = files_.presenceOf(bundlePath)});
  unregistered_.erase(std::string(path::withoutTrailingSlashes(bundlePath)));
  return Status::success();
}

Status RecordingLaunchServices::unregisterBundle(std::string_view bundlePath) {
  recorder_.record({.kind = Kind::UnregisterBundle,
                    .path = std::string(bundlePath),
                    .presence = files_.presenceOf(bundlePath)});
  unregistered_.insert(std::string(path::withoutTrailingSlashes(bundlePath)));
  return Status::success();
}

// Success carries a null child, because the helper counts as installed but not running; callers
// must test the pointer as well as the result.
Result<std::unique_ptr<ChildProcess>> RecordingServiceManagement::blessHelper(
    std::string_view toolBundle, std::string_view label) {
  const std::string helper = PrivilegedHelperPath(label);
  const std::string launchdPlist = LaunchdPlistPath(label);
  // Recorded before the two files are assumed made, so the presence tells whether a helper was
  // already there rather than always finding the new one.
  recorder_.record({.kind = Kind::InstallHelper,
                    .path = helper,
                    .presence = files_.presenceOf(helper),
                    .source = path::appendingComponent(
                        toolBundle, "Contents/Library/LaunchServices/" + std::string(label)),
                    .text = launchdPlist});
  files_.assumeMade(helper, files::FileType::Regular, kHelperMode);
  files_.assumeMade(launchdPlist, files::FileType::Regular, kLaunchdPlistMode);
  return std::unique_ptr<ChildProcess>();
}

Status RecordingNotificationCenter::post(const Notification& notification) {
  RecordedChange posted{.kind = Kind::Post, .text = notification.name};
  if (notification.userInfo) {
    // Only string values are kept, as "key=value" arguments; entries of other types are left out
    // of the record.
    for (const auto& [key, value] : *notification.userInfo)
      if (const std::string* text = value.asString()) posted.arguments.push_back(key + "=" + *text);
  }
  recorder_.record(std::move(posted));
  return Status::success();
}

Result<std::unique_ptr<NotificationObserver>> RecordingNotificationCenter::makeObserver(RunLoop&) {
  return Error(ErrorCode::Unsupported, "observe notifications", "",
               "Notifications are only recorded here; none arrives.");
}

Result<std::unique_ptr<DynamicLibrary>> RecordingDynamicLibraries::openSatisfying(
    std::string_view path, const CodeRequirement& requirement) {
  // Only a refusal is recorded at this point. A library that meets the requirement leaves its
  // records later, one for each symbol looked up.
  if (auto refusal = RefusalOf(files_, codeSigning_, path, requirement)) {
    recorder_.record({.kind = Kind::CallLibrary,
                      .path = std::string(path),
                      .presence = files_.presenceOf(path),
                      .refusal = refusal});
    return Error(ErrorCode::Refused, "load library", std::string(path), *refusal);
  }
  return std::unique_ptr<DynamicLibrary>(
      std::make_unique<RecordedLibrary>(std::string(path), recorder_));
}

void RecordingSystemLog::write(std::string_view message) {
  recorder_.record({.kind = Kind::SystemLogLine, .text = std::string(message)});
}

}  // namespace platform::recording
