/*
 * Answers who the console user is from a property list on disk: the store opens a session if its
 * folder exists, and the session reads the record.
 */
#include "platform/console_user.h"
#include "platform/files.h"
#include "platform/hosted/conventions/console_user_record.h"
#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/hosted_services.h"
#include "platform/plist.h"

namespace platform::hosted {
namespace {

class HostedDynamicStoreSession final : public DynamicStoreSession {
 public:
  explicit HostedDynamicStoreSession(FileSystem& files) : files_(files) {}

  std::optional<ConsoleUser> copyConsoleUser() const override {
    // Read afresh on each call, so one session sees a later change of user; a record that cannot
    // be read counts as no user.
    Result<plist::Parsed> parsed = plist::readFile(files_, conventions::consoleUserKeyPath());
    if (!parsed) return std::nullopt;
    return conventions::consoleUserFromRecord(parsed->value);
  }

 private:
  FileSystem& files_;
};

class HostedDynamicStore final : public DynamicStore {
 public:
  explicit HostedDynamicStore(FileSystem& files) : files_(files) {}

  std::unique_ptr<DynamicStoreSession> openSession(std::string_view) override {
    // A missing folder means there is no store to talk to, and callers must be ready for the null
    // session. The name passed in is ignored.
    if (!files_.isDirectory(conventions::kDynamicStoreFolder)) return nullptr;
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
