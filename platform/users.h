// The machine's user and group database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct UserRecord {
  std::string name;
  std::uint32_t uid;
  std::uint32_t gid;
  std::string home;
};

class UserDatabase {
 public:
  virtual ~UserDatabase() = default;
  virtual std::optional<UserRecord> userNamed(std::string_view name) = 0;
  virtual std::optional<UserRecord> userWithId(std::uint32_t uid) = 0;
  virtual std::optional<std::uint32_t> groupIdNamed(std::string_view name) = 0;
  virtual std::optional<std::string> groupNameWithId(std::uint32_t gid) = 0;
  // Whether the user is a member of the group: as their primary group, or
  // named among its members.
  virtual bool isMemberOfGroup(std::uint32_t uid, std::uint32_t gid) = 0;
};

}  // namespace platform
