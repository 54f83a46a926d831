// What the real tool's removals leave, item by item (stat and SHA-256),
// judged against a twin machine laid alike but for the copies the run
// removes: nothing of a removed copy stays, nothing of a kept one goes or
// changes but the shared components handed to it, and a removal of every
// copy leaves no folder of the maker's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/string_format.h"
#include "products/ProductLeftovers.h"
#include "products/SharedComponentPaths.h"
#include "protocol/EditorInstallation.h"
#include "protocol/HandedOverComponents.h"
#include "simulator/products/product_layout.h"
#include "simulator/products/stand_in_behaviour.h"
#include "tests/e2e/handed_over_checks.h"
#include "tests/e2e/tool_session.h"
#include "tests/support/machine_manifest.h"
#include "tests/tool/tool_machine.h"

namespace quiltest {
namespace {

namespace components = shared_components;
using namespace handed_over;
using simulator::OfficeApplication;
using testing::IsEmpty;

const std::string kEditorKX = "/Applications/Korvath Quillar KX/Korvath Quillar Pro.app";
const std::string kEditorBeta = "/Applications/Korvath Quillar Beta/Korvath Quillar Pro.app";
const std::string kViewer = "/Applications/Korvath Perusa.app";
const std::string kPayloadRoot = "/Library/Application Support/Korvath/MACPGSM";
const std::string kFrameworkInPlace = kPayloadRoot + "/MacPGSM.framework";
const std::string kWordAddIn =
    "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup/Word/"
    "linkCreation.dotm";
const char* const kPeople[] = {"alice", "sam"};

// What changes below these while a machine runs, whatever it holds.
const std::vector<std::string> kVolatile = {
    "/private/tmp",
    "/private/var/log",
    "/private/var/run",
    "/private/var/folders",
    std::string(simulator::stand_ins::kBehaviourFolder),
};

// Where the copy that stays puts its own shared components: what lies there
// is its, not the twin's; each test says whose it must be.
std::vector<std::string> handOverPlaces() {
  std::vector<std::string> places = {std::string(kPluginPreferences), kFrameworkInPlace,
                                     "/Library/Application Support/Microsoft"};
  for (const Relocation& plugin : kBrowserPluginSources) places.emplace_back(plugin.destination);
  for (const FirefoxPiece* piece : kFirefoxPieces) places.push_back(ActivePath(*piece));
  for (const Relocation& component : kPrintComponentSources)
    places.emplace_back(component.destination);
  for (const char* person : kPeople)
    for (const char* folder : {"Application Scripts", "Group Containers"})
      places.push_back("/Users/" + std::string(person) + "/Library/" + folder);
  return places;
}

// What the removal of any editor copy takes, as described, though other
// copies stay: the product installer's logs, the updater (its own
// uninstaller's doing), the remover service of the product, and the
// plug-in for Firefox, which no copy hands back.
const std::vector<std::string> kGoWithEveryEditorCopy = {
    cleaner::ProductInstallerLogPath("com.korvath.Quillar.Pro"),
    cleaner::ProductInstallerLogPath(cleaner::kRefinexBundleIdentifier),
    std::string(simulator::stand_ins::kUpdaterFolder),
    "/Library/LaunchDaemons/com.korvath.Quillar.RemoverTool.plist",
    "/Library/PrivilegedHelperTools/com.korvath.Quillar.RemoverTool",
    std::string(components::kBrowserPlugins[2].path),
};

// Folders a Mac has, or that a browser makes for itself, which the
// products' installers made on the twin-less machine: the folder itself may
// stay, empty or holding only others of these.
const std::vector<std::string> kFoldersOfTheSystemAndBrowsers = {
    "/Applications/Utilities",
    "/Library/Automator",
    "/Library/Caches",
    "/Library/Frameworks",
    "/Library/Internet Plug-ins",
    "/Library/LaunchAgents",
    "/Library/PDF Services",
    "/Library/QuickLook",
    "/Library/Spotlight",
    "/Library/Application Support/Mozilla",
    "/Library/Application Support/Mozilla/Extensions",
    std::string(kFirefoxExtensionsFolder),
    std::string(kNativeMessagingHostsFolder),
    "/Library/Google",
    "/Library/Google/Chrome",
    "/Library/Google/Chrome/NativeMessagingHosts",
    "/Users/alice/Library/Application Support/Google",
    "/Users/alice/Library/Application Support/Google/Chrome",
    "/Users/alice/Library/Application Support/Google/Chrome/External Extensions",
    "/Users/sam/Library/Application Support/Google",
    "/Users/sam/Library/Application Support/Google/Chrome",
    "/Users/sam/Library/Application Support/Google/Chrome/External Extensions",
};

bool isUnder(const std::string& path, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders)
    if (path == folder || path.starts_with(folder + "/")) return true;
  return false;
}

struct Allowed {
  std::vector<std::string> mayChange;  // there in both, other contents or other items below
  std::vector<std::string> mayGo;      // the twin's, gone
  std::vector<std::string> mayStay;    // folders themselves, whatever the twin has
};

// Every difference from the twin, as lines a person reads: "left" is what
// the twin never had, "gone" and "changed" what it has.
std::vector<std::string> differencesFrom(const MachineManifest& twin, const MachineManifest& after,
                                         const Allowed& allowed) {
  std::vector<std::string> differences;
  for (const auto& [path, item] : twin.items()) {
    if (isUnder(path, kVolatile)) continue;
    const auto found = after.items().find(path);
    if (found == after.items().end()) {
      if (!isUnder(path, allowed.mayGo) && !isUnder(path, allowed.mayChange))
        differences.push_back("gone: " + path);
    } else if (found->second != item && !isUnder(path, allowed.mayChange)) {
      differences.push_back("changed: " + path + " (" + item + " -> " + found->second + ")");
    }
  }
  const auto mayStay = [&](const std::string& path, const std::string& item) {
    const bool folder = item.starts_with("40");  // the mode of a directory, in octal
    const auto& stays = allowed.mayStay;
    return folder &&
           (std::find(stays.begin(), stays.end(), path) != stays.end() ||
            std::find(kFoldersOfTheSystemAndBrowsers.begin(), kFoldersOfTheSystemAndBrowsers.end(),
                      path) != kFoldersOfTheSystemAndBrowsers.end());
  };
  for (const auto& [path, item] : after.items()) {
    if (twin.holds(path) || isUnder(path, kVolatile) || isUnder(path, allowed.mayChange) ||
        mayStay(path, item))
      continue;
    differences.push_back("left: " + path);
  }
  return differences;
}

// Which copies a machine gets, in this order; the twin of a run lacks
// those the run removes.
struct Copies {
  bool editorKX = false;
  bool editorBeta = false;
  bool viewer = false;
  // Office 2016 with the add-ins of this editor track in place.
  std::optional<std::string> officeAddInsOf;
};

std::unique_ptr<TestMachine> layMachine(const Copies& copies) {
  auto machine = std::make_unique<TestMachine>();
  layToolBundle(*machine);
  if (copies.officeAddInsOf)
    for (auto application :
         {OfficeApplication::Word, OfficeApplication::PowerPoint, OfficeApplication::Excel})
      machine->installOfficeApplication({application, "16.80.1"});
  if (copies.editorKX) machine->installQuillar({.track = "KX", .version = "21.001.20145"});
  if (copies.editorBeta) machine->installQuillar({.track = "Beta", .version = "22.001.20001"});
  if (copies.viewer) machine->installPerusa({.track = "KX", .version = "21.001.20145"});
  if (copies.officeAddInsOf) machine->installOfficeAddIns(*copies.officeAddInsOf);
  return machine;
}

class LeftBehindTest : public testing::Test {
 protected:
  void removeWith(const Copies& laid, const Copies& twinOf,
                  const std::vector<std::string>& arguments) {
    machine = layMachine(laid);
    twin = MachineManifest::of(layMachine(twinOf)->hostRoot());
    const ToolRun run = runTool(*machine, arguments);
    ASSERT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
    after = MachineManifest::of(machine->hostRoot());
  }

