/*
 * Reads and writes the text of the user and group databases. One line walker feeds both the full
 * parses and the single lookups: it cuts each line into fields, a record function checks them, and
 * only a record that is wanted is copied into strings. Until then everything is a view into the
 * caller's text, which must stay alive during the call. Lookups stop at the first match, while
 * full parses read to the end. Malformed records are passed over without an error.
 */
#include "platform/hosted/conventions/user_database.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

namespace platform::hosted::conventions {
namespace {

constexpr std::size_t kPasswdFields = 7;
// The member list may be left out altogether.
constexpr std::size_t kGroupFieldsWithoutMembers = 3;
constexpr std::size_t kGroupFields = 4;

// Empty pieces are kept, and an empty text gives one empty piece: "a,,b" gives "a", "" and "b".
std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  while (true) {
    const auto found = text.find(separator);
    pieces.push_back(text.substr(0, found));
    if (found == std::string_view::npos) return pieces;
    text.remove_prefix(found + 1);
  }
}

// The fields of one line, in its text; one more than a record may have
// tells a line that has too many.
struct Fields {
  // Eight places for at most seven fields: a line with ten fields stops at a count of 8, which
  // neither kind of record accepts.
  std::array<std::string_view, kPasswdFields + 1> field;
  std::size_t count = 0;

  explicit Fields(std::string_view line) {
    while (count < field.size()) {
      // A colon at the end opens one more, empty field: "admin:x:80:" has four fields,
      // "admin:x:80" three.
      const auto found = line.find(':');
      field[count++] = line.substr(0, found);
      if (found == std::string_view::npos) return;
      line.remove_prefix(found + 1);
    }
  }
};

// Calls `visit` with the fields of every line that is not a comment, in
// order, until it answers true; reads no further then.
template <typename Visit>
void forEachRecord(std::string_view text, Visit visit) {
  while (!text.empty()) {
    const auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    // The last line may lack its newline. Without this case npos + 1 would wrap to 0, nothing
    // would be removed and the loop would never end.
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    // A writer cannot end a record's last field in one, so a line holds
    // them at its end only, where they are no part of the record.
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#' || line.find('\r') != std::string_view::npos) continue;
    // The fields are a temporary that lives only until visit returns, so a visitor must copy
    // whatever it wants to keep.
    if (visit(Fields(line))) return;
  }
}

// A record as it stands in the text, checked; an entry only once wanted.
struct PasswdRecord {
  std::string_view name;
  std::uint32_t uid;
  std::uint32_t gid;
  // Refers to the walker's temporary, so a record must not be kept after the visit; entry() makes
  // the copy that may be.
  const Fields& fields;

  PasswdEntry entry() const {
    return {std::string(name),
            uid,
            gid,
            std::string(fields.field[4]),
            std::string(fields.field[5]),
            std::string(fields.field[6])};
  }
};

std::optional<PasswdRecord> passwdRecordOf(const Fields& fields) {
  // The second field, the password's place, must be there but may hold anything.
  if (fields.count != kPasswdFields || fields.field[0].empty()) return std::nullopt;
  const auto uid = parseDatabaseId(fields.field[2]);
  const auto gid = parseDatabaseId(fields.field[3]);
  if (!uid || !gid) return std::nullopt;
  return PasswdRecord{fields.field[0], *uid, *gid, fields};
}

struct GroupRecord {
  std::string_view name;
  std::uint32_t gid;
  std::string_view members;

  GroupEntry entry() const {
    GroupEntry group{std::string(name), gid, {}};
    // For "root,,alice," the pieces are "root", "", "alice" and "", of which "root" and "alice"
    // are kept.
    if (!members.empty())
      for (const std::string_view member : splitAt(members, ','))
        if (!member.empty()) group.members.emplace_back(member);
    return group;
  }
};

std::optional<GroupRecord> groupRecordOf(const Fields& fields) {
  // Three or four fields will do. With three, the members are an empty view and the group has
  // none.
  if (fields.count < kGroupFieldsWithoutMembers || fields.count > kGroupFields ||
      fields.field[0].empty())
    return std::nullopt;
  const auto gid = parseDatabaseId(fields.field[2]);
  if (!gid) return std::nullopt;
  return GroupRecord{fields.field[0], *gid,
                     fields.count == kGroupFields ? fields.field[3] : std::string_view()};
}

// What `answer` makes of the first record that it answers, none when it
// answers none.
template <typename Answer, typename RecordOf, typename Answers>
std::optional<Answer> firstAnswer(std::string_view text, RecordOf recordOf, Answers answers) {
  std::optional<Answer> found;
  forEachRecord(text, [&](const Fields& fields) {
    // A record that fails its checks leaves the answer empty and the walk goes on, so a damaged
    // line does not hide a good one of the same name further down.
    if (const auto record = recordOf(fields)) found = answers(*record);
    return found.has_value();
  });
  return found;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) {
    // The comma depends on the text so far, so empty names at the front leave no trace. One
    // further on leaves two commas in a row, which reading skips.
    if (!text.empty()) text += ',';
    text += name;
  }
  return text;
}

}  // namespace

