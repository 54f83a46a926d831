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

  std::string root_;
};

}  // namespace simulator
