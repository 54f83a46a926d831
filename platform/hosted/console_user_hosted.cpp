#include <limits>

#include "platform/console_user.h"
#include "platform/files.h"
#include "platform/hosted/hosted_services.h"
#include "platform/plist.h"

namespace platform::hosted {
namespace {

constexpr std::string_view kStoreFolder = "/private/var/run/dynamicstore/";
constexpr std::string_view kConsoleUserKeyFile = "/private/var/run/dynamicstore/ConsoleUser.plist";

std::optional<std::uint32_t> idForKey(const plist::Value& record, std::string_view key) {
  const plist::Value* member = record.find(key);
  std::optional<std::int64_t> id = member ? member->asInteger() : std::nullopt;
  if (!id || *id < 0 || *id > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*id);
}

// A record without a name and both ids counts as nobody at the console.
class HostedDynamicStoreSession final : public DynamicStoreSession {
 public:
  explicit HostedDynamicStoreSession(FileSystem& files) : files_(files) {}

  std::optional<ConsoleUser> copyConsoleUser() const override {
    Result<plist::Parsed> parsed = plist::readFile(files_, kConsoleUserKeyFile);
    if (!parsed) return std::nullopt;
    const plist::Value& record = parsed->value;
    std::optional<std::string> name = record.stringForKey("Name");
    std::optional<std::uint32_t> uid = idForKey(record, "UID");
    std::optional<std::uint32_t> gid = idForKey(record, "GID");
    if (!name || name->empty() || !uid || !gid) return std::nullopt;
    return ConsoleUser{std::move(*name), *uid, *gid};
  }

 private:
  FileSystem& files_;
};

class HostedDynamicStore final : public DynamicStore {
 public:
  explicit HostedDynamicStore(FileSystem& files) : files_(files) {}

  std::unique_ptr<DynamicStoreSession> openSession(std::string_view) override {
    if (!files_.isDirectory(kStoreFolder)) return nullptr;
    return std::make_unique<HostedDynamicStoreSession>(files_);
  }

 private:
  FileSystem& files_;
};

}  // namespace

std::unique_ptr<DynamicStore> makeHostedDynamicStore(FileSystem& files) {
  return std::make_unique<HostedDynamicStore>(files);
}

}  // namespace platform::hosted
