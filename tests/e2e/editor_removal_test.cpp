// The real helper removing two editor copies of different tracks for the
// signed stand-in tool, on a machine that also holds a viewer copy and two
// users: every item of the two copies goes, and with them what only an
// editor copy needs; the viewer copy, which stays, hands its plug-ins and
// its native messaging host back, and nothing else changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "cleaner-helper/remover/TFRemoverTool.h"
#include "platform/hosted/conventions/receipts.h"
#include "platform/path.h"
#include "platform/string_format.h"
#include "products/ProductLeftovers.h"
#include "products/SharedComponentPaths.h"
#include "protocol/EditorInstallation.h"
#include "protocol/HandedOverComponents.h"
#include "simulator/machine/editor_copies.h"
#include "simulator/machine/product_layout.h"
#include "simulator/products/product_layout.h"
#include "tests/e2e/helper_run.h"
#include "tests/helper/remover_fixture.h"
#include "tests/support/machine_manifest.h"

namespace quiltest {
namespace {

namespace components = shared_components;
namespace conventions = platform::hosted::conventions;
namespace stand_ins = simulator::stand_ins;
using simulator::ProductCopySpec;
using simulator::RemoverToolSpec;
using testing::Contains;
using testing::HasSubstr;

// What lies below each of these changes while the machine runs.
const std::vector<std::string> kVolatile = {
    "/private/tmp",
    "/private/var/log",
    "/private/var/run",
    "/private/var/folders",
    "/private/var/db/quil-stand-ins",
};

// The volume decides where the receipts of packages bound to the copy's own volume are expected;
// the test leaves it at "/" for both copies.
struct RemovedCopy {
  std::string app;
  std::string track;
  std::string volume = "/";
};

// Every item the removal of `copy` takes: what its installer laid beside
// the file list, the list's items, the application and its folder.
std::vector<std::string> itemsOf(const RemovedCopy& copy) {
  // The folder enters the list itself, and isAtOrBelowAny then covers whatever lies in it. The
  // relative layout entries added below are therefore covered twice, the absolute ones outside the
  // folder just once.
  const std::string folder = platform::path::deletingLastComponent(copy.app);
  std::vector<std::string> items = {
      copy.app,
      folder,
      platform::format(cleaner::kApplicationManagerReferenceFormat, copy.track),
  };
  // Packages of another kind than Always are passed over, so this list demands nothing about their
  // receipts. For the rest both the receipt and the bill of materials must go, from the copy's
  // volume or from "/" as the package says.
  for (const auto& package : cleaner::kEditorPackages) {
    if (package.kind != cleaner::EditorPackageKind::Always) continue;
    const std::string id = simulator::InstalledPackageIdentifier(package, copy.track);
    const std::string volume = package.onCopyVolume ? copy.volume : "/";
    items.push_back(conventions::receiptPath(volume, id));
    items.push_back(conventions::billOfMaterialsPath(volume, id));
  }
  // Track "11" has a layout of its own whose paths are used as written. The other tracks share one
  // layout, and withTrackName adapts its paths to the track.
  const bool version11 = copy.track == "11";
  const auto layout = simulator::readProductLayout(version11 ? simulator::kVersion11EditorLayout
                                                             : simulator::kEditorLayout);
  for (const auto& entry : layout.value()) {
    const std::string path =
        version11 ? entry.path : simulator::withTrackName(entry.path, copy.track);
    // A relative entry is counted from the folder that holds the application, not from inside the
    // application.
    items.push_back(
        platform::path::isAbsolute(path) ? path : platform::path::appendingComponent(folder, path));
  }
  return items;
}

// What every editor copy shares, gone with the last of them. (The updater
// serves the viewer's copies too.)
const std::vector<std::string> kSharedEditorItems = {
    cleaner::ProductInstallerLogPath("com.korvath.Quillar.Pro"),
    cleaner::ProductInstallerLogPath(cleaner::kRefinexBundleIdentifier),
    std::string(stand_ins::kApplicationManagerFolder),
    std::string(stand_ins::kApplicationManagerSupportFolder),
    "/Library/LaunchDaemons/com.korvath.Quillar.RemoverTool.plist",
    "/Library/PrivilegedHelperTools/com.korvath.Quillar.RemoverTool",
};

// What the end of the run takes when only the viewer copy stays, and what
// the viewer cannot hand back: the Firefox plug-in and the print components.
std::vector<std::string> itemsOnlyAnEditorNeeds() {
  std::vector<std::string> items;
  for (const auto& folder : leftovers::kEditorSharedFolders) items.emplace_back(folder.path);
  for (const char* user : {"alice", "bob"})
    for (const auto& item : leftovers::kEditorUserItems)
      items.push_back(
          platform::replacingOccurrences(item.path, leftovers::kUserNamePlaceholder, user));
  items.emplace_back(components::kBrowserPlugins[2].path);
  for (const auto& component : components::kPrintComponents) items.emplace_back(component.path);
  return items;
}

// The beta extension's files, the system's and every user's.
std::vector<std::string> betaChromeFiles() {
  std::vector<std::string> files;
  for (const auto& item : components::kBetaChromeExtensionFiles)
    for (const char* user : {"alice", "bob"})
      files.push_back(
          platform::replacingOccurrences(item.path, components::kUserNamePlaceholder, user));
  return files;
}

struct SecondCopyCase {
  const char* name;
  ProductCopySpec copy;
  const char* track;
  bool takesTheBetaExtension;
  friend void PrintTo(const SecondCopyCase& c, std::ostream* out) { *out << c.name; }
};

class EditorCopiesEndToEnd : public testing::TestWithParam<SecondCopyCase> {
 protected:
  EditorCopiesEndToEnd()
      : machine_(MachineOptions{.users = {{"alice", {}}, {"bob", {}}}, .trustTestSigning = true}) {}

