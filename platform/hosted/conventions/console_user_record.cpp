/*
 * Converts the console user to its property list record and back. Reading checks the record while
 * writing takes the user as given, so a user with an empty name can be written but reads back as
 * none.
 */
#include "platform/hosted/conventions/console_user_record.h"

#include <cstdint>
#include <limits>

namespace platform::hosted::conventions {
namespace {

std::optional<std::uint32_t> idForKey(const plist::Value& record, std::string_view key) {
  const plist::Value* member = record.find(key);
  const std::optional<std::int64_t> id = member ? member->asInteger() : std::nullopt;
  // Checked while still 64 bits wide: narrowed first, -1 would become 4294967295 and 4294967296
  // would become 0, both valid ids of somebody else.
  if (!id || *id < 0 || *id > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*id);
}

}  // namespace

std::optional<ConsoleUser> consoleUserFromRecord(const plist::Value& record) {
  std::optional<std::string> name = record.stringForKey("Name");
  const std::optional<std::uint32_t> uid = idForKey(record, "UID");
  const std::optional<std::uint32_t> gid = idForKey(record, "GID");
  if (!name || name->empty() || !uid || !gid) return std::nullopt;
  return ConsoleUser{std::move(*name), *uid, *gid};
}

plist::Value consoleUserRecord(const ConsoleUser& user) {
  return plist::Dictionary{
      {"Name", user.name},
      {"UID", static_cast<std::int64_t>(user.uid)},
      {"GID", static_cast<std::int64_t>(user.gid)},
  };
}

}  // namespace platform::hosted::conventions
