// Lays out and fills a simulated Mac: a host folder that stands for "/".
// The command-line verbs of quil-machine and the tests' TestMachine are thin
// layers over this class.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/plist.h"
#include "platform/result.h"
#include "simulator/machine/user_database.h"

namespace simulator {

struct UserSpec {
  std::string name;
  std::optional<std::uint32_t> uid;  // none: the next free id from 501
};

struct InitOptions {
  // Empty: one user "alice", uid 501.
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
};

// What tells the editor's copies from the viewer's; where they are installed.
struct ProductTraits;

inline constexpr std::string_view kEditorAppName = "Korvath Quillar Pro.app";
inline constexpr std::string_view kViewerAppName = "Korvath Perusa.app";
inline constexpr std::string_view kCleanerToolAppName = "QuilCleanerTool.app";

// The host folder of the tool's bundle as the build lays it out.
std::string builtCleanerToolBundle();

class MachineBuilder {
 public:
  explicit MachineBuilder(std::string hostRoot);

  const std::string& hostRoot() const { return root_; }
  std::string host(std::string_view macPath) const;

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
  // support folder and the track's key in the product's preferences.
  // Answers the application's macOS path.
  platform::Result<std::string> installQuillar(const ProductCopySpec& copy);
  platform::Result<std::string> installPerusa(const ProductCopySpec& copy);
  // "<folder>/QuilCleanerTool.app": a copy of the bundle the build lays out
  // (builtCleanerToolBundle()); answers the bundle's macOS path.
  platform::Result<std::string> installCleanerTool(std::string_view folder = "/Applications");

  // The dynamic store's console user record; the store folder is created
  // when missing.
  platform::Status setConsoleUser(std::string_view userName);
  platform::Status clearConsoleUser();
  // Without its folder the dynamic store cannot be reached at all.
  platform::Status removeDynamicStore();

  std::vector<MachineUser> users() const;
  std::optional<MachineUser> user(std::string_view name) const;

 private:
  platform::Status layFolders(const std::vector<MachineUser>& people);
  platform::Status layUserDatabase(const std::vector<MachineUser>& people);
  platform::Status layHome(const MachineUser& person);
  platform::Status laySystemFiles(const InitOptions& options);
  platform::Status installStandInTools();
  platform::Status trustAnchors(bool trustTestSigning);
  platform::Result<std::string> installProductCopy(const ProductTraits& product,
                                                   const ProductCopySpec& copy);
  platform::Status installLayout(std::string_view listName,
                                 const std::optional<std::string>& track,
                                 const std::string& holdingFolder, bool relativeEntriesAllowed);
  platform::Status registerWithLaunchServices(const std::string& appPath);
  platform::Status makeUserFolders(const MachineUser& person, std::string_view inHome);

  std::string root_;
};

}  // namespace simulator
