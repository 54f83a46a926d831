// What an editor copy's installer leaves beside the items of its file list:
// the receipts of the remover's own package table, the unified installation's
// configuration, the product installer's logs, the application manager, the
// updater, the editor's remover service and the copy's own remover tool.
#include "simulator/machine/editor_copies.h"

#include "platform/path.h"
#include "platform/string_format.h"
#include "products/ProductRegistry.h"
#include "protocol/EditorInstallation.h"
#include "simulator/machine/host_files.h"
#include "simulator/machine/machine_builder.h"
#include "simulator/products/product_layout.h"

namespace simulator {
namespace {

using platform::Status;
namespace path = platform::path;
namespace plist = platform::plist;

// Names both the service's property list in LaunchDaemons and its program in
// PrivilegedHelperTools.
constexpr std::string_view kRemoverServiceLabel = "com.korvath.Quillar.RemoverTool";

// A stand-in program of the build, as a file of the machine's own.
Status installProgram(MachineFiles& machine, const char* hostProgram, const std::string& macPath) {
  // Read before any folder is made, so an unreadable program of the build leaves the machine
  // unchanged.
  QUIL_ASSIGN_OR_RETURN(bytes, host::readFile(hostProgram));
  QUIL_RETURN_IF_ERROR(machine.makeMissingFolders(path::deletingLastComponent(macPath)));
  return machine.writeFile(macPath, bytes, 0755);
}

// For files that several copies share: the first copy writes them and later ones leave them alone.
// Success therefore does not mean that the file holds this text.
Status writeMissingFile(MachineFiles& machine, const std::string& macPath, std::string_view text) {
  if (machine.files().existsNoFollow(macPath)) return Status::success();
  QUIL_RETURN_IF_ERROR(machine.makeMissingFolders(path::deletingLastComponent(macPath)));
  return machine.writeFile(macPath, text, 0644);
}

// Written on every call, so for two unified copies of the same track the later one's settings
// stand. Both keys are present whatever their values, false included.
Status installUnifiedConfiguration(MachineFiles& machine, const std::string& track,
                                   const UnifiedInstallSpec& unified) {
  const std::string folder = path::appendingComponent(cleaner::kProductInstallerLogsFolder, track) +
                             "/SupportFiles/Preferences";
  QUIL_RETURN_IF_ERROR(machine.makeMissingFolders(folder));
  return machine.writePlist(folder + "/com.korvath.quillar.scainstaller.plist",
                            plist::Dictionary{{"bIsSingleClientApp", unified.singleClient},
                                              {"bIsSCQuilAppInstalled", unified.editorMode}},
                            plist::Format::Xml);
}

// The library and the folder for references are laid once, as the manager's folder tells whether
// an earlier copy brought them. The reference is outside that check because each track needs its
// own: a second copy with another track adds only its reference file.
Status installApplicationManager(MachineFiles& machine, const std::string& track) {
  if (!machine.files().existsNoFollow(stand_ins::kApplicationManagerFolder)) {
    QUIL_RETURN_IF_ERROR(installProgram(machine, QUIL_DEPLOYMENT_LIBRARY_PATH,
                                        std::string(stand_ins::kApplicationManagerLibrary)));
    QUIL_RETURN_IF_ERROR(machine.makeFolder(stand_ins::kApplicationManagerReferencesFolder, 0755));
  }
  return writeMissingFile(machine,
                          platform::format(cleaner::kApplicationManagerReferenceFormat, track),
                          "Quillar " + track + "\n");
}

// The editor's own remover service, which every copy shares.
Status installRemoverService(MachineFiles& machine) {
  // Both files hold just a line of text, neither a real property list nor a program. They are
  // shared by all copies, so the ones in place are kept.
  QUIL_RETURN_IF_ERROR(writeMissingFile(
      machine, "/Library/LaunchDaemons/" + std::string(kRemoverServiceLabel) + ".plist",
      "the editor's remover service\n"));
  return writeMissingFile(machine,
                          "/Library/PrivilegedHelperTools/" + std::string(kRemoverServiceLabel),
                          "the editor's remover service\n");
}

// Unlike the updater and the service, this tool lies inside the copy's own bundle and is written
// again on each call. The behaviour is set last, for the tool of the copy at appPath.
Status installRemoverTool(MachineFiles& machine, const std::string& appPath,
                          const std::string& track, const RemoverToolSpec& tool) {
  // A version-11 copy's track is "11".
  const std::string uninstaller =
      path::appendingComponent(appPath, cleaner::UninstallerAppOf(track == "11" ? 11 : 0));
  // The index relies on the order of the candidates: the first belongs to Place::MacOS, the second
  // to the other place.
  const std::string_view place =
      cleaner::kRemoverToolCandidates[tool.place == RemoverToolSpec::Place::MacOS ? 0 : 1];
  QUIL_RETURN_IF_ERROR(installProgram(machine, QUIL_REMOVER_TOOL_PATH,
                                      path::appendingComponent(uninstaller, place)));
  return stand_ins::setRemoverToolBehaviour(machine.files(), appPath, tool.behaviour);
}

}  // namespace

Status installUpdater(MachineFiles& machine) {
  // The uninstaller is both what is tested here and what is written last. If a step before it
  // fails, the next call does not take the updater for installed and goes through the steps again.
  if (machine.files().existsNoFollow(cleaner::kUpdaterUninstallerPath)) return Status::success();
  QUIL_RETURN_IF_ERROR(
      writeMissingFile(machine,
                       std::string(stand_ins::kUpdaterFolder) +
                           "/Application/Korvath Updater.app/Contents/MacOS/Korvath Updater",
                       "the updater\n"));
  return installProgram(machine, QUIL_UPDATER_UNINSTALLER_PATH,
                        std::string(cleaner::kUpdaterUninstallerPath));
}

// Turns a template with wildcards into one concrete identifier. After the track has replaced the
// placeholder, a star that is a whole component becomes "editor" and any other star disappears:
// "a.*.b*" gives "a.editor.b". The order matters, because removing the stars first would leave
// "a..b".
std::string InstalledPackageIdentifier(const cleaner::EditorPackage& package,
                                       std::string_view track) {
  std::string identifier = platform::replacingOccurrences(package.identifierTemplate,
                                                          cleaner::kBranchPlaceholder, track);
  identifier = platform::replacingOccurrences(identifier, ".*.", ".editor.");
  return platform::replacingOccurrences(identifier, "*", "");
}

// Lays the receipts first and then the files around the copy. Much of it is shared among copies
// and kept when present, so the call can be made for each further copy. Any failure ends it at
// once, with the earlier items left in place.
Status MachineBuilder::installEditorItems(MachineFiles& machine, const ProductCopySpec& wanted,
                                          const std::string& track, const std::string& volume,
                                          const std::string& appPath) {
  // Without a unified specification all three flags are false; the checks also keep the empty
  // optional from being read.
  const cleaner::EditorBundleKind kind{wanted.unified.has_value(),
                                       wanted.unified && wanted.unified->singleClient,
                                       wanted.unified && wanted.unified->editorMode};
  // A unified copy installed every package: which of them its removal
  // forgets is the remover's to say.
  for (const cleaner::EditorPackage& package : cleaner::kEditorPackages) {
    // A copy that is not unified gets receipts only for the packages of kind Always.
    if (package.kind != cleaner::EditorPackageKind::Always && !kind.unified) continue;
    // The receipt goes to the copy's volume or to the startup volume, as the package table says,
    // so a copy on another volume can have receipts on both.
    QUIL_RETURN_IF_ERROR(addReceipt({InstalledPackageIdentifier(package, track),
                                     package.onCopyVolume ? volume : "/", wanted.version}));
  }
  if (wanted.unified)
    QUIL_RETURN_IF_ERROR(installUnifiedConfiguration(machine, track, *wanted.unified));
  // The logs are named after the bundle identifier and not the track, so further copies find them
  // there and leave the first ones.
  for (const std::string_view identifier :
       {products::kQuillar.bundleIdentifier, cleaner::kRefinexBundleIdentifier})
    QUIL_RETURN_IF_ERROR(writeMissingFile(machine, cleaner::ProductInstallerLogPath(identifier),
                                          "Installed " + std::string(identifier) + "\n"));
  QUIL_RETURN_IF_ERROR(installApplicationManager(machine, track));
  QUIL_RETURN_IF_ERROR(installUpdater(machine));
  QUIL_RETURN_IF_ERROR(installRemoverService(machine));
  // A copy may come without a remover tool, in which case nothing is added to its bundle here.
  if (!wanted.removerTool) return Status::success();
  return installRemoverTool(machine, appPath, track, *wanted.removerTool);
}

// Changes the behaviour through the machine's files and not in this object, so it needs no
// installed copy to be passed in.
Status MachineBuilder::setUpdaterUninstallerBehaviour(
    const stand_ins::ProgramBehaviour& behaviour) {
  QUIL_ASSIGN_OR_RETURN(machine, this->machine());
  return stand_ins::setUpdaterUninstallerBehaviour(machine->files(), behaviour);
}

Status MachineBuilder::setDeploymentLibraryBehaviour(
    const stand_ins::DeploymentLibraryBehaviour& behaviour) {
  QUIL_ASSIGN_OR_RETURN(machine, this->machine());
  return stand_ins::setDeploymentLibraryBehaviour(machine->files(), behaviour);
}

}  // namespace simulator
