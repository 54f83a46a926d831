// The user and group databases of the simulated Mac, one record a line:
// "name:x:uid:gid:gecos:home:shell" and "name:x:gid:member,member".
// Lines that are empty or start with "#" are comments; a record without all
// its fields, with an empty name or an id that is not a number is skipped,
// and so is an empty member name ("admin:x:80:root,,alice,"). Carriage
// returns that end a line are no part of it; a record that holds one
// elsewhere is skipped.
// Ids are decimal; a negative one stands for its 32-bit two's complement,
// as macOS lists nobody as -2 (4294967294), and is written back so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::hosted::conventions {

// Far more than a machine with thousands of accounts needs.
inline constexpr std::size_t kMaximumUserDatabaseSize = 16 * 1024 * 1024;

struct PasswdEntry {
  std::string name;
  std::uint32_t uid;
  std::uint32_t gid;
  std::string gecos;
  std::string home;  // macOS path
  std::string shell;
};

struct GroupEntry {
  std::string name;
  std::uint32_t gid;
  std::vector<std::string> members;
};

std::optional<std::uint32_t> parseDatabaseId(std::string_view text);
std::string formatDatabaseId(std::uint32_t id);

// In the order of the text; duplicates are kept, the first one counts.
std::vector<PasswdEntry> parsePasswd(std::string_view text);
std::vector<GroupEntry> parseGroup(std::string_view text);

// What counts for one name or id, as those lists have it: the text is read
// no further than the first record that matches, and a group's members,
// which may be thousands, are not read at all.
std::optional<PasswdEntry> firstUserNamed(std::string_view text, std::string_view name);
std::optional<PasswdEntry> firstUserWithId(std::string_view text, std::uint32_t uid);
std::optional<std::uint32_t> firstGroupIdNamed(std::string_view text, std::string_view name);
std::optional<std::string> firstGroupNameWithId(std::string_view text, std::uint32_t gid);

std::string passwdText(const std::vector<PasswdEntry>& users);
std::string groupText(const std::vector<GroupEntry>& groups);

}  // namespace platform::hosted::conventions
