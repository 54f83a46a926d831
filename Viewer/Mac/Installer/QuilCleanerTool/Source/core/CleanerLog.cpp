#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerLog.h"

#include "platform/path.h"
#include "platform/string_format.h"

namespace {

// The helper writes a line per item of a copy's removal.
constexpr std::uint64_t kMaximumSharedLogSize = 64 * 1024 * 1024;

}  // namespace

platform::Status CopyLog(platform::FileSystem& files, std::string_view from, std::string_view to) {
  QUIL_ASSIGN_OR_RETURN(text, files.readRegularFileText(from, kMaximumSharedLogSize));
  return files.writeAtomically(to, text, 0644);
}

std::string ReadSharedLog(platform::FileSystem& files) {
  auto text = files.readRegularFileText(kHelperSharedLogPath, kMaximumSharedLogSize);
  return text ? std::move(text).value() : std::string();
}

platform::Result<std::string> UserLogPath(const platform::Services& services) {
  const std::uint32_t self = services.processes.currentUserId();
  const auto user = services.users.userWithId(self);
  if (!user || user->home.empty()) {
    return platform::Error(platform::ErrorCode::NotFound, "move log", std::string(kUserLogPath),
                           platform::format("User %@ has no home folder.", self));
  }
  return platform::path::appendingComponent(user->home, kUserLogPath.substr(2));
}

platform::Result<std::string> MoveSharedLogToUserLogs(const platform::Services& services) {
  QUIL_ASSIGN_OR_RETURN(destination, UserLogPath(services));
  QUIL_RETURN_IF_ERROR(services.files.moveItem(kHelperSharedLogPath, destination));
  return destination;
}
