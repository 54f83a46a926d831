// The components product copies share, laid out from the remover's own table
// of them, so that what a copy installs is what the remover looks for. Every
// user gets the per-user items, in folders of their own.
#include <algorithm>

#include "platform/path.h"
#include "platform/string_format.h"
#include "products/SharedComponentPaths.h"
#include "simulator/machine/machine_builder.h"

namespace simulator {
namespace {

namespace components = shared_components;
using platform::Status;

// Marks a per-user item. The closing slash belongs to the prefix, so what remains after cutting it
// is relative to the home.
constexpr std::string_view kUsersHome = "/Users/<username>/";

template <std::size_t N>
bool usedByTrack(const std::array<std::string_view, N>& tracks, std::string_view track) {
  return std::find(tracks.begin(), tracks.end(), track) != tracks.end();
}

// A bundle is a folder with its Info.plist; a file says what installed it.
Status layItem(MachineFiles& machine, const std::string& macPath, components::ItemKind kind,
               std::string_view installedWith, std::optional<Owner> owner) {
  if (kind == components::ItemKind::Bundle) {
    QUIL_RETURN_IF_ERROR(machine.makeFolder(macPath + "/Contents", 0755, owner));
    // Named separately so that the bundle folder itself is given the mode and owner, not only the
    // "Contents" inside it.
    QUIL_RETURN_IF_ERROR(machine.makeFolder(macPath, 0755, owner));
    return machine.writePlist(
        macPath + "/Contents/Info.plist",
        platform::plist::Dictionary{{"CFBundleName", platform::path::lastComponent(macPath)}},
        platform::plist::Format::Xml, 0644, owner);
  }
  return machine.writeFile(macPath, "Installed with " + std::string(installedWith) + "\n", 0644,
                           owner);
}

}  // namespace

// Lays browser plug-ins for every copy, extension files by track and print components on request.
// The paths come from the tables with no track or volume filled in, so copies installed one after
// another write to the same places.
Status MachineBuilder::installSharedComponents(MachineFiles& machine, std::string_view track,
                                               bool withPrintComponents,
                                               std::string_view installedWith) {
  // Generic, so that each table may have its own type. The first item that fails ends the run.
  const auto install = [&](const auto& items) -> Status {
    for (const components::Item& item : items) {
      if (!item.path.starts_with(kUsersHome)) {
        const std::string path(item.path);
        QUIL_RETURN_IF_ERROR(
            machine.makeMissingFolders(platform::path::deletingLastComponent(path)));
        QUIL_RETURN_IF_ERROR(layItem(machine, path, item.kind, installedWith, std::nullopt));
        continue;
      }
      // "/Users/<username>/Library/X" leaves "Library/X", which is then laid once in the home of
      // each user except root.
      const std::string_view inHome = item.path.substr(kUsersHome.size());
      for (const MachineUser& person : users()) {
        if (person.uid == 0) continue;
        // Makes only the parent folders, owned by the person; layItem makes the item itself with
        // the same owner. System-wide items above are laid without naming an owner.
        QUIL_RETURN_IF_ERROR(
            makeUserFolders(machine, person, platform::path::deletingLastComponent(inHome)));
        QUIL_RETURN_IF_ERROR(layItem(machine,
                                     platform::path::appendingComponent(person.home, inHome),
                                     item.kind, installedWith, Owner{person.uid, person.gid}));
      }
    }
    return Status::success();
  };
  QUIL_RETURN_IF_ERROR(install(components::kBrowserPlugins));
  // The two track tables are checked independently: a track in both would get both sets of files,
  // and one in neither gets none.
  if (usedByTrack(components::kProductionExtensionTracks, track))
    QUIL_RETURN_IF_ERROR(install(components::kProductionChromeExtensionFiles));
  if (usedByTrack(components::kBetaExtensionTracks, track))
    QUIL_RETURN_IF_ERROR(install(components::kBetaChromeExtensionFiles));
  if (withPrintComponents) QUIL_RETURN_IF_ERROR(install(components::kPrintComponents));
  return Status::success();
}

}  // namespace simulator
