// Installed copies of the editor and the viewer, as their installers leave
// them: the application, what the product's file list names, receipts and
// per-user files.
#include "platform/path.h"
#include "products/ProductRegistry.h"
#include "protocol/HandedOverComponents.h"
#include "simulator/machine/copy_extras.h"
#include "simulator/machine/editor_copies.h"
#include "simulator/machine/machine_builder.h"
#include "simulator/machine/product_layout.h"

namespace simulator {
namespace {

using platform::ErrorCode;
using platform::Status;
namespace plist = platform::plist;

// Where and as what one copy goes.
struct Copy {
  // Set to "11" by installProductCopy for version 11; otherwise the caller's track, checked to be
  // usable as one path component.
  std::string track;
  bool version11;
  std::string volume;         // "/" or "/Volumes/<name>"
  std::string holdingFolder;  // macOS path, volume included
};

struct LayoutChoice {
  std::string_view listName;
  std::optional<std::string> track;  // what "<TrackName>" becomes; none: kept
};

platform::Error copyError(std::string_view what, std::string message) {
  return platform::Error(ErrorCode::InvalidArgument, "install", std::string(what),
                         std::move(message));
}

// Compares what stands before the first dot: "11" and "11.0.23" match, "110.1" does not. Without a
// dot, find gives npos and the whole string is compared.
bool isVersion11(std::string_view version) { return version.substr(0, version.find('.')) == "11"; }

}  // namespace

// What differs between the two products, so that one installProductCopy serves both. That method
// also tells the products apart by address (&product == &kEditor), so it must be handed kEditor or
// kViewer itself: a duplicate of kEditor would be treated as a viewer.
struct ProductTraits {
  // Its row in the registry: the bundle identifier, the file lists.
  const products::Product& product;
  const char* bundleName;
  std::string_view appName;
  const char* documentRole;
  const char* preferenceDomain;
  // In each home; the track's folder goes inside.
  const char* supportFolder;
  // "com.korvath.quillar.<track>.<receiptKind>.<part>.pkg"
  const char* receiptKind;
  // Middle parts of receipt names recorded for the volume the copy goes to; those in the next list
  // are recorded for "/" wherever the copy is.
  std::vector<const char*> receiptsOnCopyVolume;
  std::vector<const char*> receiptsOnStartupVolume;
  // A path without the volume, for a spec that names no place; the volume is put in front later.
  std::string (*defaultPlace)(const Copy&);
  LayoutChoice (*layoutFor)(const Copy&);
  // If false, a relative entry in the file list ends the installation with an error instead of
  // being placed in the holding folder.
  bool relativeEntriesAllowed;
  bool installsPrintComponents;
};

namespace {

const ProductTraits kEditor{
    products::kQuillar,
    "Korvath Quillar Pro",
    kEditorAppName,
    "Editor",
    products::kQuillar.bundleIdentifier.data(),
    cleaner::kUserSupportFolder.data(),
    "viewer",
    // From the remover's own table of packages: installEditorItems.
    {},
    {},
    [](const Copy& copy) {
      // Track "DC" gives "/Applications/Korvath Quillar DC".
      return std::string(copy.version11 ? "/Applications/Korvath Quillar XI Pro"
                                        : "/Applications/Korvath Quillar " + copy.track);
    },
    [](const Copy& copy) {
      return copy.version11 ? LayoutChoice{kVersion11EditorLayout, std::nullopt}
                            : LayoutChoice{kEditorLayout, copy.track};
    },
    true,
    true,
};

const ProductTraits kViewer{
    products::kPerusa,
    "Korvath Perusa",
    kViewerAppName,
    // The viewer fills in and comments documents: launch services counts it
    // among their editors, as the products' detection expects.
    "Editor",
    products::kPerusa.bundleIdentifier.data(),
    "Library/Application Support/Korvath/Perusa",
    "perusa",
    {"app"},
    {"appsupport", "browser"},
    [](const Copy&) { return std::string("/Applications"); },
    [](const Copy& copy) {
      // The list's paths take "11.0" for version 11, while receipts, preferences and support
      // folders use the "11" in copy.track.
      return LayoutChoice{kViewerLayout, copy.version11 ? "11.0" : copy.track};
    },
    false,
    false,
};

plist::Dictionary infoDictionary(const ProductTraits& product, const ProductCopySpec& wanted,
                                 const Copy& copy) {
  plist::Dictionary info{
      {"CFBundleIdentifier", std::string(product.product.bundleIdentifier)},
      {"CFBundleName", product.bundleName},
      {"CFBundleExecutable", product.bundleName},
      {"CFBundlePackageType", "APPL"},
      {"CFBundleVersion", wanted.version},
      {"CFBundleShortVersionString", wanted.version},
      {"CFBundleDocumentTypes", plist::Array{plist::Dictionary{
                                    {"CFBundleTypeName", "PDF document"},
                                    {"CFBundleTypeExtensions", plist::Array{"pdf"}},
                                    {"CFBundleTypeMIMETypes", plist::Array{"application/pdf"}},
                                    {"CFBundleTypeRole", product.documentRole},
                                }}},
  };
  // A version-11 copy has no such key: its "11" was filled in by installProductCopy and was never
  // a track name.
  if (!copy.version11) info["TrackName"] = copy.track;
  // The key is left out, not set to false, for a copy that is not unified.
  if (wanted.unified) info["QuilSCA"] = true;
  return info;
}

}  // namespace

platform::Result<std::string> MachineBuilder::installQuillar(const ProductCopySpec& wanted) {
  return installProductCopy(kEditor, wanted);
}

platform::Result<std::string> MachineBuilder::installPerusa(const ProductCopySpec& wanted) {
  return installProductCopy(kViewer, wanted);
}

// Checks the spec, lays the application and everything around it, then moves, seals and registers
// the bundle. The result is the application's final path, which lies in the trash for a trashed
// copy. The first failing step returns its error at once, and what earlier steps laid stays on the
// machine. The steps from the trash move onwards depend on their order, since each works on the
// path the bundle has by then.
platform::Result<std::string> MachineBuilder::installProductCopy(const ProductTraits& product,
                                                                 const ProductCopySpec& wanted) {
  if (wanted.version.empty()) return copyError(product.bundleName, "A copy needs a version.");
  Copy copy{wanted.track, isVersion11(wanted.version), "/", ""};
  if (copy.version11) {
    if (!copy.track.empty())
      return copyError(wanted.track, "A version-11 copy has no track name; its track is 11.");
    // Gives the later steps a component to build names from, such as
    // "com.korvath.quillar.11.perusa.app.pkg".
    copy.track = "11";
  } else if (copy.track.empty() || copy.track == "." || copy.track == ".." ||
             copy.track.find('/') != std::string::npos) {
    // The track becomes a folder name in each home and part of the receipt names, so an empty one,
    // a dot name or one with a slash would lead to another folder.
    return copyError(wanted.track, "A copy needs a track name that can be part of a file name.");
  }
  if (&product != &kEditor && (wanted.unified || wanted.removerTool))
    return copyError(product.bundleName, "Only an editor copy is unified or has a remover tool.");
  if (copy.version11 && wanted.unified)
    return copyError(wanted.version, "A version-11 copy is never a unified bundle.");
  // Without a wanted volume the copy stays on "/", the startup volume.
  if (wanted.volume) {
    auto volume = addVolume(*wanted.volume);
    if (!volume) return volume.error();
    copy.volume = *volume;
  }
  QUIL_ASSIGN_OR_RETURN(machine, this->machine());
  // Looked up before any file of the copy is laid, so that an unknown user fails here and not
  // after the installation.
  std::optional<std::string> trash;
  if (wanted.trashedBy) {
    QUIL_ASSIGN_OR_RETURN(folder, trashFolderOf(*machine, *wanted.trashedBy));
    trash = std::move(folder);
  }
  // The place is understood within the volume: "/Applications" on "/Volumes/Backup" becomes
  // "/Volumes/Backup/Applications", while on "/" it is used as it stands.
  const std::string place = wanted.place.value_or(product.defaultPlace(copy));
  if (!platform::path::isAbsolute(place))
    return copyError(place, "The place of a copy must be an absolute path.");
  copy.holdingFolder =
      copy.volume == "/" ? place : platform::path::appendingComponent(copy.volume, place);

  // A new product folder as the installer makes it; one already there stays.
  if (!machine->files().exists(copy.holdingFolder))
    QUIL_RETURN_IF_ERROR(machine->makeFolder(copy.holdingFolder, 0775, Owner{0, kAdminGroupId}));
  std::string appPath = platform::path::appendingComponent(copy.holdingFolder, product.appName);
  QUIL_RETURN_IF_ERROR(machine->makeFolder(appPath + "/Contents/MacOS", 0755));
  QUIL_RETURN_IF_ERROR(machine->writePlist(
      appPath + "/Contents/Info.plist", infoDictionary(product, wanted, copy), plist::Format::Xml));

  // Kept in a variable because a viewer's staging track is taken from it again further down.
  const LayoutChoice layout = product.layoutFor(copy);
  // The holding folder serves twice: relative entries are placed in it, and each file laid names
  // it in its text.
  QUIL_RETURN_IF_ERROR(installLayout(*machine, layout.listName, layout.track, copy.holdingFolder,
                                     product.relativeEntriesAllowed));
  QUIL_RETURN_IF_ERROR(installSharedComponents(
      *machine, copy.track, product.installsPrintComponents, copy.holdingFolder));
  // For a viewer or a version-11 copy the wish for add-ins is passed over without an error, unlike
  // unified and removerTool above.
  if (&product == &kEditor && !copy.version11 && wanted.officeAddIns)
    QUIL_RETURN_IF_ERROR(layOfficeAddInPayload(*machine, copy.track));

  // A viewer of track "DC" gets "com.korvath.quillar.DC.perusa.app.pkg" on its own volume and the
  // "appsupport" and "browser" receipts on "/". The editor's lists are empty, so both loops do
  // nothing for it.
  const std::string receiptPrefix =
      "com.korvath.quillar." + copy.track + "." + product.receiptKind + ".";
  for (const char* part : product.receiptsOnCopyVolume)
    if (auto status = addReceipt({receiptPrefix + part + ".pkg", copy.volume, wanted.version});
        !status)
      return status.error();
  for (const char* part : product.receiptsOnStartupVolume)
    if (auto status = addReceipt({receiptPrefix + part + ".pkg", "/", wanted.version}); !status)
      return status.error();

  // Comes before the move to the trash, so appPath still names the application in its holding
  // folder.
  if (&product == &kEditor)
    QUIL_RETURN_IF_ERROR(installEditorItems(*machine, wanted, copy.track, copy.volume, appPath));

  for (const MachineUser& person : users()) {
    // Root gets no preferences or support folder.
    if (person.uid == 0) continue;
    QUIL_RETURN_IF_ERROR(setPreferenceOf(
        *machine, person, product.preferenceDomain, copy.track,
        plist::Value(plist::Dictionary{{"InstalledVersion", wanted.version}}), std::nullopt));
    // For the viewer of track "DC" this makes "Library/Application Support/Korvath/Perusa/DC" in
    // the home, owned by that person.
    QUIL_RETURN_IF_ERROR(makeUserFolders(
        *machine, person, platform::path::appendingComponent(product.supportFolder, copy.track)));
  }
  // Only the application bundle moves; the listed files, receipts and per-user items stay where
  // they were laid. appPath has to follow the move, because sealing, ownership, registration and
  // the returned value all use it.
  if (trash) {
    const std::string trashed = platform::path::appendingComponent(*trash, product.appName);
    QUIL_RETURN_IF_ERROR(machine->files().moveItem(appPath, trashed));
    appPath = trashed;
  }
  // Decides the staging track below: a version-11 viewer gets "11.0" from its layout choice, a
  // version-11 editor the constant for that case, and other copies their own track. The viewer's
  // layout choice sets a track in both cases, so value_or does not fall back.
  const bool editor = &product == &kEditor;
  // Where its file list says the copy keeps them: a viewer's under its list track.
  const std::string stagingTrack = !editor ? layout.track.value_or(copy.track)
                                   : copy.version11
                                       ? std::string(handed_over::kVersion11StagingTrack)
                                       : copy.track;
  QUIL_RETURN_IF_ERROR(
      installHandOverSources(*machine, {editor, appPath, copy.holdingFolder, stagingTrack}));
  // This second bundle beside the editor is sealed whatever wanted.seal says. Its Info.plist must
  // exist by now, since sealAsMakers reads the identifier from it.
  if (editor)
    QUIL_RETURN_IF_ERROR(sealAsMakers(
        platform::path::appendingComponent(copy.holdingFolder, handed_over::kRefinexAppName)));
  // Sealing waits until the bundle is filled and in its final place, because a later change to its
  // contents would break the seal.
  QUIL_RETURN_IF_ERROR(finishBundle(*machine, wanted, appPath));
  std::vector<MachineUser> people = users();
  std::erase_if(people, [](const MachineUser& person) { return person.uid == 0; });
  QUIL_RETURN_IF_ERROR(installLeftovers(*machine, editor, people));
  if (!editor) QUIL_RETURN_IF_ERROR(installUpdater(*machine));
  // Registered under the final path, so a trashed copy is known to launch services at its place in
  // the trash.
  if (wanted.registered) QUIL_RETURN_IF_ERROR(machine->launchServices().registerBundle(appPath));
  return appPath;
}

// Seals, then edits, then hands over ownership. Ownership comes last so that it also covers the
// files the first two steps write.
Status MachineBuilder::finishBundle(MachineFiles& machine, const ProductCopySpec& wanted,
                                    const std::string& appPath) {
  using Seal = ProductCopySpec::Seal;
  // EditedAfterSealing passes here too: the bundle needs a valid seal first for the edit to break
  // it.
  if (wanted.seal != Seal::None) QUIL_RETURN_IF_ERROR(sealAsMakers(appPath));
  if (wanted.seal == Seal::EditedAfterSealing) {
    // A line feed more: the copy reads as before, its seal no longer holds.
    const std::string info = appPath + "/Contents/Info.plist";
    QUIL_ASSIGN_OR_RETURN(text, machine.files().readText(info, 1024 * 1024));
    QUIL_RETURN_IF_ERROR(machine.writeFile(info, text + "\n", 0644));
  }
  if (!wanted.ownedBy) return Status::success();
  // Looked up before asking whether the machine gives owners, so an unknown name is an error on
  // either kind of machine.
  const auto person = user(*wanted.ownedBy);
  if (!person) return copyError(*wanted.ownedBy, "No such user on this machine.");
  if (!machine.givesOwners()) return Status::success();
  QUIL_ASSIGN_OR_RETURN(entries, machine.files().walk(appPath));
  // The walk's paths are relative to the bundle, so the bundle folder itself is set separately
  // from its entries.
  QUIL_RETURN_IF_ERROR(machine.files().setOwnerIds(appPath, person->uid, person->gid));
  for (const platform::files::WalkEntry& entry : entries)
    QUIL_RETURN_IF_ERROR(machine.files().setOwnerIds(
        platform::path::appendingComponent(appPath, entry.relativePath), person->uid, person->gid));
  return Status::success();
}

// Lays a placeholder for each entry of a file list. Absolute entries are used as they stand,
// without the copy's volume, so only relative ones follow a copy to another volume. With track
// "DC", "/Library/<TrackName>/a" becomes "/Library/DC/a"; without a track the marker stays in the
// path.
Status MachineBuilder::installLayout(MachineFiles& machine, std::string_view listName,
                                     const std::optional<std::string>& track,
                                     const std::string& holdingFolder,
                                     bool relativeEntriesAllowed) {
  auto entries = readProductLayout(listName);
  if (!entries) return entries.error();
  for (const LayoutEntry& entry : *entries) {
    const std::string path = track ? withTrackName(entry.path, *track) : entry.path;
    const bool absolute = platform::path::isAbsolute(path);
    if (!absolute && !relativeEntriesAllowed)
      return copyError(path, "This product's file list takes absolute paths only.");
    const std::string macPath =
        absolute ? path : platform::path::appendingComponent(holdingFolder, path);
    if (entry.kind == LayoutKind::Folder) {
      QUIL_RETURN_IF_ERROR(machine.makeFolder(macPath, 0755));
      continue;
    }
    // A file's parent folders need not be listed, or may come later in the list.
    QUIL_RETURN_IF_ERROR(
        machine.makeMissingFolders(platform::path::deletingLastComponent(macPath)));
    QUIL_RETURN_IF_ERROR(
        machine.writeFile(macPath, "Installed with " + holdingFolder + "\n", 0644));
  }
  return Status::success();
}

// Goes down from the home one component at a time, so that each folder it makes belongs to the
// person, not just the last one. Folders already there keep their owner and mode: with "Library"
// present, "Library/Application Support/Korvath" makes two folders.
Status MachineBuilder::makeUserFolders(MachineFiles& machine, const MachineUser& person,
                                       std::string_view inHome) {
  const Owner owner{person.uid, person.gid};
  std::string folder = person.home;
  for (const std::string& piece : platform::path::splitAtSlashes(inHome)) {
    folder = platform::path::appendingComponent(folder, piece);
    if (machine.files().exists(folder)) continue;
    QUIL_RETURN_IF_ERROR(machine.makeFolder(folder, 0755, owner));
  }
  return Status::success();
}

}  // namespace simulator
