#include "simulator/machine/machine_builder.h"

#include "simulator/machine/host_files.h"

namespace simulator {
namespace {

using platform::ErrorCode;
using platform::Status;
namespace plist = platform::plist;

constexpr const char* kDynamicStoreFolder = "/private/var/run/dynamicstore";
constexpr const char* kConsoleUserRecord = "/private/var/run/dynamicstore/ConsoleUser.plist";

}  // namespace

MachineBuilder::MachineBuilder(std::string hostRoot) : root_(std::move(hostRoot)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::string MachineBuilder::host(std::string_view macPath) const {
  return root_ + std::string(macPath);
}

std::vector<MachineUser> MachineBuilder::users() const {
  auto text = host::readFile(host("/private/etc/passwd"));
  return text ? parsePasswd(*text) : std::vector<MachineUser>{};
}

std::optional<MachineUser> MachineBuilder::user(std::string_view name) const {
  return findUser(users(), name);
}

platform::Result<std::string> MachineBuilder::addVolume(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
    return platform::Error(ErrorCode::InvalidArgument, "volume", std::string(name),
                           "A volume name must be one path component.");
  const std::string path = "/Volumes/" + std::string(name);
  if (auto status = host::makeFolder(host(path), 0755); !status) return status.error();
  return path;
}

Status MachineBuilder::setConsoleUser(std::string_view userName) {
  const auto record = user(userName);
  if (!record)
    return platform::Error(ErrorCode::NotFound, "console-user", std::string(userName),
                           "No such user on this machine.");
  if (auto status = host::makeFolder(host(kDynamicStoreFolder), 0755); !status) return status;
  const plist::Value entry(plist::Dictionary{
      {"Name", record->name},
      {"UID", static_cast<std::int64_t>(record->uid)},
      {"GID", static_cast<std::int64_t>(record->gid)},
  });
  auto bytes = plist::serialize(entry, plist::Format::Xml);
  if (!bytes) return bytes.error();
  return host::writeFile(host(kConsoleUserRecord), *bytes, 0644);
}

Status MachineBuilder::clearConsoleUser() { return host::removeItem(host(kConsoleUserRecord)); }

Status MachineBuilder::removeDynamicStore() { return host::removeItem(host(kDynamicStoreFolder)); }

}  // namespace simulator
