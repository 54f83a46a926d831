// The users and groups the builder gives a machine, in the formats of
// platform/hosted/conventions/user_database.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hosted/conventions/user_database.h"

namespace simulator {

inline constexpr std::uint32_t kWheelGroupId = 0;
inline constexpr std::uint32_t kStaffGroupId = 20;
inline constexpr std::uint32_t kAdminGroupId = 80;
inline constexpr std::uint32_t kFirstUserId = 501;

using MachineUser = platform::hosted::conventions::PasswdEntry;

MachineUser rootUser();
// A person's account: staff group, home in "/Users".
MachineUser personUser(std::string name, std::uint32_t uid);

// wheel (root), staff (the people), admin (root and the administrators
// among the people).
std::vector<platform::hosted::conventions::GroupEntry> machineGroups(
    const std::vector<MachineUser>& people, const std::vector<std::string>& administrators);

std::optional<MachineUser> findUser(const std::vector<MachineUser>& users, std::string_view name);

}  // namespace simulator
