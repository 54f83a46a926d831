// The remover's elementary steps: one path, the product folder and its stray
// items, package receipts, the volume, the product's own remover service.
#include <filesystem>

#include "platform/hosted/conventions/receipts.h"
#include "platform/workspace.h"
#include "tests/helper/remover_fixture.h"
#include "tests/support/scoped_mount.h"
#include "tests/support/scratch_root.h"

namespace {

using platform::hosted::conventions::billOfMaterialsPath;
using platform::hosted::conventions::receiptPath;
using quiltest::RemoverTest;
using testing::HasSubstr;
using testing::MatchesRegex;

using PathRemovalTest = RemoverTest;

// ---- deleteAtPath

TEST_F(PathRemovalTest, DeleteAtPathRemovesFilesAndWholeFolders) {
  // The file sits two levels below the folder that gets deleted, so the first call can pass only
  // if deletion is recursive.
  machine.writeFile("/Library/Caches/com.korvath.Quillar.KX/a/b.db", "x");
  machine.writeFile("/Library/Preferences/com.korvath.Quillar.Installer.KX.plist", "x");

  remover.deleteAtPath("/Library/Caches/com.korvath.Quillar.KX");
  remover.deleteAtPath("/Library/Preferences/com.korvath.Quillar.Installer.KX.plist");
  // A second deletion of the same folder takes the missing branch: it is logged as FileMissing,
  // not as an error, so callers may pass paths that are already gone.
  remover.deleteAtPath("/Library/Caches/com.korvath.Quillar.KX");

  EXPECT_FALSE(machine.exists("/Library/Caches/com.korvath.Quillar.KX"));
  EXPECT_FALSE(machine.exists("/Library/Preferences/com.korvath.Quillar.Installer.KX.plist"));
  // The whole log is compared, which fixes one line per call in call order, each ending in a full
  // stop and a newline.
  EXPECT_EQ(uninstallLog(),
            "Removed /Library/Caches/com.korvath.Quillar.KX.\n"
            "Removed /Library/Preferences/com.korvath.Quillar.Installer.KX.plist.\n"
            "FileMissing /Library/Caches/com.korvath.Quillar.KX.\n");
}

// The existence check inside deleteAtPath follows the link, finds no target and stops before
// removing anything. The expectation on machine.exists works because that helper looks at the link
// itself; a check that followed it would report false here.
TEST_F(PathRemovalTest, ADanglingLinkCountsAsMissingAndStays) {
  machine.makeLink("/Library/Caches/dangling", "/Library/nowhere");
  remover.deleteAtPath("/Library/Caches/dangling");
  EXPECT_TRUE(machine.exists("/Library/Caches/dangling"));
  EXPECT_EQ(uninstallLog(), "FileMissing /Library/Caches/dangling.\n");
}

// Counterpart of the dangling link: the target exists, so the path counts as present, but the
// removal acts on the link. Following it at that point would destroy a file outside the folder
// being cleaned.
TEST_F(PathRemovalTest, ALinkGoesAsALinkAndItsTargetStays) {
  machine.writeFile("/Library/Keep/target.plist", "keep");
  machine.makeLink("/Library/Caches/link", "/Library/Keep/target.plist");
  remover.deleteAtPath("/Library/Caches/link");
  EXPECT_FALSE(machine.exists("/Library/Caches/link"));
  EXPECT_EQ(machine.readFile("/Library/Keep/target.plist"), "keep");
  EXPECT_EQ(uninstallLog(), "Removed /Library/Caches/link.\n");
}

TEST_F(PathRemovalTest, AFailedRemovalGivesTheErrorDescription) {
  // Even root cannot remove a mount point.
  quiltest::ScopedMount busy("tmpfs", machine.host("/Library/Busy"));
  // Mounting can fail, for instance without the needed rights. Without a mount the folder would be
  // removable and the expected error would not occur, so the case is skipped.
  if (!busy.mounted()) GTEST_SKIP() << busy.failure();
  remover.deleteAtPath("/Library/Busy");
  EXPECT_TRUE(std::filesystem::is_directory(machine.host("/Library/Busy")));
  // The error text comes from the system, so the pattern accepts any non-empty description on a
  // single line and fixes just the prefix, the path and the closing full stop.
  EXPECT_THAT(uninstallLog(), MatchesRegex("ErrorRemovingFile /Library/Busy, Error [^\n]+\\.\n"));
}

// ---- deleteParentFolder and removeStrayItemsFromFolder

struct ParentFolderCase {
  // Becomes the suffix of the test's name, so it has to be unique in the suite and made of
  // characters that GoogleTest accepts there.
  const char* name;
  std::function<void(quiltest::TestMachine&)> setUp;
  // Just the first word of the expected line. The test appends the path, so "Removed" becomes
  // "Removed /Applications/Korvath Quillar KX." and a newline.
  const char* logLine;
  // True when something still exists at the path afterwards, be it a folder, a file or a link. It
  // is false for "Missing" because nothing was there to begin with.
  bool folderStays;
  friend void PrintTo(const ParentFolderCase& test, std::ostream* out) { *out << test.name; }
};

class DeleteParentFolder : public RemoverTest,
                           public testing::WithParamInterface<ParentFolderCase> {};

constexpr const char* kProductFolder = "/Applications/Korvath Quillar KX";

TEST_P(DeleteParentFolder, RemovesOnlyAnEmptyFolder) {
  GetParam().setUp(machine);
  remover.deleteParentFolder(kProductFolder);
  EXPECT_EQ(machine.exists(kProductFolder), GetParam().folderStays);
  EXPECT_EQ(uninstallLog(), std::string(GetParam().logLine) + " " + kProductFolder + ".\n");
}

// The checks run from absent, to not a real folder, to not empty, and each outcome has its own log
// word. The lambdas need no capture for kProductFolder because it has namespace scope.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteParentFolder,
    testing::Values(ParentFolderCase{"Missing", [](auto&) {}, "FileMissing", false},
                    ParentFolderCase{"AFile", [](auto& m) { m.writeFile(kProductFolder, "x"); },
                                     "MissingDirectory", true},
                    ParentFolderCase{"ALinkToAnEmptyFolder",
                                     [](auto& m) {
                                       // The link's target is an empty folder, so emptiness cannot
                                       // be what saves it: the path is refused because it is a
                                       // link, even though it leads to a directory.
                                       m.makeFolder("/Library/Empty");
                                       m.makeLink(kProductFolder, "/Library/Empty");
                                     },
                                     "MissingDirectory", true},
                    ParentFolderCase{"Empty", [](auto& m) { m.makeFolder(kProductFolder); },
                                     "Removed", false},
                    ParentFolderCase{"HoldingOnlyDSStore",
                                     [](auto& m) {
                                       // One hidden Finder file is enough to make the folder
                                       // non-empty. deleteParentFolder does not clear it; that is
                                       // why removeStrayItemsFromFolder has to run first.
                                       m.writeFile(std::string(kProductFolder) + "/.DS_Store", "x");
                                     },
                                     "ErrorRemovingFile", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct StrayItemsCase {
  const char* name;
  // No value and an empty string are separate cases. Both leave .DS_Store in place, but the test
  // expects the "no track name" line just for the missing value.
  std::optional<std::string> track;
  const char* folder;
  // Also decides the folder's fate: Icon goes in each case, so .DS_Store is the one item that can
  // keep the folder from being empty.
  bool finderFileGoes;
  friend void PrintTo(const StrayItemsCase& test, std::ostream* out) { *out << test.name; }
};

class RemoveStrayItems : public RemoverTest, public testing::WithParamInterface<StrayItemsCase> {};

TEST_P(RemoveStrayItems, ClearTheIconAndTheProductFoldersFinderFile) {
  // The track has to be in the context before the call, since the remover compares the folder's
  // name with the name it derives from this track.
  remover.context().copy.track = GetParam().track;
  const std::string folder = GetParam().folder;
  machine.writeFile(folder + "/.DS_Store", "finder");
  // Finder's custom icon file really has a carriage return at the end of its name. Without it the
  // test would plant a different file.
  machine.writeFile(folder + "/Icon\r", "icon");

  // The order matters: the stray items have to go before deleteParentFolder, which removes an
  // empty folder and nothing else.
  remover.removeStrayItemsFromFolder(folder);
  remover.deleteParentFolder(folder);

  EXPECT_FALSE(machine.exists(folder + "/Icon\r"));
  EXPECT_EQ(machine.exists(folder + "/.DS_Store"), !GetParam().finderFileGoes);
  EXPECT_EQ(machine.exists(folder), !GetParam().finderFileGoes);
  const std::string log = uninstallLog();
  // A substring is matched because the log can also hold the "Skipped" line. With track "KX" and
  // folder "/Applications/Tools", .DS_Store stays, so the line starts with "ErrorRemovingFile".
  EXPECT_THAT(log, HasSubstr((GetParam().finderFileGoes ? "Removed " : "ErrorRemovingFile ") +
                             folder + ".\n"));
  if (!GetParam().track) {
    EXPECT_THAT(log, HasSubstr("Skipped " + folder + "/.DS_Store: no track name.\n"));
  }
}

// The last path component has to equal the product name for the track, while the parent folders
// are free. "KX" therefore matches ".../Korvath Quillar KX" but not ".../Korvath Quillar Beta".
// The last case ends in a space on purpose: the product name joined with an empty track would give
// just that folder, and it still must not match.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveStrayItems,
    testing::Values(
        StrayItemsCase{"ProductFolderOfTheTrack", "KX", "/Applications/Korvath Quillar KX", true},
        StrayItemsCase{"ProductFolderOnAVolume", "Beta",
                       "/Volumes/External Disk/Apps/Korvath Quillar Beta", true},
        StrayItemsCase{"AnotherTracksFolder", "KX", "/Applications/Korvath Quillar Beta", false},
        StrayItemsCase{"AMovedCopysFolder", "KX", "/Applications/Tools", false},
        // Version 11 lives in "Korvath Quillar XI Pro", whatever its track is called.
        StrayItemsCase{"Version11ProductFolder", "11", "/Applications/Korvath Quillar XI Pro",
                       true},
        StrayItemsCase{"Version11UnderItsTrack", "11", "/Applications/Korvath Quillar 11", false},
        StrayItemsCase{"NoTrack", std::nullopt, "/Applications/Korvath Quillar KX", false},
        StrayItemsCase{"EmptyTrack", "", "/Applications/Korvath Quillar ", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers a plain file and a path that does not exist. Both return before any removal is tried, and
// silently, unlike deleteParentFolder, which logs a line for each.
TEST_F(PathRemovalTest, StrayItemsOfSomethingThatIsNotAFolderAreLeftAlone) {
  machine.writeFile("/Applications/Korvath Quillar KX", "x");
  remover.removeStrayItemsFromFolder("/Applications/Korvath Quillar KX");
  remover.removeStrayItemsFromFolder("/Applications/Missing");
  EXPECT_EQ(machine.readFile("/Applications/Korvath Quillar KX"), "x");
  EXPECT_EQ(uninstallLog(), "");
}

// Mount points at the items' own paths make both removals fail. Two messages in the log show that
// a failed icon removal does not stop the attempt on .DS_Store, and that the icon comes first.
TEST_F(PathRemovalTest, StrayItemsThatCannotBeRemovedAreLogged) {
  const std::string folder = kProductFolder;
  quiltest::ScopedMount icon("tmpfs", machine.host(folder + "/Icon\r"));
  if (!icon.mounted()) GTEST_SKIP() << icon.failure();
  quiltest::ScopedMount finder("tmpfs", machine.host(folder + "/.DS_Store"));
  if (!finder.mounted()) GTEST_SKIP() << finder.failure();

  remover.removeStrayItemsFromFolder(folder);

  EXPECT_EQ(uninstallLog(), "Cannot remove the image for " + folder +
                                ".\nCould not remove .DS_Store in " + folder + ".\n");
}

// ---- obtainVolume

struct VolumeCase {
  const char* appPath;
  const char* volume;
  friend void PrintTo(const VolumeCase& test, std::ostream* out) { *out << test.appPath; }
};

// Derives from the plain GoogleTest class, not from RemoverTest: the volume is worked out from the
// path text, so no machine has to be set up.
class ObtainVolume : public testing::TestWithParam<VolumeCase> {};

TEST_P(ObtainVolume, IsTheStartUpVolumeOrTheMountPointUnderVolumes) {
  // Declared before the remover, and so destroyed after it, because the remover is built from this
  // root's services.
  const quiltest::ScratchRoot root;
  TFRemoverTool remover(root.services());
  remover.setAppPath(GetParam().appPath);
  EXPECT_EQ(remover.obtainVolume(), GetParam().volume);
}

// The result is "/Volumes/" plus the next component, and "/" for anything else. The match is
// case-sensitive and anchored at the start, so "/volumes/..." and "/Users/alice/Volumes/..." both
// give "/", as does "/Volumes" with no name after it. Percent signs have to come back unchanged,
// neither decoded as an escape nor expanded as a format.
INSTANTIATE_TEST_SUITE_P(
    Paths, ObtainVolume,
    testing::Values(VolumeCase{"/Applications/Korvath Quillar KX/Korvath Quillar Pro.app", "/"},
                    VolumeCase{"/Volumes/External Disk/Applications/Korvath Quillar Pro.app",
                               "/Volumes/External Disk"},
                    VolumeCase{"/Volumes/100% Backup/Korvath Quillar Pro.app",
                               "/Volumes/100% Backup"},
                    VolumeCase{"/Volumes/%@ %s/Korvath Quillar Pro.app", "/Volumes/%@ %s"},
                    VolumeCase{"/volumes/External Disk/Korvath Quillar Pro.app", "/"},
                    VolumeCase{"/Users/alice/Volumes/Disk/Korvath Quillar Pro.app", "/"},
                    VolumeCase{"/Volumes", "/"}));

// ---- forgetPkgId

struct ForgetCase {
  const char* name;
  // A wildcard pattern over package identifiers, in which a star stands for any run of characters,
  // including none.
  const char* pattern;
  // The identifiers from the test's own list that should be gone afterwards. An identifier missing
  // from that list would never be checked.
  std::vector<std::string> forgotten;
  friend void PrintTo(const ForgetCase& test, std::ostream* out) { *out << test.name; }
};

class ForgetPkgId : public RemoverTest, public testing::WithParamInterface<ForgetCase> {};

TEST_P(ForgetPkgId, ForgetsTheMatchingReceiptsOfTheStartUpVolumeOnly) {
  // The last two are near misses: another track, and "KXX", which starts with "KX". They catch a
  // pattern applied without regard for the dot after the track.
  const std::vector<std::string> receipts = {
      "com.korvath.quillar.KX.viewer.appsupport.pkg",
      "com.korvath.quillar.KX.viewer.browser.pkg",
      "com.korvath.quillar.KX.sca.config.application.single.pkg",
      "com.korvath.quillar.Classic.viewer.appsupport.pkg",
      "com.korvath.quillar.KXX.viewer.appsupport.pkg",
  };
  for (const auto& id : receipts) machine.addReceipt(id);
  // The same identifier on a second volume shows that a matching name alone is not enough: the
  // receipt there has to survive.
  const std::string volume = machine.addVolume("Ext");
  machine.addReceipt("com.korvath.quillar.KX.viewer.appsupport.pkg", volume);

  remover.forgetPkgId(GetParam().pattern);

  for (const auto& id : receipts) {
    const bool forgotten = std::find(GetParam().forgotten.begin(), GetParam().forgotten.end(),
                                     id) != GetParam().forgotten.end();
    // A package leaves a receipt and a bill of materials, and the two have to go or stay together.
    EXPECT_EQ(machine.exists(receiptPath("/", id)), !forgotten) << id;
    EXPECT_EQ(machine.exists(billOfMaterialsPath("/", id)), !forgotten) << id;
  }
  EXPECT_TRUE(machine.exists(receiptPath(volume, "com.korvath.quillar.KX.viewer.appsupport.pkg")));
  EXPECT_EQ(uninstallLog(), "") << "forgetting is not logged";
}

// In "UnifiedConfigurations" the inner star takes "single", while the "appsupport" and "browser"
// identifiers fail on the part before it. "NothingMatches" expects all five to stay, again without
// a log line.
INSTANTIATE_TEST_SUITE_P(
    Patterns, ForgetPkgId,
    testing::Values(ForgetCase{"OneIdentifier",
                               "com.korvath.quillar.KX.viewer.appsupport.pkg*",
                               {"com.korvath.quillar.KX.viewer.appsupport.pkg"}},
                    ForgetCase{"UnifiedConfigurations",
                               "com.korvath.quillar.KX.sca.config.application.*.pkg*",
                               {"com.korvath.quillar.KX.sca.config.application.single.pkg"}},
                    ForgetCase{
                        "NothingMatches", "com.korvath.quillar.Trunk.viewer.appsupport.pkg*", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- removePrivilegedHelperFromLaunchd

TEST_F(PathRemovalTest, TheProductsRemoverServiceGoesWithoutALogLine) {
  machine.writeFile("/Library/LaunchDaemons/com.korvath.Quillar.RemoverTool.plist", "x");
  machine.writeFile("/Library/PrivilegedHelperTools/com.korvath.Quillar.RemoverTool", "x");
  // A service of a different product, planted to prove that removal goes by exact name and not by
  // the shared "com.korvath" prefix.
  machine.writeFile("/Library/LaunchDaemons/com.korvath.Perusa.CleanerHelper.plist", "x");

  remover.removePrivilegedHelperFromLaunchd();

  EXPECT_FALSE(machine.exists("/Library/LaunchDaemons/com.korvath.Quillar.RemoverTool.plist"));
  EXPECT_FALSE(machine.exists("/Library/PrivilegedHelperTools/com.korvath.Quillar.RemoverTool"));
  EXPECT_TRUE(machine.exists("/Library/LaunchDaemons/com.korvath.Perusa.CleanerHelper.plist"));
  EXPECT_EQ(uninstallLog(), "");
}

// The plist and the tool are tried independently, so the absence of the first does not suppress
// the second message. Neither message ends in a newline, which is why the line from deleteAtPath
// follows directly and the three literals are joined without separators.
TEST_F(PathRemovalTest, AMissingRemoverServiceRunsIntoTheNextLine) {
  remover.removePrivilegedHelperFromLaunchd();
  remover.deleteAtPath("/Library/Caches/nothing");
  EXPECT_EQ(uninstallLog(),
            "RemoverTool::Quit - Unable to remove launchd plist"
            "RemoverTool::Quit - Unable to remove the privileged helper"
            "FileMissing /Library/Caches/nothing.\n");
}

}  // namespace
