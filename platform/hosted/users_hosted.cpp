// The machine's user database: /private/etc/passwd and /private/etc/group
// inside the root, read afresh on every query (tests change them per case).
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/hosted/descriptor_io.h"
#include "platform/hosted/hosted_services.h"
#include "platform/hosted/machine_root.h"
#include "platform/users.h"

namespace platform::hosted {
namespace {

constexpr std::string_view kPasswdPath = "/private/etc/passwd";
constexpr std::string_view kGroupPath = "/private/etc/group";
// Far more than a machine with thousands of accounts needs.
constexpr std::size_t kMaximumDatabaseSize = 16 * 1024 * 1024;

std::string readDatabase(const MachineRoot& root, std::string_view macPath) {
  auto fd = root.open(macPath, O_RDONLY, 0, "read user database");
  if (!fd) return {};
  std::string contents;
  if (readAll(fd->get(), contents, kMaximumDatabaseSize) != 0) return {};
  return contents;
}

std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  while (true) {
    const auto colon = line.find(':');
    fields.push_back(line.substr(0, colon));
    if (colon == std::string_view::npos) return fields;
    line.remove_prefix(colon + 1);
  }
}

// Ids as the database writes them; macOS lists nobody as -2, which is the
// unsigned 4294967294.
std::optional<std::uint32_t> parseId(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
  if (value < INT32_MIN || value > UINT32_MAX) return {};
  return static_cast<std::uint32_t>(value);
}

// Calls `visit` with the fields of each record until it answers true.
void forEachRecord(const MachineRoot& root, std::string_view macPath, std::size_t minimumFields,
                   const std::function<bool(const std::vector<std::string_view>&)>& visit) {
  const std::string contents = readDatabase(root, macPath);
  std::string_view rest = contents;
  while (!rest.empty()) {
    const auto newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const auto fields = splitFields(line);
    if (fields.size() < minimumFields || fields[0].empty()) continue;
    if (visit(fields)) return;
  }
}

std::optional<UserRecord> findUser(const MachineRoot& root,
                                   const std::function<bool(const UserRecord&)>& matches) {
  std::optional<UserRecord> found;
  forEachRecord(root, kPasswdPath, 6, [&](const std::vector<std::string_view>& fields) {
    const auto uid = parseId(fields[2]);
    const auto gid = parseId(fields[3]);
    if (!uid || !gid) return false;
    UserRecord record{std::string(fields[0]), *uid, *gid, std::string(fields[5])};
    if (!matches(record)) return false;
    found = std::move(record);
    return true;
  });
  return found;
}

struct GroupRecord {
  std::string name;
  std::uint32_t gid;
};

std::optional<GroupRecord> findGroup(const MachineRoot& root,
                                     const std::function<bool(const GroupRecord&)>& matches) {
  std::optional<GroupRecord> found;
  forEachRecord(root, kGroupPath, 3, [&](const std::vector<std::string_view>& fields) {
    const auto gid = parseId(fields[2]);
    if (!gid) return false;
    GroupRecord record{std::string(fields[0]), *gid};
    if (!matches(record)) return false;
    found = std::move(record);
    return true;
  });
  return found;
}

class HostedUserDatabase final : public UserDatabase {
 public:
  explicit HostedUserDatabase(const MachineRoot& root) : root_(root) {}

  std::optional<UserRecord> userNamed(std::string_view name) override {
    return findUser(root_, [&](const UserRecord& user) { return user.name == name; });
  }

  std::optional<UserRecord> userWithId(std::uint32_t uid) override {
    return findUser(root_, [&](const UserRecord& user) { return user.uid == uid; });
  }

  std::optional<std::uint32_t> groupIdNamed(std::string_view name) override {
    const auto group =
        findGroup(root_, [&](const GroupRecord& record) { return record.name == name; });
    if (!group) return std::nullopt;
    return group->gid;
  }

  std::optional<std::string> groupNameWithId(std::uint32_t gid) override {
    const auto group =
        findGroup(root_, [&](const GroupRecord& record) { return record.gid == gid; });
    if (!group) return std::nullopt;
    return group->name;
  }

 private:
  const MachineRoot& root_;
};

}  // namespace

std::unique_ptr<UserDatabase> makeHostedUserDatabase(const MachineRoot& root) {
  return std::make_unique<HostedUserDatabase>(root);
}

}  // namespace platform::hosted
