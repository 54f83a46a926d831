// The machine's user database, read afresh on every query (tests change it
// per case) but parsed again only when its bytes change: the files service
// asks it for the owner of every item it describes, and a Mac of a thousand
// people would otherwise parse a thousand entries each time. It is read
// through the root itself.
#include <fcntl.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/conventions/user_database.h"
#include "platform/hosted/hosted_services.h"
#include "platform/hosted/machine_root.h"
#include "platform/posix/descriptor_io.h"
#include "platform/users.h"

namespace platform::hosted {
namespace {

using conventions::GroupEntry;
using conventions::PasswdEntry;

std::string readDatabase(const MachineRoot& root, std::string_view macPath) {
  auto fd = root.open(macPath, O_RDONLY, 0, "read user database");
  if (!fd) return {};
  std::string contents;
  if (posix::readAll(fd->get(), contents, conventions::kMaximumUserDatabaseSize) != 0) return {};
  return contents;
}

template <typename Entry, typename Matches>
std::optional<Entry> firstOf(const std::vector<Entry>& entries, Matches matches) {
  const auto found = std::find_if(entries.begin(), entries.end(), matches);
  if (found == entries.end()) return std::nullopt;
  return *found;
}

UserRecord recordOf(const PasswdEntry& entry) {
  return {entry.name, entry.uid, entry.gid, entry.home};
}

template <typename Entry>
class ParsedFile {
 public:
  using Parser = std::vector<Entry> (*)(std::string_view);
  explicit ParsedFile(Parser parse) : parse_(parse) {}

  const std::vector<Entry>& entriesOf(std::string bytes) {
    if (bytes != bytes_) {
      entries_ = parse_(bytes);
      bytes_ = std::move(bytes);
    }
    return entries_;
  }

 private:
  Parser parse_;
  std::string bytes_;  // none read yet parses as no entries
  std::vector<Entry> entries_;
};

class HostedUserDatabase final : public UserDatabase {
 public:
  explicit HostedUserDatabase(const MachineRoot& root) : root_(root) {}

  std::optional<UserRecord> userNamed(std::string_view name) override {
    const std::lock_guard<std::mutex> lock(lock_);
    const auto user =
        firstOf(users(), [&](const PasswdEntry& entry) { return entry.name == name; });
    if (!user) return std::nullopt;
    return recordOf(*user);
  }

  std::optional<UserRecord> userWithId(std::uint32_t uid) override {
    const std::lock_guard<std::mutex> lock(lock_);
    const auto user = firstOf(users(), [&](const PasswdEntry& entry) { return entry.uid == uid; });
    if (!user) return std::nullopt;
    return recordOf(*user);
  }

  std::optional<std::uint32_t> groupIdNamed(std::string_view name) override {
    const std::lock_guard<std::mutex> lock(lock_);
    const auto group =
        firstOf(groups(), [&](const GroupEntry& entry) { return entry.name == name; });
    if (!group) return std::nullopt;
    return group->gid;
  }

  std::optional<std::string> groupNameWithId(std::uint32_t gid) override {
    const std::lock_guard<std::mutex> lock(lock_);
    const auto group = firstOf(groups(), [&](const GroupEntry& entry) { return entry.gid == gid; });
    if (!group) return std::nullopt;
    return group->name;
  }

  bool isMemberOfGroup(std::uint32_t uid, std::uint32_t gid) override {
    const std::lock_guard<std::mutex> lock(lock_);
    const auto user = firstOf(users(), [&](const PasswdEntry& entry) { return entry.uid == uid; });
    if (!user) return false;
    if (user->gid == gid) return true;
    const std::vector<GroupEntry>& entries = groups();
    return std::any_of(entries.begin(), entries.end(), [&](const GroupEntry& entry) {
      return entry.gid == gid && std::find(entry.members.begin(), entry.members.end(),
                                           user->name) != entry.members.end();
    });
  }

 private:
  const std::vector<PasswdEntry>& users() {
    return passwd_.entriesOf(readDatabase(root_, conventions::kPasswdPath));
  }
  const std::vector<GroupEntry>& groups() {
    return group_.entriesOf(readDatabase(root_, conventions::kGroupPath));
  }

  const MachineRoot& root_;
  std::mutex lock_;
  ParsedFile<PasswdEntry> passwd_{conventions::parsePasswd};
  ParsedFile<GroupEntry> group_{conventions::parseGroup};
};

}  // namespace

std::unique_ptr<UserDatabase> makeHostedUserDatabase(const MachineRoot& root) {
  return std::make_unique<HostedUserDatabase>(root);
}

}  // namespace platform::hosted
