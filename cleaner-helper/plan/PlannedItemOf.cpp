#include "cleaner-helper/plan/PlannedItemOf.h"

#include <algorithm>
#include <cstdio>

#include "platform/string_format.h"

namespace {

using platform::recording::RecordedChange;
using platform::recording::RecordingFileSystem;
using Kind = RecordedChange::Kind;
using Action = PlannedItem::Action;

constexpr std::string_view kPkgutil = "/usr/sbin/pkgutil";
constexpr std::string_view kSudo = "/usr/bin/sudo";
constexpr std::string_view kDefaults = "/usr/bin/defaults";
constexpr std::string_view kChown = "/usr/sbin/chown";

std::string joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += (text.empty() ? "" : " ") + argument;
  return text;
}

// The argument after `option`, if any.
std::optional<std::string> valueOf(const std::vector<std::string>& arguments,
                                   std::string_view option) {
  const auto found = std::find(arguments.begin(), arguments.end(), option);
  if (found == arguments.end() || found + 1 == arguments.end()) return std::nullopt;
  return *(found + 1);
}

std::string modeText(std::uint32_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The children the helper runs to forget receipts, edit preferences and give
// files away stand for the items they change.
PlannedItem launched(const RecordedChange& change, RecordingFileSystem& files) {
  const auto& arguments = change.arguments;
  if (change.path == kPkgutil) {
    if (const auto pattern = valueOf(arguments, "--forget")) {
      const std::string volume = valueOf(arguments, "--volume").value_or("/");
      return {Action::Forget, *pattern, std::nullopt,
              platform::format("the receipts on %@ that match", volume)};
    }
  }
  // sudo -u USER defaults delete DOMAIN KEY
  if (change.path == kSudo && arguments.size() == 6 && arguments[2] == kDefaults &&
      arguments[3] == "delete") {
    const std::string preferences = arguments[4] + ".plist";
    return {Action::Change, preferences, files.presenceOf(preferences),
            platform::format("the key “%@” deleted, as %@", arguments[5], arguments[1])};
  }
  // defaults write FILE KEY [-TYPE] VALUE
  if (change.path == kDefaults && arguments.size() >= 4 && arguments[0] == "write") {
    const std::string preferences =
        arguments[1].ends_with(".plist") ? arguments[1] : arguments[1] + ".plist";
    return {Action::Change, preferences, files.presenceOf(preferences),
            platform::format("the key “%@” set to %@", arguments[2], arguments.back())};
  }
  if (change.path == kChown && arguments.size() >= 2) {
    return {Action::Change, arguments.back(), files.presenceOf(arguments.back()),
            platform::format("given to %@", arguments[arguments.size() - 2])};
  }
  return {Action::Run, change.path, change.presence, joined(arguments)};
}

}  // namespace

std::optional<PlannedItem> PlannedItemOf(const RecordedChange& change, RecordingFileSystem& files) {
  switch (change.kind) {
    case Kind::Remove:
      return PlannedItem{Action::Remove, change.path, change.presence, {}};
    case Kind::Destroy:
      return PlannedItem{Action::Remove, change.path, change.presence, "destroyed"};
    case Kind::ClearFolderIcon:
      return PlannedItem{Action::Remove, change.path, change.presence, "the folder's icon"};
    case Kind::UnregisterBundle:
      return PlannedItem{Action::Forget, change.path, change.presence,
                         "its launch-services registration"};
    case Kind::RegisterBundle:
      return PlannedItem{Action::Change, change.path, change.presence,
                         "registered with launch services"};
    case Kind::Copy:
      return PlannedItem{Action::HandOver, change.path, change.presence,
                         platform::format("copied from %@", change.source), change.source};
    case Kind::Move:
      return PlannedItem{Action::Change, change.path, change.presence,
                         platform::format("moved here from %@", change.source), change.source};
    case Kind::CreateFolder:
      return PlannedItem{Action::Change, change.path, change.presence,
                         platform::format("made, mode %@", modeText(change.mode))};
    case Kind::Write:
      return PlannedItem{Action::Change, change.path, change.presence, "written"};
    case Kind::SetPermissions:
      return PlannedItem{Action::Change, change.path, change.presence,
                         platform::format("mode %@", modeText(change.mode))};
    case Kind::SetOwner:
      return PlannedItem{Action::Change, change.path, change.presence,
                         platform::format("given to %@", change.text)};
    case Kind::Launch:
      return launched(change, files);
    case Kind::LaunchSatisfying:
      return PlannedItem{
          Action::Run,
          change.path,
          change.presence,
          change.refusal
              ? platform::format("would not run: %@", *change.refusal)
              : platform::format("would run%@; what follows is done whenever it does not "
                                 "finish the work",
                                 change.arguments.empty()
                                     ? std::string()
                                     : platform::format(" with “%@”", joined(change.arguments))),
          {},
          !change.refusal};
    case Kind::CallLibrary:
      return PlannedItem{Action::Run,
                         change.path,
                         change.presence,
                         change.refusal
                             ? platform::format("would not be loaded: %@", *change.refusal)
                             : platform::format("would call %@", change.text),
                         {},
                         !change.refusal};
    case Kind::InstallHelper:
    case Kind::RefusedRead:
    case Kind::DropPrivileges:
    case Kind::Post:
    case Kind::SystemLogLine:
      return std::nullopt;
  }
  return std::nullopt;
}
