#include "platform/journaling/quarantine.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/path.h"
#include "platform/string_format.h"

namespace platform::journaling {
namespace {

constexpr std::string_view kVolumesFolder = "/Volumes/";

// Repeated and trailing slashes dropped and ASCII letters folded, as a
// volume that ignores case sees the path.
std::string comparable(std::string_view path) {
  std::string out;
  for (const char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool isAtOrBelow(const std::string& path, const std::string& folder) {
  return path == folder || path.starts_with(folder + "/");
}

}  // namespace

std::string VolumeOf(std::string_view path) {
  if (!path.starts_with(kVolumesFolder)) return "/";
  const std::string_view rest = path.substr(kVolumesFolder.size());
  const auto slash = rest.find('/');
  if (slash == 0 || rest.empty()) return "/";
  return std::string(kVolumesFolder) + std::string(rest.substr(0, slash));
}

std::string Quarantine::folderOn(std::string_view volume) const {
  return path::appendingComponent(volume, folder_);
}

std::string Quarantine::runFolderOn(std::string_view volume) const {
  return path::appendingComponent(folderOn(volume), runId_);
}

std::string Quarantine::journalPath() const {
  return path::appendingComponent(runFolderOn("/"), "journal");
}

Status Quarantine::checkAlone(const std::string& folder, std::uint32_t forbiddenModeBits) {
  QUIL_ASSIGN_OR_RETURN(item, files_.attributes(folder));
  if (item.type == files::FileType::Directory && item.ownerId == ownerId_ &&
      (item.permissions & forbiddenModeBits) == 0)
    return Status::success();
  return Error(ErrorCode::Refused, "open quarantine", folder,
               format("The quarantine folder “%@” is not the run’s alone.", folder));
}

Status Quarantine::open() {
  const std::string runFolder = runFolderOn("/");
  QUIL_RETURN_IF_ERROR(files_.createDirectories(runFolder, 0700));
  // Whoever may rename a folder on the way could put another in its place.
  QUIL_RETURN_IF_ERROR(checkAlone(path::deletingLastComponent(folderOn("/")), 022));
  QUIL_RETURN_IF_ERROR(checkAlone(folderOn("/"), 077));
  return checkAlone(runFolder, 077);
}

Result<Quarantine::Shelf> Quarantine::shelfOn(const std::string& volume,
                                              std::string_view shelf) {
  const std::string key = volume + "\n" + std::string(shelf);
  if (const auto found = shelves_.find(key); found != shelves_.end()) return found->second;

  // Another volume keeps a quarantine only where it has a system's
  // folders already: none is laid on a disk that holds only documents.
  const std::string systemFolder =
      path::deletingLastComponent(path::deletingLastComponent(folderOn(volume)));
  if (volume != "/" && !files_.isDirectory(systemFolder)) {
    return Error(ErrorCode::NotFound, "open quarantine", volume,
                 format("The volume “%@” keeps no quarantine.", volume));
  }
  const std::string folder = path::appendingComponent(runFolderOn(volume), shelf);
  QUIL_RETURN_IF_ERROR(files_.createDirectories(folder, 0700));
  QUIL_RETURN_IF_ERROR(checkAlone(path::deletingLastComponent(folderOn(volume)), 022));
  for (const std::string& alone : {folderOn(volume), runFolderOn(volume), folder})
    QUIL_RETURN_IF_ERROR(checkAlone(alone, 077));

  // A restore adds to the shelves of a run that has kept things already.
  QUIL_ASSIGN_OR_RETURN(names, files_.listDirectory(folder));
  for (const std::string& name : names) {
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (error == std::errc() && end == name.data() + name.size())
      nextName_ = std::max(nextName_, number + 1);
  }
  QUIL_ASSIGN_OR_RETURN(stamp, storage_.stampOf(folder));
  return shelves_.emplace(key, Shelf{folder, stamp.volume}).first->second;
}

Result<Quarantine::Slot> Quarantine::slotFor(std::string_view itemPath, std::string_view shelf) {
  QUIL_ASSIGN_OR_RETURN(item, storage_.stampOf(itemPath));
  // Numbers only: no name of a kept item looks like anything a run sweeps
  // (an uninstall log, say) to a walk through the quarantine's volume.
  const auto slotOn = [&](const Shelf& on) {
    return Slot{path::appendingComponent(on.folder, std::to_string(nextName_++)),
                on.device != item.volume};
  };
  const std::string volume = VolumeOf(itemPath);
  auto own = shelfOn(volume, shelf);
  if (own && (own->device == item.volume || volume == "/")) return slotOn(*own);
  if (!own && volume == "/") return own.error();
  QUIL_ASSIGN_OR_RETURN(startup, shelfOn("/", shelf));
  return slotOn(startup);
}

bool Quarantine::holds(std::string_view path) const {
  const std::string candidate = comparable(path);
  return isAtOrBelow(candidate, comparable(folderOn("/"))) ||
         isAtOrBelow(candidate, comparable(folderOn(VolumeOf(path))));
}

}  // namespace platform::journaling
