/*
 * Opens the simulated machine on demand and keeps its accounts' console record, volumes and
 * authorization rules. Every change asks for the machine first and passes on the error if it
 * cannot be opened. User look-ups read the machine's passwd file afresh each time, so they see
 * accounts changed since the last call. The console user is set only after such a look-up, which
 * supplies the ids for the record.
 */
#include "simulator/machine/machine_builder.h"

#include "platform/hosted/conventions/console_user_record.h"
#include "platform/hosted/conventions/paths.h"

namespace simulator {
namespace {

using platform::ErrorCode;
using platform::Status;
namespace conventions = platform::hosted::conventions;
namespace plist = platform::plist;

// Gone already counts as removed.
Status removeIfPresent(platform::FileSystem& files, std::string_view macPath) {
  // Does not follow links, so a link whose target is gone is still removed.
  if (!files.existsNoFollow(macPath)) return Status::success();
  return files.removeItem(macPath);
}

}  // namespace

// Only tidies the path and opens nothing, so the root need not exist yet. "/tmp/mac//" becomes
// "/tmp/mac", while "/" stays.
MachineBuilder::MachineBuilder(std::string hostRoot) : root_(std::move(hostRoot)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

MachineBuilder::~MachineBuilder() = default;

// Plain joining: `macPath` must start with a slash, as the root has had its trailing ones removed.
std::string MachineBuilder::host(std::string_view macPath) const {
  return root_ + std::string(macPath);
}

// A failed opening is not remembered, so the next call tries again. The builder owns the answer,
// which must not outlive it.
platform::Result<MachineFiles*> MachineBuilder::machine() const {
  if (!machine_) {
    QUIL_ASSIGN_OR_RETURN(opened, MachineFiles::open(root_));
    machine_ = std::move(opened);
  }
  return machine_.get();
}

// A machine that cannot be opened and an unreadable passwd file both give an empty list, so
// callers cannot tell them from a machine without users.
std::vector<MachineUser> MachineBuilder::users() const {
  auto opened = machine();
  if (!opened) return {};
  auto text =
      (*opened)->files().readText(conventions::kPasswdPath, conventions::kMaximumUserDatabaseSize);
  return text ? conventions::parsePasswd(*text) : std::vector<MachineUser>{};
}

std::optional<MachineUser> MachineBuilder::user(std::string_view name) const {
  return findUser(users(), name);
}

platform::Result<std::string> MachineBuilder::addVolume(std::string_view name) {
  // The name is joined to "/Volumes/" as it is; "..", for one, would lead out of that folder.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
    return platform::Error(ErrorCode::InvalidArgument, "volume", std::string(name),
                           "A volume name must be one path component.");
  QUIL_ASSIGN_OR_RETURN(machine, this->machine());
  const std::string path = "/Volumes/" + std::string(name);
  QUIL_RETURN_IF_ERROR(machine->makeFolder(path, 0755));
  return path;
}

// An unknown user is refused before anything is written, so the former record stays.
Status MachineBuilder::setConsoleUser(std::string_view userName) {
  const auto record = user(userName);
  if (!record)
    return platform::Error(ErrorCode::NotFound, "console-user", std::string(userName),
                           "No such user on this machine.");
  QUIL_ASSIGN_OR_RETURN(machine, this->machine());
  QUIL_RETURN_IF_ERROR(machine->makeFolder(conventions::kDynamicStoreFolder, 0755));
  return machine->writePlist(
      conventions::consoleUserKeyPath(),
      conventions::consoleUserRecord({record->name, record->uid, record->gid}), plist::Format::Xml);
}

// Clearing twice succeeds, and the store's folder stays, unlike in removeDynamicStore().
Status MachineBuilder::clearConsoleUser() {
  QUIL_ASSIGN_OR_RETURN(machine, this->machine());
  return removeIfPresent(machine->files(), conventions::consoleUserKeyPath());
}

Status MachineBuilder::removeDynamicStore() {
  QUIL_ASSIGN_OR_RETURN(machine, this->machine());
  return removeIfPresent(machine->files(), conventions::kDynamicStoreFolder);
}

Status MachineBuilder::setAuthorizationRule(std::string_view right,
                                            conventions::AuthorizationRule rule) {
  if (right.empty())
    return platform::Error(ErrorCode::InvalidArgument, "authorization", "",
                           "A right needs a name.");
  QUIL_ASSIGN_OR_RETURN(machine, this->machine());
  return conventions::writeRuleForRight(machine->files(), right, rule);
}

}  // namespace simulator
