// The simulated Mac's passwd and group files, which the hosted user
// database reads on every owner lookup and the stand-in tools rewrite.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/hosted/conventions/user_database.h"

namespace {

using namespace platform::hosted::conventions;

// A colon would split the field and a newline would end its entry, so text with either could not
// read back as one field. An empty field passes.
bool isField(std::string_view field) {
  return field.find_first_of(":\n") == std::string_view::npos;
}

bool same(const PasswdEntry& a, const PasswdEntry& b) {
  return a.name == b.name && a.uid == b.uid && a.gid == b.gid && a.gecos == b.gecos &&
         a.home == b.home && a.shell == b.shell;
}

// Members are compared in order, so the same names in another order count as a difference.
bool same(const GroupEntry& a, const GroupEntry& b) {
  return a.name == b.name && a.gid == b.gid && a.members == b.members;
}

template <typename Entry>
bool sameEntries(const std::vector<Entry>& a, const std::vector<Entry>& b) {
  // With both ends given, lists of different lengths are unequal and nothing is read past the
  // shorter one.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const Entry& x, const Entry& y) { return same(x, y); });
}

// The first of the whole list that `matches`: what a lookup must answer.
template <typename Entry, typename Matches>
const Entry& firstWith(const std::vector<Entry>& entries, Matches matches) {
  // There is no test for end(), so some entry must match. The callers here take the name or id
  // from an entry of the same list, which guarantees it. The result refers into `entries`.
  return *std::find_if(entries.begin(), entries.end(), matches);
}

void checkPasswd(std::string_view text) {
  const auto users = parsePasswd(text);
  for (const PasswdEntry& user : users) {
    QUIL_FUZZ_CHECK(!user.name.empty() && user.name.front() != '#');
    QUIL_FUZZ_CHECK(isField(user.name) && isField(user.gecos) && isField(user.home) &&
                    isField(user.shell));
  }
  // Entries are compared, not text: writing must keep what the parser kept, not the original
  // bytes.
  QUIL_FUZZ_CHECK(sameEntries(parsePasswd(passwdText(users)), users));
  for (const PasswdEntry& user : users) {
    // Lookups read the raw text, not the parsed list. If two users share uid 501, both turns of
    // the loop expect the first of them.
    const auto byName = firstUserNamed(text, user.name);
    QUIL_FUZZ_CHECK(byName && same(*byName, firstWith(users, [&](const PasswdEntry& other) {
                      return other.name == user.name;
                    })));
    const auto byId = firstUserWithId(text, user.uid);
    QUIL_FUZZ_CHECK(byId && same(*byId, firstWith(users, [&](const PasswdEntry& other) {
                      return other.uid == user.uid;
                    })));
  }
}

void checkGroup(std::string_view text) {
  const auto groups = parseGroup(text);
  for (const GroupEntry& group : groups) {
    QUIL_FUZZ_CHECK(!group.name.empty() && group.name.front() != '#' && isField(group.name));
    for (const std::string& member : group.members)
      QUIL_FUZZ_CHECK(isField(member) && member.find(',') == std::string::npos);
  }
  QUIL_FUZZ_CHECK(sameEntries(parseGroup(groupText(groups)), groups));
  for (const GroupEntry& group : groups) {
    QUIL_FUZZ_CHECK(
        firstGroupIdNamed(text, group.name) ==
        firstWith(groups, [&](const GroupEntry& other) { return other.name == group.name; }).gid);
    QUIL_FUZZ_CHECK(
        firstGroupNameWithId(text, group.gid) ==
        firstWith(groups, [&](const GroupEntry& other) { return other.gid == group.gid; }).name);
  }
}

// Every id is written so that it reads back as itself.
void checkId(std::string_view text) {
  if (const auto id = parseDatabaseId(text)) {
    QUIL_FUZZ_CHECK(parseDatabaseId(formatDatabaseId(*id)) == id);
  }
  // Four bytes, high byte first, make an id directly, so any 32-bit value is reached without its
  // digits: 00 00 01 F5 gives 501. The unsigned char casts stop a byte of 0x80 or more from being
  // sign-extended over the higher bits.
  if (text.size() >= 4) {
    const std::uint32_t id = static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
                             static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
                             static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
                             static_cast<unsigned char>(text[3]);
    QUIL_FUZZ_CHECK(parseDatabaseId(formatDatabaseId(id)) == id);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkPasswd(text);
  checkGroup(text);
  checkId(text);
  return 0;
}