  std::unique_ptr<TestMachine> machine;
  MachineManifest twin;
  MachineManifest after;
};

TEST_F(LeftBehindTest, OneOfTwoEditorCopiesGoesWithItsTrackAndTheOtherKeepsAllItsOwn) {
  removeWith({.editorKX = true, .editorBeta = true, .viewer = true, .officeAddInsOf = "Beta"},
             {.editorBeta = true, .viewer = true, .officeAddInsOf = "Beta"},
             {"--cli", "--remove", "--quillar", "--yes", "--exclude", kEditorBeta});

  std::vector<std::string> mayChange = handOverPlaces();
  // Their install dates are the time each machine was laid.
  mayChange.emplace_back("/private/var/db/receipts");
  EXPECT_THAT(differencesFrom(twin, after, {mayChange, kGoWithEveryEditorCopy}), IsEmpty());

  EXPECT_FALSE(machine->exists(kPayloadRoot + "/KX"));
  for (const char* person : kPeople)
    EXPECT_FALSE(machine->exists(cleaner::UserSupportFolderOfTrack(person, "KX"))) << person;
  // The copy that stays owns the shared components now.
  ExpectEditorsComponentsFrom(*machine, kEditorBeta, "Beta");
  EXPECT_EQ(machine->readFile(kFrameworkInPlace + "/Versions/A/MacPGSM"),
            machine->readFile(kPayloadRoot + "/Beta/MacPGSM.framework/Versions/A/MacPGSM"));
  EXPECT_EQ(machine->readFile(kWordAddIn),
            machine->readFile(kPayloadRoot + "/Beta/linkCreation.dotm"));
}

TEST_F(LeftBehindTest, TheLastEditorCopyGoesAndTheViewerThatStaysKeepsItsBrowserPieces) {
  removeWith({.editorKX = true, .viewer = true}, {.viewer = true},
             {"--cli", "--remove", "--quillar", "--yes"});

  std::vector<std::string> mayChange = handOverPlaces();
  mayChange.emplace_back("/private/var/db/receipts");
  // The editor's synchroniser folder, emptied of its track's: the maker's
  // empty folders go only with the last copy of either product.
  EXPECT_THAT(differencesFrom(twin, after,
                              {mayChange,
                               kGoWithEveryEditorCopy,
                               {"/Library/Application Support/Korvath/Synchronizer"}}),
              IsEmpty());

  ExpectPluginsFrom(*machine, kViewer);
  ExpectCopyOf(*machine, ViewerStagedHostPath("KX"), ActivePath(kNativeMessagingHost),
               PieceKind::Folder);
  EXPECT_FALSE(machine->exists(ActivePath(kPackedExtension))) << "an editor's piece";
  for (const auto& item : components::kProductionChromeExtensionFiles) {
    if (item.path.find(components::kUserNamePlaceholder) == std::string_view::npos) {
      EXPECT_TRUE(machine->exists(item.path)) << item.path;
      continue;
    }
    for (const char* person : kPeople) {
      const std::string path =
          platform::replacingOccurrences(item.path, components::kUserNamePlaceholder, person);
      EXPECT_TRUE(machine->exists(path)) << path;
    }
  }
}

TEST_F(LeftBehindTest, EveryCopyGoesAndNoFolderOfTheMakersNorFileOfAProductStays) {
  removeWith({.editorKX = true, .editorBeta = true, .viewer = true}, {},
             {"--cli", "--remove", "--quillar", "--perusa", "--yes"});

  // Launch services still knows the viewer copies: the tool forgets the
  // editor copies it removed, as described.
  EXPECT_THAT(differencesFrom(twin, after, {{"/private/var/db/lsregister"}}), IsEmpty());
  for (const auto& folder : leftovers::kMakersFolders)
    EXPECT_FALSE(machine->exists(folder.path)) << folder.path;
  for (const char* person : kPeople) {
    const std::string folder = platform::replacingOccurrences(
        leftovers::kMakersUserFolder.path, leftovers::kUserNamePlaceholder, person);
    EXPECT_FALSE(machine->exists(folder)) << folder;
  }
}

}  // namespace
}  // namespace quiltest
