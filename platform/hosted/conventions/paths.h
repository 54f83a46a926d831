// Where the simulated Mac keeps what the hosted services read and the
// machine builder writes: the one spelling of each path. The formats of the
// files are in the other headers of this folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system_version.h"

namespace platform::hosted::conventions {

// Users and groups: "name:x:uid:gid:gecos:home:shell", "name:x:gid:members".
inline constexpr std::string_view kPasswdPath = "/private/etc/passwd";
inline constexpr std::string_view kGroupPath = "/private/etc/group";
// The rules of the authorization rights.
inline constexpr std::string_view kAuthorizationRulesPath = "/private/etc/authorization";
// The authorizations granted and not yet destroyed, one record a file
// (authorization_records.h), in a folder only root reads; and the program
// that grants them to a process that is not root (set-user-ID root).
inline constexpr std::string_view kAuthorizationsFolder = "/private/var/db/authorizations";
inline constexpr std::string_view kAuthorizationHostPath = "/usr/libexec/authorizationhost";

// Without this folder the dynamic store cannot be reached; its key files
// hold the store's records.
inline constexpr std::string_view kDynamicStoreFolder = "/private/var/run/dynamicstore";
std::string consoleUserKeyPath();

inline constexpr std::string_view kSystemVersionPath = platform::kSystemVersionPlistPath;
inline constexpr std::string_view kSystemLogPath = "/private/var/log/system.log";

// The launch services database: the folder that holds it, and the file.
inline constexpr std::string_view kLaunchServicesFolder = "/private/var/db/lsregister";
std::string launchServicesRegistrationsPath();
inline constexpr std::string_view kLsregisterPath =
    "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/"
    "Support/lsregister";

// "<volume>/private/var/db/receipts"; `volume` is "/" or a mounted volume.
std::string receiptsFolder(std::string_view volume);

// The per-user temporary folders: "<root>/<uid>/T".
inline constexpr std::string_view kTemporaryFoldersRoot = "/private/var/folders";
std::string temporaryFolderOf(std::uint32_t uid);

inline constexpr std::string_view kMessagePortsFolder = "/private/var/run/messageports";
inline constexpr std::string_view kNotificationsFolder = "/private/var/run/notifications";
inline constexpr std::string_view kCodeSigningAnchorsFolder =
    "/System/Library/Security/CodeSigningAnchors";

}  // namespace platform::hosted::conventions
