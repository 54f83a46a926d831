// Lays out and fills a simulated Mac: a host folder that stands for "/".
// The command-line verbs of quil-machine and the tests' TestMachine are thin
// layers over this class.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hosted/conventions/authorization_rules.h"
#include "platform/plist.h"
#include "platform/result.h"
#include "simulator/machine/machine_files.h"
#include "simulator/machine/user_database.h"
#include "simulator/products/stand_in_behaviour.h"

namespace simulator {

struct UserSpec {
  std::string name;
  std::optional<std::uint32_t> uid;  // none: the next free id from 501
  // A member of the admin group; a standard user is not.
  bool administrator = true;
};

struct InitOptions {
  // Empty: the administrator "alice", uid 501, and the standard user "sam",
  // uid 502, whom attacks by a local user are tried as.
  std::vector<UserSpec> users;
  // None: the first user, unless `noConsoleUser`.
  std::optional<std::string> consoleUser;
  bool noConsoleUser = false;
  std::string macosVersion = "14.5";
  // The production anchor is always trusted; the test anchor only on request.
  bool trustTestSigning = false;
};

struct ReceiptSpec {
  std::string identifier;
  std::string volume = "/";
  std::string version = "1.0";
};

// How the track's unified installation was made: its installer configuration.
struct UnifiedInstallSpec {
  bool singleClient = false;
  bool editorMode = false;
};

// An editor copy's own remover tool, in the copy's uninstaller application.
struct RemoverToolSpec {
  // "Contents/MacOS/RemoverTool" of the uninstaller, or its launch-services
  // place.
  enum class Place { MacOS, LaunchServices };
  Place place = Place::MacOS;
  stand_ins::ProgramBehaviour behaviour;
};

struct ProductCopySpec {
  // "TrackName"; must be empty for major version 11, whose track is "11".
  std::string track;
  // "CFBundleVersion" and "CFBundleShortVersionString".
  std::string version;
  // The folder that holds the application (for the editor, the product
  // folder); none: "/Applications/<product folder>" for the editor,
  // "/Applications" for the viewer.
  std::optional<std::string> place;
  // A volume name: the copy goes below "/Volumes/<name>" (made when missing)
  // instead of the start-up volume; system-wide items stay on the latter.
  std::optional<std::string> volume;
  // False: launch services does not know the copy, as after a failed or
  // interrupted registration.
  bool registered = true;
  // A machine user who moved the application into their trash
  // ("/Users/<user>/.Trash"), where it is registered unless `registered` is
  // false; everything else stays where the copy installed it.
  std::optional<std::string> trashedBy;
  // The editor's Office add-in payload of the track (not for version 11).
  bool officeAddIns = true;
  // Editor only: a unified bundle ("QuilSCA"), never of major version 11.
  std::optional<UnifiedInstallSpec> unified;
  // Editor only; none: the copy has no uninstaller application.
  std::optional<RemoverToolSpec> removerTool;
  // Sealed and signed as the maker's, as real copies are; for the tests of
  // copies root cannot trust, not sealed at all or changed once sealed.
  enum class Seal { Makers, None, EditedAfterSealing };
  Seal seal = Seal::Makers;
  // A machine user who owns every item of the bundle, as after they copied
  // it themselves.
  std::optional<std::string> ownedBy;
};

enum class OfficeApplication { Word, PowerPoint, Excel };

struct OfficeApplicationSpec {
  OfficeApplication application;
  // "CFBundleVersion": "14.x" is Office 2011, "15.x" and later Office 2016
  // and later, whose third field is the build.
  std::string version;
  // The folder that holds the application; none: "/Applications/Microsoft
  // Office 2011" for Office 2011, "/Applications" for later ones.
  std::optional<std::string> place;
  bool registered = true;
};

// What tells the editor's copies from the viewer's; where they are installed.
struct ProductTraits;

inline constexpr std::string_view kEditorAppName = "Korvath Quillar Pro.app";
inline constexpr std::string_view kViewerAppName = "Korvath Perusa.app";
inline constexpr std::string_view kCleanerToolAppName = "QuilCleanerTool.app";

// The host folder of the tool's bundle as the build lays it out.
std::string builtCleanerToolBundle();

// Everything it lays inside the root goes through the platform's files
// service on that root, opened on first use (by init, once it has made the
// root folder).
class MachineBuilder {
 public:
  explicit MachineBuilder(std::string hostRoot);
  ~MachineBuilder();

  const std::string& hostRoot() const { return root_; }
  std::string host(std::string_view macPath) const;
  // The machine's files as the builder writes them.
  platform::Result<MachineFiles*> machine() const;

  // Lays the base system into an empty or missing folder.
  platform::Status init(const InitOptions& options);

