// `init`: the folders, users, records and tools every simulated Mac has.
#include <filesystem>
#include <set>

#include "platform/hosted/conventions/launch_services_database.h"
#include "platform/hosted/conventions/paths.h"
#include "platform/path.h"
#include "platform/system_folders.h"
#include "simulator/machine/host_files.h"
#include "simulator/machine/machine_builder.h"

namespace simulator {
namespace {

using platform::ErrorCode;
using platform::Status;
namespace conventions = platform::hosted::conventions;
namespace plist = platform::plist;

// The group defaults to wheel, so an entry names one only where it differs, as /Applications does.
// The owner is not kept here: layFolders gives each folder to root.
struct FolderSpec {
  std::string path;
  std::uint32_t mode;
  std::uint32_t gid = kWheelGroupId;
};

// layFolders makes these in list order, /Users before /Users/Shared for instance. A mode of 01777
// lets everybody create entries, while the sticky bit keeps users from removing one another's.
std::vector<FolderSpec> systemFolders() {
  return {
      {"/private/etc", 0755},
      {"/private/tmp", 01777},
      {platform::path::deletingLastComponent(conventions::kSystemLogPath), 0755},
      {std::string(conventions::kDynamicStoreFolder), 0755},
      {std::string(conventions::kMessagePortsFolder), 0755},
      {std::string(conventions::kNotificationsFolder), 01777},
      {conventions::receiptsFolder("/"), 0755},
      {std::string(conventions::kLaunchServicesFolder), 0755},
      {std::string(conventions::kTemporaryFoldersRoot), 0755},
      {"/private/var/root", 0750},
      {"/Applications", 0775, kAdminGroupId},
      {std::string(platform::kLocalApplicationSupportFolder), 0755},
      {std::string(platform::kLaunchDaemonsFolder), 0755},
      {std::string(platform::kPrivilegedHelperToolsFolder), 0755},
      {"/Library/Preferences", 0755},
      {"/Library/Logs", 0755},
      {"/Library/Internet Plug-Ins", 0755},
      {platform::path::deletingLastComponent(conventions::kSystemVersionPath), 0755},
      {"/Users", 0755},
      {"/Users/Shared", 01777},
      {"/Volumes", 0755},
      {"/usr/bin", 0755},
      {"/usr/sbin", 0755},
      {"/usr/libexec", 0755},
      {std::string(conventions::kAuthorizationsFolder), 0700},
  };
}

// As on a Mac: relative, so they hold wherever the root lies.
constexpr std::pair<const char*, const char*> kSystemLinks[] = {
    {"/etc", "private/etc"},
    {"/tmp", "private/tmp"},
    {"/var", "private/var"},
};

// Relative to a person's home. All lie below Library, which layHome makes in a step of its own
// before it goes through this list.
constexpr const char* kHomeFolders[] = {
    "Library/Preferences",
    "Library/Application Support",
    "Library/Caches",
    "Library/Logs",
};

// One multi-call program; each copy acts on the name it is started under.
constexpr std::string_view kStandInTools[] = {
    "/usr/sbin/pkgutil",
    "/usr/bin/defaults",
    "/usr/bin/sudo",
    "/usr/bin/su",
    "/usr/bin/killall",
    "/usr/sbin/chown",
    "/usr/bin/open",
    conventions::kLsregisterPath,
};

Status invalidArgument(std::string message, std::string_view path = {}) {
  return platform::Error(ErrorCode::InvalidArgument, "init", std::string(path), std::move(message));
}

// A missing root passes, since init makes the folder itself. The overloads taking an error_code do
// not throw: is_empty answers false when the folder cannot be read, so such a root is refused as
// not empty.
Status checkEmptyOrMissing(const std::string& hostRoot) {
  std::error_code error;
  if (!std::filesystem::exists(hostRoot, error)) return Status::success();
  if (!std::filesystem::is_directory(hostRoot, error))
    return invalidArgument("The machine root is not a folder.", hostRoot);
  if (!std::filesystem::is_empty(hostRoot, error))
    return invalidArgument("The machine root is not empty.", hostRoot);
  return Status::success();
}

// The people of the machine: default name and ids filled in, duplicates
// refused.
platform::Result<std::vector<MachineUser>> peopleFor(const std::vector<UserSpec>& requested) {
  std::vector<MachineUser> people;
  // "Shared" has its folder in /Users already.
  std::set<std::string> names{"root", "Shared"};
  // Root is not among the requested people, yet its name and id 0 are taken: withRoot adds it
  // later.
  std::set<std::uint32_t> ids{0};
  std::uint32_t nextId = kFirstUserId;
  for (const auto& wanted : requested) {
    // The name becomes a passwd field and a folder of /Users.
    if (wanted.name.empty() || wanted.name == "." || wanted.name == ".." ||
        wanted.name.find_first_of(":/\n") != std::string::npos)
      return platform::Error(ErrorCode::InvalidArgument, "init", wanted.name,
                             "A user name must be a folder name without \":\".");
    // Ids left open continue after the highest one so far. If the first person asks for
    // kFirstUserId + 9 and the second for none, the second gets kFirstUserId + 10; an explicit id
    // below nextId leaves the count alone.
    const std::uint32_t uid = wanted.uid.value_or(nextId);
    // An explicit id can also clash with one handed out to an earlier person, so automatic and
    // explicit ids go through the same set. The sets may be half updated on failure, which does
    // not matter because the function returns at once.
    if (!names.insert(wanted.name).second || !ids.insert(uid).second)
      return platform::Error(ErrorCode::AlreadyExists, "init", wanted.name,
                             "The user name or id is taken.");
    // For the largest 32-bit id the sum wraps to 0, and max then keeps nextId as it was.
    nextId = std::max(nextId, uid + 1);
    people.push_back(personUser(wanted.name, uid));
  }
  return people;
}

// Root comes first. The list of people itself stays without root, so layHome is not run for it;
// its home /private/var/root is one of the systemFolders.
std::vector<MachineUser> withRoot(const std::vector<MachineUser>& people) {
  std::vector<MachineUser> everyone{rootUser()};
  everyone.insert(everyone.end(), people.begin(), people.end());
  return everyone;
}

// The result is never empty, which init relies on when it takes the first person as the console
// user. Without requested users the machine gets alice, an administrator, and sam, who is not one.
std::vector<UserSpec> usersFor(const InitOptions& options) {
  if (!options.users.empty()) return options.users;
  return {{"alice", kFirstUserId, true}, {"sam", kFirstUserId + 1, false}};
}

std::vector<std::string> administratorsOf(const std::vector<UserSpec>& users) {
  std::vector<std::string> names;
  for (const UserSpec& user : users)
    if (user.administrator) names.push_back(user.name);
  return names;
}

}  // namespace

// Every check of the request and of the root comes before makeRootFolder, so a refused call leaves
// the disk as it was. A failure after that leaves what was laid so far, and another init on the
// same root is then refused if anything lies in it. The folders come first because the later steps
// put their files into them.
Status MachineBuilder::init(const InitOptions& options) {
  if (options.consoleUser && options.noConsoleUser)
    return invalidArgument("A console user and no console user were both asked for.");
  const std::vector<UserSpec> users = usersFor(options);
  auto people = peopleFor(users);
  if (!people) return people.error();
  // An empty name stands for nobody at the console. A requested name wins, noConsoleUser gives the
  // empty one, and otherwise it is the first person: alice when no users were requested.
  const std::string consoleUser =
      options.consoleUser.value_or(options.noConsoleUser ? "" : people->front().name);
  // Root has to be allowed by name, because people does not contain it.
  if (!consoleUser.empty() && consoleUser != "root" && !findUser(*people, consoleUser))
    return invalidArgument("The console user is not one of the machine's users.", consoleUser);
  QUIL_RETURN_IF_ERROR(checkEmptyOrMissing(root_));

  // Also opens up a private folder (mkdtemp's) to the machine's users.
  QUIL_RETURN_IF_ERROR(host::makeRootFolder(root_));
  QUIL_ASSIGN_OR_RETURN(machine, this->machine());
  QUIL_RETURN_IF_ERROR(layFolders(*machine, *people));
  QUIL_RETURN_IF_ERROR(layUserDatabase(*machine, *people, administratorsOf(users)));
  for (const auto& person : *people) QUIL_RETURN_IF_ERROR(layHome(*machine, person));
  QUIL_RETURN_IF_ERROR(laySystemFiles(*machine, options));
  if (!consoleUser.empty()) QUIL_RETURN_IF_ERROR(setConsoleUser(consoleUser));
  QUIL_RETURN_IF_ERROR(installStandInTools(*machine));
  return trustAnchors(*machine, options.trustTestSigning);
}

Status MachineBuilder::layFolders(MachineFiles& machine, const std::vector<MachineUser>& people) {
  for (const auto& folder : systemFolders())
    QUIL_RETURN_IF_ERROR(machine.makeFolder(folder.path, folder.mode, Owner{0, folder.gid}));
  for (const auto& [link, target] : kSystemLinks)
    QUIL_RETURN_IF_ERROR(host::makeSymbolicLink(host(link), target));
  // The per-user temporary folders the system makes at login.
  for (const auto& user : withRoot(people)) {
    const std::string temporary = conventions::temporaryFolderOf(user.uid);
    const Owner owner{user.uid, user.gid};
    // The parent is made in its own step so that it belongs to the user too. Others may pass
    // through it with 0755, but the temporary folder inside is the user's alone with 0700.
    QUIL_RETURN_IF_ERROR(
        machine.makeFolder(platform::path::deletingLastComponent(temporary), 0755, owner));
    QUIL_RETURN_IF_ERROR(machine.makeFolder(temporary, 0700, owner));
  }
  return Status::success();
}

// The passwd file lists root with the people, whereas machineGroups is given the people only, and
// the administrators by name.
Status MachineBuilder::layUserDatabase(MachineFiles& machine,
                                       const std::vector<MachineUser>& people,
                                       const std::vector<std::string>& administrators) {
  QUIL_RETURN_IF_ERROR(
      machine.writeFile(conventions::kPasswdPath, conventions::passwdText(withRoot(people)), 0644));
  return machine.writeFile(conventions::kGroupPath,
                           conventions::groupText(machineGroups(people, administrators)), 0644);
}

// The home can be listed by everybody, but Library and what lies below it only by its owner.
// Library is made explicitly so that its mode and owner are set here and do not depend on how a
// missing parent would be made.
Status MachineBuilder::layHome(MachineFiles& machine, const MachineUser& person) {
  const Owner owner{person.uid, person.gid};
  QUIL_RETURN_IF_ERROR(machine.makeFolder(person.home, 0755, owner));
  QUIL_RETURN_IF_ERROR(machine.makeFolder(person.home + "/Library", 0700, owner));
  for (const char* folder : kHomeFolders)
    QUIL_RETURN_IF_ERROR(
        machine.makeFolder(platform::path::appendingComponent(person.home, folder), 0700, owner));
  return Status::success();
}

Status MachineBuilder::laySystemFiles(MachineFiles& machine, const InitOptions& options) {
  const plist::Value version(plist::Dictionary{
      {"ProductName", "macOS"},
      {"ProductVersion", options.macosVersion},
  });
  QUIL_RETURN_IF_ERROR(
      machine.writePlist(conventions::kSystemVersionPath, version, plist::Format::Xml));
  // The machine starts with no registered applications.
  QUIL_RETURN_IF_ERROR(conventions::writeRegistrations(machine.files(), {}));
  // Root's and readable by the administrators: nobody else writes lines in
  // it. (On a Mac a log daemon writes for every process; here a process
  // that is neither root nor its owner loses its lines.)
  return machine.writeFile(conventions::kSystemLogPath, "", 0640, Owner{0, kAdminGroupId});
}

// The program is written once, under the first name, and the other names are hard links to that
// file. They share its contents, owner and mode, so a change made in place through one name shows
// under all of them.
Status MachineBuilder::installStandInTools(MachineFiles& machine) {
  QUIL_ASSIGN_OR_RETURN(program, host::readFile(QUIL_MACOS_TOOLS_PATH));
  const std::string_view first = kStandInTools[0];
  QUIL_RETURN_IF_ERROR(machine.writeFile(first, program, 0755));
  for (std::size_t i = 1; i < std::size(kStandInTools); ++i) {
    // A tool may lie outside the folders that layFolders made, and a hard link needs its folder to
    // exist.
    QUIL_RETURN_IF_ERROR(
        machine.makeMissingFolders(platform::path::deletingLastComponent(kStandInTools[i])));
    QUIL_RETURN_IF_ERROR(host::makeHardLink(host(first), host(kStandInTools[i])));
  }
  // Root's and set-user-ID, so that a user's process can have a right
  // granted; a machine laid out without root's rights grants its own user
  // everything anyway.
  QUIL_ASSIGN_OR_RETURN(authorizationHost, host::readFile(QUIL_AUTHORIZATION_HOST_PATH));
  QUIL_RETURN_IF_ERROR(
      machine.writeFile(conventions::kAuthorizationHostPath, authorizationHost, 0755));
  // Set-user-ID runs a program with the rights of the file's owner, so the bit is set only where
  // the machine gives files their owners. Elsewhere the mode stays 0755.
  if (!machine.givesOwners()) return Status::success();
  return machine.files().setPermissions(conventions::kAuthorizationHostPath, 04755);
}

}  // namespace simulator
