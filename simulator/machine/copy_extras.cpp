/*
 * Lays out the pieces a product copy hands over to shared components, and the per-user leftovers
 * its product shares. Both walk tables from the products and protocol headers and write small
 * bundles, text files or property lists in place of real contents. Hand-over pieces carry the path
 * of the copy that laid them and are written anew for each copy, whereas leftovers that exist
 * already are kept.
 */
#include "simulator/machine/copy_extras.h"

#include <span>

#include "platform/path.h"
#include "platform/string_format.h"
#include "products/ProductRegistry.h"
#include "protocol/HandedOverComponents.h"

namespace simulator {
namespace {

namespace path = platform::path;
namespace plist = platform::plist;
using platform::Status;
using namespace handed_over;

// Says which copy laid it, so that a test can tell whose piece is in place.
constexpr std::string_view kInstalledWithKey = "KorvathInstalledWith";

// The bundle consists of its Info.plist alone. Its name is the last component of the path,
// extension included, so a piece at /a/B.plugin is named B.plugin.
Status layBundle(MachineFiles& machine, const std::string& macPath, std::string_view installedWith,
                 std::optional<Owner> owner = {}) {
  QUIL_RETURN_IF_ERROR(machine.makeMissingFolders(macPath + "/Contents"));
  return machine.writePlist(
      macPath + "/Contents/Info.plist",
      plist::Dictionary{{"CFBundleName", path::lastComponent(macPath)},
                        {std::string(kInstalledWithKey), std::string(installedWith)}},
      plist::Format::Xml, 0644, owner);
}

Status layFile(MachineFiles& machine, const std::string& macPath, std::string_view installedWith) {
  QUIL_RETURN_IF_ERROR(machine.makeMissingFolders(path::deletingLastComponent(macPath)));
  return machine.writeFile(macPath, "Installed with " + std::string(installedWith) + "\n", 0644);
}

// Folder pieces become bundles and the rest text files; both record installedWith, the first under
// kInstalledWithKey and the second in its text.
Status layPiece(MachineFiles& machine, const std::string& macPath, PieceKind kind,
                std::string_view installedWith) {
  return kind == PieceKind::Folder ? layBundle(machine, macPath, installedWith)
                                   : layFile(machine, macPath, installedWith);
}

// The Firefox pieces go to paths derived from the staging track, so two copies with the same track
// share them and the later one's mark remains. The refinex application and the print components go
// below the holding folder instead.
Status installEditorSources(MachineFiles& machine, const PlacedCopy& copy) {
  QUIL_RETURN_IF_ERROR(layPiece(machine, StagedPath(kPackedExtension, copy.stagingTrack),
                                kPackedExtension.kind, copy.appPath));
  for (const FirefoxPiece& piece : kPackedExtensionCompanions)
    QUIL_RETURN_IF_ERROR(
        layPiece(machine, StagedPath(piece, copy.stagingTrack), piece.kind, copy.appPath));

  // Written here and not through layBundle because this Info.plist also needs a bundle identifier,
  // and a name that differs from the folder's.
  const std::string refinex = path::appendingComponent(copy.holdingFolder, kRefinexAppName);
  QUIL_RETURN_IF_ERROR(machine.makeMissingFolders(refinex + "/Contents"));
  QUIL_RETURN_IF_ERROR(
      machine.writePlist(refinex + "/Contents/Info.plist",
                         plist::Dictionary{{"CFBundleIdentifier", "com.korvath.refinex"},
                                           {"CFBundleName", "Quillar Refinex"},
                                           {std::string(kInstalledWithKey), copy.appPath}},
                         plist::Format::Xml));
  for (const Relocation& component : kPrintComponentSources)
    QUIL_RETURN_IF_ERROR(layBundle(
        machine, path::appendingComponent(copy.holdingFolder, component.source), copy.appPath));
  return Status::success();
}

// A person's folders on the way to `macPath`, made theirs when missing.
Status makeFoldersOf(MachineFiles& machine, const MachineUser& person, std::string_view macPath) {
  // macPath must begin with the person's home, as that many characters are cut off its front. For
  // the home /Users/alice and the path /Users/alice/Library/Caches, the loop visits Library and
  // then Library/Caches. Folders that exist keep their owner and mode.
  std::string folder = person.home;
  for (const std::string& piece : path::splitAtSlashes(macPath.substr(person.home.size()))) {
    // The rest of the path begins with a slash, which can yield an empty first piece.
    if (piece.empty()) continue;
    folder = path::appendingComponent(folder, piece);
    if (!machine.files().exists(folder))
      QUIL_RETURN_IF_ERROR(machine.makeFolder(folder, 0755, Owner{person.uid, person.gid}));
  }
  return Status::success();
}

Status layLeftovers(MachineFiles& machine, std::string_view emptySharedFolder,
                    std::span<const leftovers::Item> userItems,
                    const std::vector<MachineUser>& people) {
  QUIL_RETURN_IF_ERROR(machine.makeMissingFolders(emptySharedFolder));
  for (const MachineUser& person : people) {
    for (const leftovers::Item& item : userItems) {
      // Nothing is ever installed where the products' clean-up misspells it.
      if (item.path == leftovers::kMisspelledViewerCaches) continue;
      // The table holds one path for all people, with a placeholder where the user name belongs.
      const std::string macPath =
          platform::replacingOccurrences(item.path, leftovers::kUserNamePlaceholder, person.name);
      // Leaves the item of an earlier copy, or one a test has put there, as it is. A link of that
      // name counts as present wherever it points.
      if (machine.files().existsNoFollow(macPath)) continue;
      if (item.kind == leftovers::Kind::Folder) {
        QUIL_RETURN_IF_ERROR(makeFoldersOf(machine, person, macPath));
        continue;
      }
      // Only the folders above the item are made here; the item itself becomes an empty property
      // list that its owner alone can read.
      QUIL_RETURN_IF_ERROR(makeFoldersOf(machine, person, path::deletingLastComponent(macPath)));
      QUIL_RETURN_IF_ERROR(machine.writePlist(macPath, plist::Dictionary{}, plist::Format::Xml,
                                              0600, Owner{person.uid, person.gid}));
    }
  }
  return Status::success();
}

}  // namespace

Status installHandOverSources(MachineFiles& machine, const PlacedCopy& copy) {
  for (const Relocation& plugin : kBrowserPluginSources)
    QUIL_RETURN_IF_ERROR(
        layBundle(machine, path::appendingComponent(copy.appPath, plugin.source), copy.appPath));
  // The plug-ins in place are the last installed copy's.
  QUIL_RETURN_IF_ERROR(machine.writePlist(
      std::string(kPluginPreferences),
      plist::Dictionary{{std::string(kWebBrowserUsePathKey), WebBrowserUsePathOf(copy.appPath)}},
      plist::Format::Xml));
  // The browser plug-ins and the preference above are common to both products; from here an editor
  // copy and a viewer copy differ.
  if (copy.editor) return installEditorSources(machine, copy);
  return layBundle(machine, ViewerStagedHostPath(copy.stagingTrack), copy.appPath);
}

Status installLeftovers(MachineFiles& machine, bool editor,
                        const std::vector<MachineUser>& people) {
  // The other shared folders come with what fills them: the track folders of
  // the file lists, the Office add-ins' payload, the updater.
  const products::Product& product = editor ? products::kQuillar : products::kPerusa;
  // The index relies on the order of sharedFolders in both products' tables: the third entry has
  // to stay the folder that nothing else fills.
  return layLeftovers(machine, product.sharedFolders[2].path, product.userItems, people);
}

}  // namespace simulator
