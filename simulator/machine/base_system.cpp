// `init`: the folders, users, records and tools every simulated Mac has.
#include <filesystem>
#include <set>

#include "platform/path.h"
#include "simulator/machine/host_files.h"
#include "simulator/machine/machine_builder.h"

namespace simulator {
namespace {

using platform::ErrorCode;
using platform::Status;
namespace plist = platform::plist;

struct FolderSpec {
  const char* path;
  std::uint32_t mode;
  std::uint32_t gid = kWheelGroupId;
};

constexpr FolderSpec kSystemFolders[] = {
    {"/private/etc", 0755},
    {"/private/tmp", 01777},
    {"/private/var/log", 0755},
    {"/private/var/run/dynamicstore", 0755},
    {"/private/var/run/messageports", 0755},
    {"/private/var/run/notifications", 01777},
    {"/private/var/db/receipts", 0755},
    {"/private/var/db/lsregister", 0755},
    {"/private/var/folders", 0755},
    {"/private/var/root", 0750},
    {"/Applications", 0775, kAdminGroupId},
    {"/Library/Application Support", 0755},
    {"/Library/LaunchDaemons", 0755},
    {"/Library/PrivilegedHelperTools", 0755},
    {"/Library/Preferences", 0755},
    {"/Library/Logs", 0755},
    {"/Library/Internet Plug-Ins", 0755},
    {"/System/Library/CoreServices", 0755},
    {"/Users", 0755},
    {"/Users/Shared", 01777},
    {"/Volumes", 0755},
    {"/usr/bin", 0755},
    {"/usr/sbin", 0755},
};

// As on a Mac: relative, so they hold wherever the root lies.
constexpr std::pair<const char*, const char*> kSystemLinks[] = {
    {"/etc", "private/etc"},
    {"/tmp", "private/tmp"},
    {"/var", "private/var"},
};

constexpr const char* kHomeFolders[] = {
    "Library/Preferences",
    "Library/Application Support",
    "Library/Caches",
    "Library/Logs",
};

// One multi-call program; each copy acts on the name it is started under.
constexpr const char* kStandInTools[] = {
    "/usr/sbin/pkgutil",
    "/usr/bin/defaults",
    "/usr/bin/sudo",
};

Status invalidArgument(std::string message, std::string_view path = {}) {
  return platform::Error(ErrorCode::InvalidArgument, "init", std::string(path), std::move(message));
}

Status checkEmptyOrMissing(const std::string& hostRoot) {
  std::error_code error;
  if (!std::filesystem::exists(hostRoot, error)) return Status::success();
  if (!std::filesystem::is_directory(hostRoot, error))
    return invalidArgument("The machine root is not a folder.", hostRoot);
  if (!std::filesystem::is_empty(hostRoot, error))
    return invalidArgument("The machine root is not empty.", hostRoot);
  return Status::success();
}

Status writePlist(const std::string& hostPath, const plist::Value& value, plist::Format format,
                  std::uint32_t mode = 0644) {
  auto bytes = plist::serialize(value, format);
  if (!bytes) return bytes.error();
  return host::writeFile(hostPath, *bytes, mode);
}

// The people of the machine: default name and ids filled in, duplicates
// refused.
platform::Result<std::vector<MachineUser>> peopleFor(const std::vector<UserSpec>& requested) {
  if (requested.empty()) return std::vector<MachineUser>{personUser("alice", kFirstUserId)};
  std::vector<MachineUser> people;
  // "Shared" has its folder in /Users already.
  std::set<std::string> names{"root", "Shared"};
  std::set<std::uint32_t> ids{0};
  std::uint32_t nextId = kFirstUserId;
  for (const auto& wanted : requested) {
    // The name becomes a passwd field and a folder of /Users.
    if (wanted.name.empty() || wanted.name == "." || wanted.name == ".." ||
        wanted.name.find_first_of(":/\n") != std::string::npos)
      return platform::Error(ErrorCode::InvalidArgument, "init", wanted.name,
                             "A user name must be a folder name without \":\".");
    const std::uint32_t uid = wanted.uid.value_or(nextId);
    if (!names.insert(wanted.name).second || !ids.insert(uid).second)
      return platform::Error(ErrorCode::AlreadyExists, "init", wanted.name,
                             "The user name or id is taken.");
    nextId = std::max(nextId, uid + 1);
    people.push_back(personUser(wanted.name, uid));
  }
  return people;
}

}  // namespace

Status MachineBuilder::init(const InitOptions& options) {
  if (options.consoleUser && options.noConsoleUser)
    return invalidArgument("A console user and no console user were both asked for.");
  auto people = peopleFor(options.users);
  if (!people) return people.error();
  const std::string consoleUser =
      options.consoleUser.value_or(options.noConsoleUser ? "" : people->front().name);
  if (!consoleUser.empty() && consoleUser != "root" && !findUser(*people, consoleUser))
    return invalidArgument("The console user is not one of the machine's users.", consoleUser);
  if (auto status = checkEmptyOrMissing(root_); !status) return status;

  // Also opens up a private folder (mkdtemp's) to the machine's users.
  if (auto status = host::makeFolder(root_, 0755); !status) return status;
  if (auto status = layFolders(*people); !status) return status;
  if (auto status = layUserDatabase(*people); !status) return status;
  for (const auto& person : *people)
    if (auto status = layHome(person); !status) return status;
  if (auto status = laySystemFiles(options); !status) return status;
  if (!consoleUser.empty())
    if (auto status = setConsoleUser(consoleUser); !status) return status;
  if (auto status = installStandInTools(); !status) return status;
  return trustAnchors(options.trustTestSigning);
}

Status MachineBuilder::layFolders(const std::vector<MachineUser>& people) {
  for (const auto& folder : kSystemFolders)
    if (auto status = host::makeFolder(host(folder.path), folder.mode, host::Owner{0, folder.gid});
        !status)
      return status;
  for (const auto& [link, target] : kSystemLinks)
    if (auto status = host::makeSymbolicLink(host(link), target); !status) return status;
  // The per-user temporary folders the system makes at login.
  std::vector<MachineUser> everyone{rootUser()};
  everyone.insert(everyone.end(), people.begin(), people.end());
  for (const auto& user : everyone) {
    const std::string folder = "/private/var/folders/" + std::to_string(user.uid);
    const host::Owner owner{user.uid, user.gid};
    if (auto status = host::makeFolder(host(folder), 0755, owner); !status) return status;
    if (auto status = host::makeFolder(host(folder + "/T"), 0700, owner); !status) return status;
  }
  return Status::success();
}

Status MachineBuilder::layUserDatabase(const std::vector<MachineUser>& people) {
  std::vector<MachineUser> everyone{rootUser()};
  everyone.insert(everyone.end(), people.begin(), people.end());
  if (auto status = host::writeFile(host("/private/etc/passwd"), passwdText(everyone), 0644);
      !status)
    return status;
  return host::writeFile(host("/private/etc/group"), groupText(people), 0644);
}

Status MachineBuilder::layHome(const MachineUser& person) {
  const host::Owner owner{person.uid, person.gid};
  if (auto status = host::makeFolder(host(person.home), 0755, owner); !status) return status;
  if (auto status = host::makeFolder(host(person.home + "/Library"), 0700, owner); !status)
    return status;
  for (const char* folder : kHomeFolders)
    if (auto status = host::makeFolder(
            host(platform::path::appendingComponent(person.home, folder)), 0700, owner);
        !status)
      return status;
  return Status::success();
}

Status MachineBuilder::laySystemFiles(const InitOptions& options) {
  const plist::Value version(plist::Dictionary{
      {"ProductName", "macOS"},
      {"ProductVersion", options.macosVersion},
  });
  if (auto status = writePlist(host("/System/Library/CoreServices/SystemVersion.plist"), version,
                               plist::Format::Xml);
      !status)
    return status;
  if (auto status = writePlist(host("/private/var/db/lsregister/registrations.plist"),
                               plist::Value(plist::Array{}), plist::Format::Xml);
      !status)
    return status;
  // Every process appends here itself, where on a Mac the log daemon would
  // write on its behalf.
  return host::writeFile(host("/private/var/log/system.log"), "", 0666);
}

Status MachineBuilder::installStandInTools() {
  const std::string first = host(kStandInTools[0]);
  if (auto status = host::copyFile(QUIL_MACOS_TOOLS_PATH, first, 0755); !status) return status;
  for (std::size_t i = 1; i < std::size(kStandInTools); ++i)
    if (auto status = host::makeHardLink(first, host(kStandInTools[i])); !status) return status;
  return Status::success();
}

}  // namespace simulator
