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

std::optional<UserRecord> userNamed(std::string_view name);
std::optional<UserRecord> userWithId(std::uint32_t uid);
std::optional<std::uint32_t> groupIdNamed(std::string_view name);
std::optional<std::string> groupNameWithId(std::uint32_t gid);

std::uint32_t currentUserId();

}  // namespace platform
