#include "platform/console_user.h"

#include <limits>

#include "platform/files.h"
#include "platform/plist.h"

namespace platform {
namespace {

constexpr std::string_view kStoreFolder = "/private/var/run/dynamicstore/";
constexpr std::string_view kConsoleUserKeyFile = "/private/var/run/dynamicstore/ConsoleUser.plist";

std::optional<std::uint32_t> idForKey(const plist::Value& record, std::string_view key) {
  const plist::Value* member = record.find(key);
  std::optional<std::int64_t> id = member ? member->asInteger() : std::nullopt;
  if (!id || *id < 0 || *id > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*id);
}

}  // namespace

std::optional<DynamicStoreSession> DynamicStoreSession::open(std::string_view sessionName) {
  if (!files::isDirectory(kStoreFolder)) return std::nullopt;
  return DynamicStoreSession(std::string(sessionName));
}

// A record without a name and both ids counts as nobody at the console.
std::optional<ConsoleUser> DynamicStoreSession::copyConsoleUser() const {
  Result<plist::Parsed> parsed = plist::readFile(kConsoleUserKeyFile);
  if (!parsed) return std::nullopt;
  const plist::Value& record = parsed->value;
  std::optional<std::string> name = record.stringForKey("Name");
  std::optional<std::uint32_t> uid = idForKey(record, "UID");
  std::optional<std::uint32_t> gid = idForKey(record, "GID");
  if (!name || name->empty() || !uid || !gid) return std::nullopt;
  return ConsoleUser{std::move(*name), *uid, *gid};
}

}  // namespace platform