  // "<volume>/private/var/db/receipts/<id>.plist" and an empty "<id>.bom".
  platform::Status addReceipt(const ReceiptSpec& receipt);
  // "/Volumes/<name>"; answers its macOS path.
  platform::Result<std::string> addVolume(std::string_view name);
  // Sets `key` in "~<user>/Library/Preferences/<domain>.plist", owned by the
  // user. `format` none: the file's own format, XML for a new file.
  platform::Status setUserPreference(std::string_view userName, std::string_view domain,
                                     std::string_view key, const platform::plist::Value& value,
                                     std::optional<platform::plist::Format> format = {});
  // An installed copy of the editor or the viewer: the application bundle,
  // every item of the product's file list, the receipts, and for each user a
  // support folder and the track's key in the product's preferences. An
  // editor copy also brings the product installer's logs, the application
  // manager (with the copy's reference to it), the updater, the editor's
  // remover service and, when asked for, its own remover tool.
  // Answers the application's macOS path.
  platform::Result<std::string> installQuillar(const ProductCopySpec& copy);
  platform::Result<std::string> installPerusa(const ProductCopySpec& copy);
  // "<folder>/QuilCleanerTool.app": a copy of the bundle the build lays out
  // (builtCleanerToolBundle()); answers the bundle's macOS path.
  platform::Result<std::string> installCleanerTool(std::string_view folder = "/Applications");
  // Seals a bundle of the machine again, as its program is signed (with the
  // build's or the tests' key): for a bundle whose files were replaced.
  platform::Status sealBundle(std::string_view macBundlePath);
  // Seals a bundle of the machine as the maker signs its products, under the
  // identifier its Info.plist names: for a product's bundle, which holds no
  // program signed as the maker's.
  platform::Status sealAsMakers(std::string_view macBundlePath);
  // An Office application, registered for its document types unless asked
  // otherwise, with the folders Office makes: for Office 2011 its start-up
  // folder beside the application; for later ones the machine's Office
  // start-up folder and, in each home, Office's group container and the
  // application's script folder (for Word also its container), each user's.
  // Folders already there stay as they are. Answers the application's path.
  platform::Result<std::string> installOfficeApplication(const OfficeApplicationSpec& application);
  // What the installer of an editor copy of `track` (installed before)
  // puts into Office: the track's Word, PowerPoint and Excel add-ins in the
  // machine's Office start-up folder of each Office 2016 or later
  // application launch services knows, and the add-ins' script in the
  // console user's script folder of each (theirs, group staff, mode 755;
  // none without a console user or their folder); the Word add-in also in
  // the start-up folder beside Word 2011. What is there is overwritten.
  platform::Status installOfficeAddIns(std::string_view track);

  // What the stand-ins of the updater's uninstaller and of the deployment
  // library do from now on.
  platform::Status setUpdaterUninstallerBehaviour(const stand_ins::ProgramBehaviour& behaviour);
  platform::Status setDeploymentLibraryBehaviour(
      const stand_ins::DeploymentLibraryBehaviour& behaviour);

  // The dynamic store's console user record; the store folder is created
  // when missing.
  platform::Status setConsoleUser(std::string_view userName);
  platform::Status clearConsoleUser();
  // Without its folder the dynamic store cannot be reached at all.
  platform::Status removeDynamicStore();

  // The rule of an authorization right; the other rights keep theirs.
  platform::Status setAuthorizationRule(std::string_view right,
                                        platform::hosted::conventions::AuthorizationRule rule);

  std::vector<MachineUser> users() const;
  std::optional<MachineUser> user(std::string_view name) const;

 private:
  platform::Status layFolders(MachineFiles& machine, const std::vector<MachineUser>& people);
  platform::Status layUserDatabase(MachineFiles& machine, const std::vector<MachineUser>& people,
                                   const std::vector<std::string>& administrators);
  platform::Status layHome(MachineFiles& machine, const MachineUser& person);
  platform::Status laySystemFiles(MachineFiles& machine, const InitOptions& options);
  platform::Status installStandInTools(MachineFiles& machine);
  platform::Status trustAnchors(MachineFiles& machine, bool trustTestSigning);
  platform::Result<std::string> installProductCopy(const ProductTraits& product,
                                                   const ProductCopySpec& copy);
  // What an editor copy installs beside its file list (editor_copies.cpp).
  platform::Status installEditorItems(MachineFiles& machine, const ProductCopySpec& wanted,
                                      const std::string& track, const std::string& volume,
                                      const std::string& appPath);
  // Seals the copy's bundle, changes it after or gives it away, as `wanted` says.
  platform::Status finishBundle(MachineFiles& machine, const ProductCopySpec& wanted,
                                const std::string& appPath);
  platform::Status installLayout(MachineFiles& machine, std::string_view listName,
                                 const std::optional<std::string>& track,
                                 const std::string& holdingFolder, bool relativeEntriesAllowed);
  platform::Status makeUserFolders(MachineFiles& machine, const MachineUser& person,
                                   std::string_view inHome);
  // The browser plug-ins, the Chrome extension files of the extensions the
  // copy's track uses, and on request the print components.
  platform::Status installSharedComponents(MachineFiles& machine, std::string_view track,
                                           bool withPrintComponents,
                                           std::string_view installedWith);
  // "/Users/<user>/.Trash", made when missing.
  platform::Result<std::string> trashFolderOf(MachineFiles& machine, std::string_view userName);
  // The track's folder of add-ins, script, framework and blank add-ins, as
  // the editor's installer leaves it, and the framework's shared place.
  platform::Status layOfficeAddInPayload(MachineFiles& machine, std::string_view track);
  platform::Status setPreferenceOf(MachineFiles& machine, const MachineUser& person,
                                   std::string_view domain, std::string_view key,
                                   const platform::plist::Value& value,
                                   std::optional<platform::plist::Format> format);

  std::string root_;
  mutable std::unique_ptr<MachineFiles> machine_;
};

}  // namespace simulator
