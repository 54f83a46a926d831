// The hosted implementation of each service, for HostedPlatform to wire.
#pragma once

#include <functional>
#include <memory>

#include "platform/services.h"

namespace platform::hosted {

// A declaration is enough, since the factories take the root only by reference.
class MachineRoot;

std::unique_ptr<UserDatabase> makeHostedUserDatabase(const MachineRoot& root);
std::unique_ptr<FileSystem> makeHostedFileSystem(const MachineRoot& root, UserDatabase& users);
std::unique_ptr<Processes> makeHostedProcesses(const MachineRoot& root);
std::unique_ptr<SystemLog> makeHostedSystemLog(const MachineRoot& root, const Clock& clock);
std::unique_ptr<DynamicStore> makeHostedDynamicStore(FileSystem& files);
std::unique_ptr<CodeSigning> makeHostedCodeSigning(const MachineRoot& root, FileSystem& files);
std::unique_ptr<MessagePorts> makeHostedMessagePorts(const MachineRoot& root, FileSystem& files);
std::unique_ptr<NotificationCenter> makeHostedNotificationCenter(const MachineRoot& root,
                                                                 FileSystem& files);
std::unique_ptr<Workspace> makeHostedWorkspace(const MachineRoot& root, FileSystem& files);
std::unique_ptr<SystemVersion> makeHostedSystemVersion(FileSystem& files);
std::unique_ptr<DynamicLibraries> makeHostedDynamicLibraries(const MachineRoot& root);
// `afterHelperOpened`, for tests, runs once a helper to bless is open and
// before a byte of it is read.
std::unique_ptr<ServiceManagement> makeHostedServiceManagement(
    const MachineRoot& root, FileSystem& files, CodeSigning& codeSigning, Processes& processes,
    std::function<void()> afterHelperOpened = {});
std::unique_ptr<LaunchServices> makeHostedLaunchServices(FileSystem& files);
// Decides by the machine's rules and users, keeps the records of the
// authorizations it grants, and tells their expiry by `clock`.
std::unique_ptr<Authorization> makeHostedAuthorization(const MachineRoot& root, FileSystem& files,
                                                       UserDatabase& users, const Clock& clock);

}  // namespace platform::hosted
