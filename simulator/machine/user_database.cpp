#include "simulator/machine/user_database.h"

#include <charconv>

namespace simulator {
namespace {

std::optional<std::uint32_t> parseId(std::string_view text) {
  std::uint32_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
  return id;
}

std::string joinNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const auto& name : names) {
    if (!joined.empty()) joined += ',';
    joined += name;
  }
  return joined;
}

}  // namespace

MachineUser rootUser() { return {"root", 0, kWheelGroupId, "/var/root", "/bin/sh"}; }

MachineUser personUser(std::string name, std::uint32_t uid) {
  std::string home = "/Users/" + name;
  return {std::move(name), uid, kStaffGroupId, std::move(home), "/bin/zsh"};
}

std::string passwdText(const std::vector<MachineUser>& users) {
  std::string text;
  for (const auto& user : users) {
    text += user.name + ":x:" + std::to_string(user.uid) + ':' + std::to_string(user.gid) + ':' +
            user.name + ':' + user.home + ':' + user.shell + '\n';
  }
  return text;
}

std::string groupText(const std::vector<MachineUser>& people) {
  std::vector<std::string> names;
  for (const auto& person : people) names.push_back(person.name);
  std::vector<std::string> admins{"root"};
  admins.insert(admins.end(), names.begin(), names.end());
  return "wheel:x:" + std::to_string(kWheelGroupId) + ":root\n" +
         "staff:x:" + std::to_string(kStaffGroupId) + ':' + joinNames(names) + '\n' +
         "admin:x:" + std::to_string(kAdminGroupId) + ':' + joinNames(admins) + '\n';
}

std::vector<MachineUser> parsePasswd(std::string_view text) {
  std::vector<MachineUser> users;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    std::vector<std::string_view> parts;
    std::string_view rest = line;
    for (;;) {
      const auto colon = rest.find(':');
      parts.push_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    if (parts.size() != 7) continue;
    const auto uid = parseId(parts[2]);
    const auto gid = parseId(parts[3]);
    if (!uid || !gid) continue;
    users.push_back(
        {std::string(parts[0]), *uid, *gid, std::string(parts[5]), std::string(parts[6])});
  }
  return users;
}

std::optional<MachineUser> findUser(const std::vector<MachineUser>& users, std::string_view name) {
  for (const auto& user : users)
    if (user.name == name) return user;
  return {};
}

}  // namespace simulator
