// KorvathDPL.dylib: the stand-in for the maker's deployment library. It
// removes the simulated application manager once no product copy refers to
// it any more, and answers the statuses a test chose.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/hosted/hosted_services.h"
#include "platform/hosted/machine_root.h"
#include "platform/path.h"
#include "simulator/products/product_layout.h"
#include "simulator/products/stand_in_behaviour.h"

namespace {

namespace stand_ins = simulator::stand_ins;
namespace hosted = platform::hosted;

constexpr std::int32_t kSucceeded = 0;
constexpr std::int32_t kNothingDone = 1;
constexpr std::int32_t kFatal = -6;
constexpr std::int32_t kFailedToDeleteDirectory = -3;

// The machine of the program that loaded the library, opened for one call:
// the one QUIL_SYSROOT names, as for every program on a simulated Mac.
struct Machine {
  std::unique_ptr<hosted::MachineRoot> root;
  std::unique_ptr<platform::UserDatabase> users;
  std::unique_ptr<platform::FileSystem> files;
  std::unique_ptr<platform::Processes> processes;

  static std::unique_ptr<Machine> open() {
    auto root = hosted::MachineRoot::openFromEnvironment();
    // A stand-in acts on simulated Macs only, never on the host it runs on.
    if (!root || (*root)->isRealRoot()) return nullptr;
    auto machine = std::make_unique<Machine>();
    machine->root = std::move(root).value();
    machine->users = hosted::makeHostedUserDatabase(*machine->root);
    machine->files = hosted::makeHostedFileSystem(*machine->root, *machine->users);
    machine->processes = hosted::makeHostedProcesses(*machine->root);
    return machine;
  }

  void record(std::string_view entryPoint) {
    stand_ins::recordRun(
        *files,
        {std::string(entryPoint), {}, processes->currentUserId(), processes->currentProcessId()});
  }
};

int referencesLeft(platform::FileSystem& files) {
  const auto names = files.listDirectory(stand_ins::kApplicationManagerReferencesFolder);
  if (!names) return 0;
  int count = 0;
  for (const std::string& name : *names)
    count += platform::path::extension(name) == stand_ins::kApplicationManagerReferenceExtension;
  return count;
}

}  // namespace

// Writes the number of references still left to `referencesLeftOut`.
extern "C" __attribute__((visibility("default"))) std::int32_t
dpl_uninstallKorvathApplicationManager(std::int32_t* referencesLeftOut) {
  const auto machine = Machine::open();
  if (!machine) return kFatal;
  machine->record(stand_ins::kDeploymentLibraryUninstall);
  const int left = referencesLeft(*machine->files);
  if (referencesLeftOut) *referencesLeftOut = left;

  const auto chosen = stand_ins::deploymentLibraryBehaviour(*machine->files).uninstallStatus;
  const std::int32_t status = chosen.value_or(left > 0 ? kNothingDone : kSucceeded);
  if (status != kSucceeded) return status;
  for (const std::string_view folder :
       {stand_ins::kApplicationManagerFolder, stand_ins::kApplicationManagerSupportFolder}) {
    if (machine->files->existsNoFollow(folder) && !machine->files->removeItem(folder))
      return kFailedToDeleteDirectory;
  }
  return kSucceeded;
}

extern "C" __attribute__((visibility("default"))) std::int32_t dpl_getKAMDeploymentValidationStatus(
    void* /*reserved*/) {
  const auto machine = Machine::open();
  if (!machine) return kFatal;
  machine->record(stand_ins::kDeploymentLibraryValidation);
  return stand_ins::deploymentLibraryBehaviour(*machine->files).validationStatus;
}
