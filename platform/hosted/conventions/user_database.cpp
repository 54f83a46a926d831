/*
 * Parses the text of the user and group databases into entries and formats entries back into text.
 * Both parsers share one loop that splits the lines into fields, and each then decides whether a
 * record counts; a rejected one is dropped without an error. The fields are views into the
 * caller's text until an entry copies them. The second field is not kept and is written as "x",
 * and comments and dropped records do not survive parsing and writing back.
 */
#include "platform/hosted/conventions/user_database.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace platform::hosted::conventions {
namespace {

constexpr std::size_t kPasswdFields = 7;
// The member list may be left out altogether.
constexpr std::size_t kGroupFieldsWithoutMembers = 3;
constexpr std::size_t kGroupFields = 4;

// Empty pieces are kept so that fields hold their positions: "a::b" gives three pieces, "a:" two
// and an empty text one. The pieces point into the storage behind `text`.
std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  while (true) {
    const auto found = text.find(separator);
    pieces.push_back(text.substr(0, found));
    if (found == std::string_view::npos) return pieces;
    text.remove_prefix(found + 1);
  }
}

// Calls `visit` with the fields of every line that is not a comment.
template <typename Visit>
void forEachRecord(std::string_view text, Visit visit) {
  while (!text.empty()) {
    const auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    // The last line may lack a newline. Adding 1 to npos would wrap to 0, remove nothing and loop
    // forever, so the whole rest is removed instead.
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    // A writer cannot end a record's last field in one, so a line holds
    // them at its end only, where they are no part of the record.
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#' || line.find('\r') != std::string_view::npos) continue;
    visit(splitAt(line, ':'));
  }
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) {
    if (!text.empty()) text += ',';
    text += name;
  }
  return text;
}

}  // namespace

std::optional<std::uint32_t> parseDatabaseId(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the text: "12a" stops early and is refused, as are "+5" and " 5", which
  // from_chars does not accept.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::uint32_t>::max())
    return {};
  // The conversion works modulo 2^32, so -2 becomes 4294967294. Both spellings are accepted and
  // give the same id.
  return static_cast<std::uint32_t>(value);
}

std::string formatDatabaseId(std::uint32_t id) {
  if (id <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
    return std::to_string(id);
  // Ids above 2147483647 are written as negative numbers: 4294967294 - 4294967296 is -2.
  // parseDatabaseId turns that back into the same id.
  return std::to_string(static_cast<std::int64_t>(id) - (std::int64_t{1} << 32));
}

std::vector<PasswdEntry> parsePasswd(std::string_view text) {
  std::vector<PasswdEntry> users;
  forEachRecord(text, [&](const std::vector<std::string_view>& fields) {
    // The count must match exactly: a colon inside the gecos field makes eight fields, and the
    // record is skipped.
    if (fields.size() != kPasswdFields || fields[0].empty()) return;
    const auto uid = parseDatabaseId(fields[2]);
    const auto gid = parseDatabaseId(fields[3]);
    if (!uid || !gid) return;
    users.push_back({std::string(fields[0]), *uid, *gid, std::string(fields[4]),
                     std::string(fields[5]), std::string(fields[6])});
  });
  return users;
}

std::vector<GroupEntry> parseGroup(std::string_view text) {
  std::vector<GroupEntry> groups;
  forEachRecord(text, [&](const std::vector<std::string_view>& fields) {
    // "admin:x:80" and "admin:x:80:" both pass and give a group without members.
    if (fields.size() < kGroupFieldsWithoutMembers || fields.size() > kGroupFields ||
        fields[0].empty())
      return;
    const auto gid = parseDatabaseId(fields[2]);
    if (!gid) return;
    GroupEntry group{std::string(fields[0]), *gid, {}};
    if (fields.size() == kGroupFields && !fields[3].empty())
      for (const std::string_view member : splitAt(fields[3], ','))
        if (!member.empty()) group.members.emplace_back(member);
    groups.push_back(std::move(group));
  });
  return groups;
}

// Fields are written unescaped, so none may hold a colon or a newline, which would change how the
// line is split when parsed.
std::string passwdText(const std::vector<PasswdEntry>& users) {
  std::string text;
  for (const auto& user : users)
    text += user.name + ":x:" + formatDatabaseId(user.uid) + ':' + formatDatabaseId(user.gid) +
            ':' + user.gecos + ':' + user.home + ':' + user.shell + '\n';
  return text;
}

std::string groupText(const std::vector<GroupEntry>& groups) {
  std::string text;
  for (const auto& group : groups)
    text += group.name + ":x:" + formatDatabaseId(group.gid) + ':' + joined(group.members) + '\n';
  return text;
}

}  // namespace platform::hosted::conventions
