#include "platform/hosted/hosted_platform.h"

#include "platform/hosted/hosted_services.h"
#include "platform/hosted/journal_storage_hosted.h"
#include "platform/hosted/machine_root.h"
#include "platform/posix/system_clock.h"

namespace platform::hosted {

// In the order they depend on each other.
struct HostedPlatform::Parts {
  explicit Parts(const MachineRoot& root)
      : clock(posix::makeSystemClock()),
        users(makeHostedUserDatabase(root)),
        files(makeHostedFileSystem(root, *users)),
        processes(makeHostedProcesses(root)),
        systemLog(makeHostedSystemLog(root, *clock)),
        dynamicStore(makeHostedDynamicStore(*files)),
        codeSigning(makeHostedCodeSigning(root, *files)),
        messagePorts(makeHostedMessagePorts(root, *files)),
        notifications(makeHostedNotificationCenter(root, *files)),
        workspace(makeHostedWorkspace(root, *files)),
        systemVersion(makeHostedSystemVersion(*files)),
        dynamicLibraries(makeHostedDynamicLibraries(root)),
        serviceManagement(makeHostedServiceManagement(root, *files, *codeSigning, *processes)),
        launchServices(makeHostedLaunchServices(*files)),
        authorization(makeHostedAuthorization(root, *files, *users, *clock)),
        journalStorage(makeHostedJournalStorage(root)) {}

  std::unique_ptr<Clock> clock;
  std::unique_ptr<UserDatabase> users;
  std::unique_ptr<FileSystem> files;
  std::unique_ptr<Processes> processes;
  std::unique_ptr<SystemLog> systemLog;
  std::unique_ptr<DynamicStore> dynamicStore;
  std::unique_ptr<CodeSigning> codeSigning;
  std::unique_ptr<MessagePorts> messagePorts;
  std::unique_ptr<NotificationCenter> notifications;
  std::unique_ptr<Workspace> workspace;
  std::unique_ptr<SystemVersion> systemVersion;
  std::unique_ptr<DynamicLibraries> dynamicLibraries;
  std::unique_ptr<ServiceManagement> serviceManagement;
  std::unique_ptr<LaunchServices> launchServices;
  std::unique_ptr<Authorization> authorization;
  std::unique_ptr<JournalStorage> journalStorage;
};

// The body of services_ reads parts_, not the moved-from parameter, which is null by then. This
// relies on the class declaring root_, parts_ and services_ in that order, which also destroys the
// parts before the root they refer to.
HostedPlatform::HostedPlatform(std::unique_ptr<MachineRoot> root, std::unique_ptr<Parts> parts,
                               RunLoop& loop)
    : root_(std::move(root)),
      parts_(std::move(parts)),
      services_{*parts_->files,
                *parts_->processes,
                *parts_->systemLog,
                *parts_->clock,
                loop,
                *parts_->users,
                *parts_->dynamicStore,
                *parts_->codeSigning,
                *parts_->messagePorts,
                *parts_->notifications,
                *parts_->workspace,
                *parts_->systemVersion,
                *parts_->dynamicLibraries,
                *parts_->serviceManagement,
                *parts_->launchServices,
                *parts_->authorization} {}

// Defined here because the unique_ptr members need the complete types of Parts and MachineRoot to
// delete them, and the header only declares those.
HostedPlatform::~HostedPlatform() = default;

JournalStorage& HostedPlatform::journalStorage() const { return *parts_->journalStorage; }

Result<std::unique_ptr<HostedPlatform>> HostedPlatform::open(std::string_view hostRoot,
                                                             RunLoop& loop) {
  auto root = MachineRoot::open(hostRoot);
  if (!root) return root.error();
  // The parts keep their references valid when root is moved below: only the owning pointer moves,
  // and the MachineRoot stays where it is on the heap.
  auto parts = std::make_unique<Parts>(**root);
  // The constructor is private, so make_unique could not call it.
  return std::unique_ptr<HostedPlatform>(
      new HostedPlatform(std::move(root).value(), std::move(parts), loop));
}

Result<std::unique_ptr<HostedPlatform>> HostedPlatform::openFromEnvironment(RunLoop& loop) {
  auto root = MachineRoot::openFromEnvironment();
  if (!root) return root.error();
  auto parts = std::make_unique<Parts>(**root);
  return std::unique_ptr<HostedPlatform>(
      new HostedPlatform(std::move(root).value(), std::move(parts), loop));
}

const MachineRoot* machineRootOf(const Platform& platform) {
  const auto* hosted = dynamic_cast<const HostedPlatform*>(&platform);
  return hosted ? &hosted->root() : nullptr;
}

}  // namespace platform::hosted
