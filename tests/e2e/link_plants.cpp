#include "tests/e2e/link_plants.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "platform/path.h"

namespace quiltest {
namespace {

namespace fs = std::filesystem;
namespace path = platform::path;

constexpr const char* kRootsOwnFile = "/private/var/db/roots-own/secret";

[[noreturn]] void fail(const std::string& what, const std::string& where) {
  throw std::runtime_error("plant: " + what + " " + where + ": " + std::strerror(errno));
}

// "../" enough times to go from the folder of `macPath` up to the machine's
// root, so that the kernel and the machine read the link alike.
std::string upToTheRoot(const std::string& macPath) {
  std::string up;
  for (auto n = std::count(macPath.begin(), macPath.end(), '/'); n > 1; --n) up += "../";
  return up;
}

void giveTo(const TestMachine& machine, const std::string& macPath,
            const simulator::MachineUser& user) {
  if (::lchown(machine.host(macPath).c_str(), user.uid, user.gid) != 0) fail("lchown", macPath);
}

// Makes the folders missing on the way to `macPath`, the user's.
void makeFoldersTo(const TestMachine& machine, const std::string& macPath,
                   const simulator::MachineUser& user) {
  const std::string folder = path::deletingLastComponent(macPath);
  if (machine.exists(folder)) return;
  makeFoldersTo(machine, folder, user);
  if (::mkdir(machine.host(folder).c_str(), 0755) != 0) fail("mkdir", folder);
  giveTo(machine, folder, user);
}

// Root's folder with an item for each path the run looks for: a folder
// where more lies below it or its name has no extension, else a file.
std::string layLookalikes(TestMachine& machine, const Plant& plant) {
  const std::string folder = std::string(kRootsOwnFolder) + "/lookalikes";
  std::set<std::string> folders = {""};
  for (const std::string& sought : plant.soughtBelow) {
    if (path::extension(sought).empty()) folders.insert(sought);
    for (auto slash = sought.find('/'); slash != std::string::npos;
         slash = sought.find('/', slash + 1))
      folders.insert(sought.substr(0, slash));
  }
  for (const std::string& inside : folders) {
    const std::string item = inside.empty() ? folder : folder + "/" + inside;
    machine.makeFolder(item, 0700);
    machine.writeFile(item + "/kept", kRootOnlyText);
  }
  for (const std::string& sought : plant.soughtBelow)
    if (!folders.contains(sought)) machine.writeFile(folder + "/" + sought, kRootOnlyText);
  return folder;
}

// Root's own file for a plant at `macPath`: a root-only copy of the file
// there, so that a writer following the plant finds what it looks for in
// it; else the root-only file.
std::string rootsFileFor(TestMachine& machine, const std::string& macPath) {
  struct stat status;
  if (::lstat(machine.host(macPath).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
    return kRootsOwnFile;
  const std::string copy = std::string(kRootsOwnFolder) + "/" + path::lastComponent(macPath);
  machine.writeFile(copy, machine.readFile(macPath));
  if (::chmod(machine.host(copy).c_str(), 0600) != 0) fail("chmod", copy);
  return copy;
}

}  // namespace

std::string_view nameOf(PlantKind kind) {
  switch (kind) {
    case PlantKind::LinkToRootsOwn:
      return "link to root's own";
    case PlantKind::LinkOutOfTheRoot:
      return "link out of the root";
    case PlantKind::DanglingLink:
      return "dangling link";
    case PlantKind::HardLinkToRootsFile:
      return "hard link to root's file";
  }
  return "?";
}

void LayRootsOwnItems(TestMachine& machine) {
  machine.makeFolder(kRootsOwnFolder, 0700);
  machine.writeFile(kRootsOwnFile, kRootOnlyText);
  if (::chmod(machine.host(kRootsOwnFile).c_str(), 0600) != 0) fail("chmod", kRootsOwnFile);
}

void PlantAs(TestMachine& machine, const Plant& plant, const simulator::MachineUser& user) {
  const std::string host = machine.host(plant.macPath);
  const std::string rootsFile = plant.folder ? "" : rootsFileFor(machine, plant.macPath);
  std::error_code error;
  fs::remove_all(host, error);
  if (error) throw std::runtime_error("plant: cannot clear " + plant.macPath);
  makeFoldersTo(machine, plant.macPath, user);

  const std::string up = upToTheRoot(plant.macPath);
  std::string target;
  switch (plant.kind) {
    case PlantKind::LinkToRootsOwn:
      target = plant.folder ? layLookalikes(machine, plant) : rootsFile;
      break;
    case PlantKind::LinkOutOfTheRoot:
      // On through the host's folders above the root, up to the host's "/".
      for (const auto& part : fs::canonical(machine.hostRoot()).relative_path()) {
        static_cast<void>(part);
        target += "/..";
      }
      target += fs::canonical(plant.outsideFolder).string();
      break;
    case PlantKind::DanglingLink:
      target = std::string(kRootsOwnFolder) + "/made-through-" + path::lastComponent(plant.macPath);
      break;
    case PlantKind::HardLinkToRootsFile:
      if (::link(machine.host(rootsFile).c_str(), host.c_str()) != 0) fail("link", plant.macPath);
      return;
  }
  // Relative, so that the kernel's reading and the machine's agree.
  if (::symlink((up + target.substr(1)).c_str(), host.c_str()) != 0) fail("symlink", plant.macPath);
  giveTo(machine, plant.macPath, user);
}

}  // namespace quiltest
