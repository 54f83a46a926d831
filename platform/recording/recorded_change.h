// What a recording service was asked to change, instead of changing it, and
// how the item stood when it was asked: the steps before it are taken to
// have been made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::recording {

enum class Presence {
  Present,
  Missing,
  // The way to it or its contents are closed to this process: a process
  // with more rights sees what is there.
  Unreadable,
  // There only because an earlier recorded step put it there.
  MadeByRun,
};

struct RecordedChange {
  enum class Kind {
    Remove,            // path
    Destroy,           // path, by the workspace
    ClearFolderIcon,   // path: the folder's icon file
    Copy,              // path: the copy made; source
    Move,              // path: where it goes; source
    CreateFolder,      // path
    Write,             // path: written whole, appended to or made afresh
    SetPermissions,    // path; mode
    SetOwner,          // path; text: "user:group"
    RefusedRead,       // path: a look this process was refused
    Launch,            // path: the executable; arguments; userId
    LaunchSatisfying,  // as Launch; refusal
    CallLibrary,       // path: the library; text: the function; refusal
    DropPrivileges,    // userId, groupId
    RegisterBundle,    // path
    UnregisterBundle,  // path
    InstallHelper,     // path: where it goes; source: the helper in the bundle
    Post,              // text: the name; arguments: "key=value" of its text values
    SystemLogLine,     // text
  };

  Kind kind;
  std::string path;
  // Copy, Move and Remove: how `path` stood (a copy's or move's source, for
  // those); otherwise the item the kind names.
  Presence presence = Presence::Present;
  std::string source;
  std::vector<std::string> arguments;
  std::optional<std::uint32_t> userId;
  std::optional<std::uint32_t> groupId;
  std::uint32_t mode = 0;
  std::string text;
  // LaunchSatisfying and CallLibrary: why the code would not be run, none
  // when it would.
  std::optional<std::string> refusal;
};

class ChangeRecorder {
 public:
  virtual ~ChangeRecorder() = default;
  virtual void record(RecordedChange change) = 0;
};

}  // namespace platform::recording