  // A missing file answers false before readPlist is tried, so a deleted preferences file counts
  // as the key being gone. For a key that must stay, the same answer makes the check fail.
  bool hasPreference(std::string_view user, std::string_view domain, const char* key) {
    const std::string file =
        "/Users/" + std::string(user) + "/Library/Preferences/" + std::string(domain) + ".plist";
    return machine_.exists(file) && machine_.readPlist(file).value.find(key) != nullptr;
  }

  TestMachine machine_;
};

TEST_P(EditorCopiesEndToEnd, TakeEveryItemOfBothCopiesAndNothingElse) {
  installToolBundle(machine_, SenderKind::SignedTool);
  // The first copy's own tool fails, the second has none: the uninstall
  // sequence removes both.
  const std::string kx = machine_.installQuillar(
      {.track = "KX",
       .version = "21.001.20145",
       .removerTool = RemoverToolSpec{.behaviour = {.exitStatus = 3, .removes = false}}});
  const std::string second = machine_.installQuillar(GetParam().copy);
  const std::string viewer = machine_.installPerusa({.track = "KX", .version = "21.001.20145"});
  const auto before = MachineManifest::of(machine_.hostRoot());

  const auto run =
      runHelper(machine_, SenderKind::SignedTool,
                {{"--delay", "2", "--quillar", kx, "--quillar", second, "--cleaner", kToolBundle}});
  ASSERT_EQ(run.helperExitStatus, 0);
  const auto after = MachineManifest::of(machine_.hostRoot());

  std::vector<std::string> mustGo = kSharedEditorItems;
  for (const RemovedCopy& copy : {RemovedCopy{kx, "KX"}, RemovedCopy{second, GetParam().track}}) {
    const auto items = itemsOf(copy);
    mustGo.insert(mustGo.end(), items.begin(), items.end());
  }
  const auto onlyEditors = itemsOnlyAnEditorNeeds();
  mustGo.insert(mustGo.end(), onlyEditors.begin(), onlyEditors.end());
  if (GetParam().takesTheBetaExtension) {
    const auto beta = betaChromeFiles();
    mustGo.insert(mustGo.end(), beta.begin(), beta.end());
  }
  // The viewer's own native messaging host takes the editors' place.
  const std::string host = handed_over::ActivePath(handed_over::kNativeMessagingHost);
  std::erase(mustGo, host);
  const std::string viewerHost = handed_over::ViewerStagedHostPath("KX") + "/Contents/Info.plist";
  ASSERT_TRUE(machine_.exists(host + "/Contents/Info.plist"));
  EXPECT_EQ(machine_.readFile(host + "/Contents/Info.plist"), machine_.readFile(viewerHost));
  for (const std::string& item : mustGo)
    if (before.holds(item)) {
      EXPECT_FALSE(after.holds(item)) << "left behind: " << item;
    }

  // Nothing else goes or changes but the plug-ins the viewer hands back.
  std::vector<std::string> judgedElsewhere = kVolatile;
  judgedElsewhere.insert(judgedElsewhere.end(), mustGo.begin(), mustGo.end());
  judgedElsewhere.push_back(host);
  std::vector<testing::Matcher<std::string>> handedBack;
  for (const auto& plugin : handed_over::kBrowserPluginSources)
    handedBack.push_back(testing::StartsWith("changed: " + std::string(plugin.destination) +
                                             "/Contents/Info.plist ("));
  handedBack.push_back(
      testing::StartsWith("changed: " + std::string(handed_over::kPluginPreferences) + " ("));
  EXPECT_THAT(before.changesOutside(after, judgedElsewhere),
              testing::UnorderedElementsAreArray(handedBack));
  EXPECT_TRUE(after.holds(viewer));
  EXPECT_TRUE(after.holds(std::string(stand_ins::kUpdaterFolder))) << "it serves the viewer";

  // The editor copies' keys go from every user's preferences (unless the
  // whole file went), the viewer's stay.
  for (const char* user : {"alice", "bob"}) {
    EXPECT_TRUE(eventually([&] {
      return !hasPreference(user, "com.korvath.Quillar.Pro", "KX") &&
             !hasPreference(user, "com.korvath.Quillar.Pro", GetParam().track);
    })) << user;
    EXPECT_TRUE(hasPreference(user, "com.korvath.Perusa", "KX")) << user;
  }

  // Both uninstall logs are in the shared log, after the dispatch's lines.
  const auto log = readSharedLog(machine_);
  const auto entryWith = [&](const std::string& text) {
    return std::count_if(log.messages.begin(), log.messages.end(),
                         [&](const std::string& m) { return m.find(text) != std::string::npos; });
  };
  for (const char* track : {"KX", GetParam().track}) {
    EXPECT_EQ(entryWith("Removed " +
                        platform::format(cleaner::kApplicationManagerReferenceFormat, track) + "."),
              1)
        << log.raw;
  }
  EXPECT_THAT(log.messages,
              Contains(HasSubstr("CleanerHelper: Launch of RemoverTool [" + kx +
                                 "/Contents/Helpers/Quillar Uninstaller.app/Contents/MacOS/"
                                 "RemoverTool] terminated unexpectedly. Termination Reason=[1]")));
  EXPECT_THAT(log.messages, Contains(HasSubstr("CleanerHelper: RemoverTool doesn't exist at [" +
                                               second + "/Contents/")));
  EXPECT_EQ(entryWith("Removed the application manager."), 1) << "with the second copy";
}

INSTANTIATE_TEST_SUITE_P(
    SecondCopies, EditorCopiesEndToEnd,
    testing::Values(SecondCopyCase{"Version11", {.version = "11.0.10"}, "11", false},
                    SecondCopyCase{
                        "BetaTrack", {.track = "Beta", .version = "22.001.20001"}, "Beta", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quiltest
