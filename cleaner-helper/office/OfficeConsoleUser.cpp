#include "cleaner-helper/office/OfficeConsoleUser.h"

#include <vector>

#include "cleaner-helper/primitives/ConsoleUser.h"
#include "platform/path.h"
#include "platform/string_format.h"
#include "platform/system_log.h"

namespace {

namespace path = platform::path;

constexpr std::uint32_t kOfficeFolderMode = 0755;
constexpr std::string_view kStaffGroup = "staff";

std::optional<std::string> usableName(const platform::Services& services) {
  std::optional<std::string> name = GetCurrentUserName(services);
  if (!name || name->empty() || *name == "root" || *name == "." || *name == ".." ||
      name->find('/') != std::string::npos)
    return std::nullopt;
  if (!services.files.isDirectory(path::appendingComponent("/Users", *name))) return std::nullopt;
  return name;
}

// Trailing slashes dropped, so that each step below names one folder.
std::string plainFolderPath(std::string_view folder) {
  return path::appendingComponent(folder, "");
}

}  // namespace

OfficeConsoleUser::OfficeConsoleUser(const platform::Services& services)
    : services_(services), name_(usableName(services)) {}

std::optional<std::string> OfficeConsoleUser::userPath(std::string_view userPathTemplate) const {
  if (!name_) {
    services_.systemLog.writeFormat("Unable to determine the console user, not using [%@]",
                                    userPathTemplate);
    return std::nullopt;
  }
  return platform::replacingOccurrences(userPathTemplate, kCurrentUserNamePlaceholder, *name_);
}

platform::Status OfficeConsoleUser::applyUserAttributes(std::string_view path) const {
  QUIL_ASSIGN_OR_RETURN(item, services_.files.attributes(path));
  if (item.type == platform::files::FileType::SymbolicLink) {
    return platform::Error(
        platform::ErrorCode::Refused, "set attributes", std::string(path),
        platform::format("“%@” is a symbolic link; its attributes are left alone.",
                         path::lastComponent(path)));
  }
  QUIL_RETURN_IF_ERROR(services_.files.setOwner(path, *name_, kStaffGroup));
  return services_.files.setPermissions(path, kOfficeFolderMode);
}

platform::Status OfficeConsoleUser::createFoldersWithUserAttributes(std::string_view folder) const {
  std::vector<std::string> missing;
  for (std::string step = plainFolderPath(folder);
       step != "/" && !step.empty() && !services_.files.isDirectory(step);
       step = path::deletingLastComponent(step)) {
    missing.push_back(step);
  }
  for (auto step = missing.rbegin(); step != missing.rend(); ++step) {
    QUIL_RETURN_IF_ERROR(services_.files.createDirectories(*step, kOfficeFolderMode));
    QUIL_RETURN_IF_ERROR(applyUserAttributes(*step));
  }
  return platform::Status::success();
}

platform::Status CreateFoldersWithFolderPermissions(platform::FileSystem& files,
                                                    std::string_view folder) {
  return files.createDirectories(plainFolderPath(folder), kOfficeFolderMode);
}
