// The machine root that the builder writes, opened once, and the platform's
// services it writes through: files, and launch services for registering
// bundles. What those cannot do (links, reading host files) is in
// host_files.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/launch_services.h"
#include "platform/plist.h"
#include "platform/result.h"

namespace platform {
class UserDatabase;
namespace hosted {
class MachineRoot;
}
}  // namespace platform

namespace simulator {

struct Owner {
  std::uint32_t uid;
  std::uint32_t gid;
};

class MachineFiles {
 public:
  // `hostRoot` is an existing folder.
  static platform::Result<std::unique_ptr<MachineFiles>> open(const std::string& hostRoot);
  ~MachineFiles();
  MachineFiles(const MachineFiles&) = delete;
  MachineFiles& operator=(const MachineFiles&) = delete;

  platform::FileSystem& files() { return *files_; }
  platform::LaunchServices& launchServices() { return *launchServices_; }
  // For what the files service would do one item at a time (bulk_entries.h).
  const platform::hosted::MachineRoot& root() const { return *root_; }
  bool givesOwners() const { return givesOwners_; }

  // Owners are given only when this process runs as root; otherwise every
  // item stays with the running user.

  // Creates the folder and its missing parents (0755), then gives the folder
  // itself `mode` and `owner`, whether it was there or not.
  platform::Status makeFolder(std::string_view macPath, std::uint32_t mode,
                              std::optional<Owner> owner = {});
  // Creates what is missing of the path (0755); folders already there stay
  // as they are.
  platform::Status makeMissingFolders(std::string_view macPath);
  // A fresh file, renamed into place; its folder must be there.
  platform::Status writeFile(std::string_view macPath, std::string_view bytes, std::uint32_t mode,
                             std::optional<Owner> owner = {});
  platform::Status writePlist(std::string_view macPath, const platform::plist::Value& value,
                              platform::plist::Format format, std::uint32_t mode = 0644,
                              std::optional<Owner> owner = {});

 private:
  explicit MachineFiles(std::unique_ptr<platform::hosted::MachineRoot> root);

  platform::Status giveTo(std::string_view macPath, std::optional<Owner> owner);

  std::unique_ptr<platform::hosted::MachineRoot> root_;
  std::unique_ptr<platform::UserDatabase> users_;
  std::unique_ptr<platform::FileSystem> files_;
  std::unique_ptr<platform::LaunchServices> launchServices_;
  bool givesOwners_;
};

}  // namespace simulator
