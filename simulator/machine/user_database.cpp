/*
 * Builds the account and group entries of a simulated machine as plain values and looks accounts
 * up by exact name. The group list takes the staff names from accounts made beforehand.
 */
#include "simulator/machine/user_database.h"

namespace simulator {

using platform::hosted::conventions::GroupEntry;

MachineUser rootUser() { return {"root", 0, kWheelGroupId, "root", "/var/root", "/bin/sh"}; }

MachineUser personUser(std::string name, std::uint32_t uid) {
  std::string home = "/Users/" + name;
  return {name, uid, kStaffGroupId, name, std::move(home), "/bin/zsh"};
}

std::vector<GroupEntry> machineGroups(const std::vector<MachineUser>& people,
                                      const std::vector<std::string>& administrators) {
  std::vector<std::string> names;
  for (const auto& person : people) names.push_back(person.name);
  // root goes in first, so an empty `administrators` still leaves the group one member.
  std::vector<std::string> admins{"root"};
  admins.insert(admins.end(), administrators.begin(), administrators.end());
  return {{"wheel", kWheelGroupId, {"root"}},
          {"staff", kStaffGroupId, std::move(names)},
          {"admin", kAdminGroupId, std::move(admins)}};
}

std::optional<MachineUser> findUser(const std::vector<MachineUser>& users, std::string_view name) {
  for (const auto& user : users)
    if (user.name == name) return user;
  // No match is an empty optional, not an error.
  return {};
}

}  // namespace simulator
