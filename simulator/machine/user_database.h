// The machine's "/private/etc/passwd" and "/private/etc/group" as the
// builder writes and reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simulator {

inline constexpr std::uint32_t kWheelGroupId = 0;
inline constexpr std::uint32_t kStaffGroupId = 20;
inline constexpr std::uint32_t kAdminGroupId = 80;
inline constexpr std::uint32_t kFirstUserId = 501;

struct MachineUser {
  std::string name;
  std::uint32_t uid;
  std::uint32_t gid;
  std::string home;  // macOS path
  std::string shell;
};

MachineUser rootUser();
// A person's account: staff group, home in "/Users".
MachineUser personUser(std::string name, std::uint32_t uid);

// "name:x:uid:gid:gecos:home:shell", one line per user.
std::string passwdText(const std::vector<MachineUser>& users);
// wheel (root), staff (the people), admin (root and the people).
std::string groupText(const std::vector<MachineUser>& people);

// Lines that do not have the seven fields or numeric ids are skipped.
std::vector<MachineUser> parsePasswd(std::string_view text);
std::optional<MachineUser> findUser(const std::vector<MachineUser>& users, std::string_view name);

}  // namespace simulator
