/*
 * Opens a machine root and writes folders, files and property lists into it through the hosted
 * platform services. Each write goes through the one file service built on that root, and an owner
 * is applied as a separate step after the item exists. Results come back as a status, and the
 * first failing step ends the call, leaving earlier steps in place.
 */
#include "simulator/machine/machine_files.h"

#include "platform/hosted/hosted_services.h"
#include "platform/hosted/machine_root.h"

namespace simulator {

namespace hosted = platform::hosted;

platform::Result<std::unique_ptr<MachineFiles>> MachineFiles::open(const std::string& hostRoot) {
  QUIL_ASSIGN_OR_RETURN(root, hosted::MachineRoot::open(hostRoot));
  return std::unique_ptr<MachineFiles>(new MachineFiles(std::move(root)));
}

// Members initialize in the order the header declares them, not the order here: the file service
// is built from the root and the users, and launch services from the files, so reordering the
// declarations would dereference null pointers.
MachineFiles::MachineFiles(std::unique_ptr<hosted::MachineRoot> root)
    : root_(std::move(root)),
      users_(hosted::makeHostedUserDatabase(*root_)),
      files_(hosted::makeHostedFileSystem(*root_, *users_)),
      launchServices_(hosted::makeHostedLaunchServices(*files_)),
      givesOwners_(hosted::makeHostedProcesses(*root_)->currentUserId() == 0) {}

MachineFiles::~MachineFiles() = default;

// Having no owner to give, or not running as user 0, counts as success and leaves the item
// untouched.
platform::Status MachineFiles::giveTo(std::string_view macPath, std::optional<Owner> owner) {
  if (!owner || !givesOwners_) return platform::Status::success();
  return files_->setOwnerIds(macPath, owner->uid, owner->gid);
}

platform::Status MachineFiles::makeFolder(std::string_view macPath, std::uint32_t mode,
                                          std::optional<Owner> owner) {
  QUIL_RETURN_IF_ERROR(files_->createDirectories(macPath, 0755));
  QUIL_RETURN_IF_ERROR(giveTo(macPath, owner));
  // After the owner, whose change would clear set-id bits.
  return files_->setPermissions(macPath, mode);
}

platform::Status MachineFiles::makeMissingFolders(std::string_view macPath) {
  return files_->createDirectories(macPath, 0755);
}

platform::Status MachineFiles::writeFile(std::string_view macPath, std::string_view bytes,
                                         std::uint32_t mode, std::optional<Owner> owner) {
  QUIL_RETURN_IF_ERROR(files_->writeAtomically(macPath, bytes, mode));
  return giveTo(macPath, owner);
}

platform::Status MachineFiles::writePlist(std::string_view macPath,
                                          const platform::plist::Value& value,
                                          platform::plist::Format format, std::uint32_t mode,
                                          std::optional<Owner> owner) {
  // Serializing comes first, so a value that fails to serialize leaves the file at the path as it
  // was.
  QUIL_ASSIGN_OR_RETURN(bytes, platform::plist::serialize(value, format));
  return writeFile(macPath, bytes, mode, owner);
}

}  // namespace simulator