std::optional<std::uint32_t> parseDatabaseId(std::string_view text) {
  // 64 bits hold both the negative spellings and the full unsigned range, so the bounds can be
  // checked before narrowing.
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must take up the whole text: "80x", " 80" and "+80" are refused, and so is one too
  // large for 64 bits.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::uint32_t>::max())
    return {};
  // The conversion is modulo 2^32, so -2 becomes 4294967294. An id written either way therefore
  // compares equal.
  return static_cast<std::uint32_t>(value);
}

std::string formatDatabaseId(std::uint32_t id) {
  if (id <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
    return std::to_string(id);
  // Ids above 2147483647 are written as negative numbers: 4294967294 - 4294967296 gives -2.
  // parseDatabaseId turns that back into the same id.
  return std::to_string(static_cast<std::int64_t>(id) - (std::int64_t{1} << 32));
}

std::vector<PasswdEntry> parsePasswd(std::string_view text) {
  std::vector<PasswdEntry> users;
  forEachRecord(text, [&](const Fields& fields) {
    if (const auto record = passwdRecordOf(fields)) users.push_back(record->entry());
    // Never true, so the walk goes on to the end of the text.
    return false;
  });
  return users;
}

std::vector<GroupEntry> parseGroup(std::string_view text) {
  std::vector<GroupEntry> groups;
  forEachRecord(text, [&](const Fields& fields) {
    if (const auto record = groupRecordOf(fields)) groups.push_back(record->entry());
    return false;
  });
  return groups;
}

std::optional<PasswdEntry> firstUserNamed(std::string_view text, std::string_view name) {
  return firstAnswer<PasswdEntry>(text, passwdRecordOf,
                                  [&](const PasswdRecord& record) -> std::optional<PasswdEntry> {
                                    // Names are compared as views, so no strings are made for the
                                    // users passed over on the way.
                                    if (record.name != name) return std::nullopt;
                                    return record.entry();
                                  });
}

std::optional<PasswdEntry> firstUserWithId(std::string_view text, std::uint32_t uid) {
  return firstAnswer<PasswdEntry>(text, passwdRecordOf,
                                  [&](const PasswdRecord& record) -> std::optional<PasswdEntry> {
                                    if (record.uid != uid) return std::nullopt;
                                    return record.entry();
                                  });
}

std::optional<std::uint32_t> firstGroupIdNamed(std::string_view text, std::string_view name) {
  return firstAnswer<std::uint32_t>(text, groupRecordOf,
                                    [&](const GroupRecord& record) -> std::optional<std::uint32_t> {
                                      if (record.name != name) return std::nullopt;
                                      // Only the id is taken from the record; its member list is
                                      // never split.
                                      return record.gid;
                                    });
}

std::optional<std::string> firstGroupNameWithId(std::string_view text, std::uint32_t gid) {
  return firstAnswer<std::string>(text, groupRecordOf,
                                  [&](const GroupRecord& record) -> std::optional<std::string> {
                                    if (record.gid != gid) return std::nullopt;
                                    // The name must be copied, as the record only views the text.
                                    return std::string(record.name);
                                  });
}

// The password field is written as "x" whatever was read, since an entry does not carry it.
// Comments and skipped records are not in the entries either, so parsing a text and writing it
// back drops them.
std::string passwdText(const std::vector<PasswdEntry>& users) {
  std::string text;
  for (const auto& user : users)
    text += user.name + ":x:" + formatDatabaseId(user.uid) + ':' + formatDatabaseId(user.gid) +
            ':' + user.gecos + ':' + user.home + ':' + user.shell + '\n';
  return text;
}

// The fourth field is written even when a group has no members, as in "staff:x:20:", which reads
// back as an empty list.
std::string groupText(const std::vector<GroupEntry>& groups) {
  std::string text;
  for (const auto& group : groups)
    text += group.name + ":x:" + formatDatabaseId(group.gid) + ':' + joined(group.members) + '\n';
  return text;
}

}  // namespace platform::hosted::conventions
