// The machine's user database, read afresh on every query (tests change it
// per case), through the root itself, and only as far as the first record
// that answers it: the stand-in tools each look up one person, and on a Mac
// of thousands of people a child that read and parsed every entry would
// cost in proportion to them, as the system's own lookups do not.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/conventions/user_database.h"
#include "platform/hosted/hosted_services.h"
#include "platform/hosted/machine_root.h"
#include "platform/posix/descriptor_io.h"
#include "platform/users.h"

namespace platform::hosted {
namespace {

using conventions::PasswdEntry;

constexpr std::size_t kReadSize = 64 * 1024;

// `find` on the file's text, whole lines at a time, until it finds; the
// rest is not read. Past the size bound, or on a failed read, what was not
// found by then is not there.
template <typename Entry, typename Find>
std::optional<Entry> findInDatabase(const MachineRoot& root, std::string_view macPath, Find find) {
  auto fd = root.open(macPath, O_RDONLY, 0, "read user database");
  if (!fd) return std::nullopt;
  std::string text;  // a line that one read did not end, then the next read
  std::size_t total = 0;
  while (total <= conventions::kMaximumUserDatabaseSize) {
    const std::size_t kept = text.size();
    text.resize(kept + kReadSize);
    const ssize_t count = ::read(fd->get(), text.data() + kept, kReadSize);
    if (count < 0 && errno == EINTR) {
      text.resize(kept);
      continue;
    }
    if (count < 0) return std::nullopt;
    text.resize(kept + static_cast<std::size_t>(count));
    if (count == 0) return find(text);
    total += static_cast<std::size_t>(count);
    const auto lastLineEnd = text.rfind('\n');
    if (lastLineEnd == std::string::npos) continue;
    if (auto found = find(std::string_view(text).substr(0, lastLineEnd + 1))) return found;
    text.erase(0, lastLineEnd + 1);
  }
  return std::nullopt;
}

UserRecord recordOf(const PasswdEntry& entry) {
  return {entry.name, entry.uid, entry.gid, entry.home};
}

class HostedUserDatabase final : public UserDatabase {
 public:
  explicit HostedUserDatabase(const MachineRoot& root) : root_(root) {}

  std::optional<UserRecord> userNamed(std::string_view name) override {
    return user([&](std::string_view text) { return conventions::firstUserNamed(text, name); });
  }

  std::optional<UserRecord> userWithId(std::uint32_t uid) override {
    return user([&](std::string_view text) { return conventions::firstUserWithId(text, uid); });
  }

  std::optional<std::uint32_t> groupIdNamed(std::string_view name) override {
    return findInDatabase<std::uint32_t>(
        root_, conventions::kGroupPath,
        [&](std::string_view text) { return conventions::firstGroupIdNamed(text, name); });
  }

  std::optional<std::string> groupNameWithId(std::uint32_t gid) override {
    return findInDatabase<std::string>(root_, conventions::kGroupPath, [&](std::string_view text) {
      return conventions::firstGroupNameWithId(text, gid);
    });
  }

  bool isMemberOfGroup(std::uint32_t uid, std::uint32_t gid) override {
    const auto user = findInDatabase<PasswdEntry>(
        root_, conventions::kPasswdPath,
        [&](std::string_view text) { return conventions::firstUserWithId(text, uid); });
    if (!user) return false;
    if (user->gid == gid) return true;
    // Members are taken apart only for the group asked about.
    const auto member = findInDatabase<bool>(
        root_, conventions::kGroupPath, [&](std::string_view text) -> std::optional<bool> {
          for (const conventions::GroupEntry& entry : conventions::parseGroup(text)) {
            if (entry.gid != gid) continue;
            return std::find(entry.members.begin(), entry.members.end(), user->name) !=
                   entry.members.end();
          }
          return std::nullopt;
        });
    return member.value_or(false);
  }

 private:
  template <typename Find>
  std::optional<UserRecord> user(Find find) {
    const auto found = findInDatabase<PasswdEntry>(root_, conventions::kPasswdPath, find);
    if (!found) return std::nullopt;
    return recordOf(*found);
  }

  const MachineRoot& root_;
};

}  // namespace

std::unique_ptr<UserDatabase> makeHostedUserDatabase(const MachineRoot& root) {
  return std::make_unique<HostedUserDatabase>(root);
}

}  // namespace platform::hosted
