// Root removes in folders that users can write: a link a user planted there
// is never gone through, so nothing outside their reach is removed.
#include <filesystem>

#include "tests/helper/remover_fixture.h"
#include "tests/platform/outside_folder.h"

namespace {

using quiltest::OutsideFolder;
using quiltest::RemoverTest;
using testing::HasSubstr;

// Plants links owned by alice on paths the remover has to walk, runs a removal as root, then
// checks the files at the far end and what the uninstall log says. SetUp lays the common scene: a
// product folder of alice's, a file of root's under /Library/Keychains, and a file list with one
// entry. A link has to stand before the remover is called, since the path is resolved during the
// call. One test covers the other side, a link of the system that is followed.
class PlantedLinksTest : public RemoverTest {
 protected:
  void SetUp() override {
    skipUnlessRoot();
    // A skip raised in a called function ends that function alone, so without this return the
    // set-up would go on and make files for alice without root.
    if (IsSkipped()) return;
    // A copy the user installed in their own Applications folder.
    machine.makeFolder(kAliceProducts, 0755, "alice");
    machine.makeFolder(kProductFolder, 0755, "alice");
    remover.setAppPath(std::string(kProductFolder) + "/Korvath Quillar Pro.app");
    machine.writeFile("/Library/Keychains/Plug-ins/System.keychain", "root's");
    // The path is relative to the folder that holds the app, so this entry means Support/Plug-ins
    // inside kProductFolder; a tab parts it from its kind.
    machine.writeFile(kList, "Support/Plug-ins\tfolder\n");
  }

  static constexpr const char* kAliceProducts = "/Users/alice/Applications";
  static constexpr const char* kProductFolder = "/Users/alice/Applications/Korvath Quillar KX";
  static constexpr const char* kList =
      "/Applications/QuilCleanerTool.app/Contents/Resources/FileList_QKX.txt";
};

TEST_F(PlantedLinksTest, AListEntryBehindAPlantedLinkIsNotRemoved) {
  plantLink(std::string(kProductFolder) + "/Support", "/Library/Keychains", "alice");

  remover.listToDelete(kList);

  EXPECT_EQ(machine.readFile("/Library/Keychains/Plug-ins/System.keychain"), "root's");
  const std::string entry = std::string(kProductFolder) + "/Support/Plug-ins";
  // The whole log is compared, so an extra line fails the test too. The reason ends in a full stop
  // and the log line adds its own, hence the two dots.
  EXPECT_EQ(uninstallLog(), "ErrorRemovingFile " + entry + ", Error The path “" + entry +
                                "” passes through “" + kProductFolder +
                                "/Support”, a symbolic link that another user made..\n");
}

TEST_F(PlantedLinksTest, AListEntryBehindALinkOutOfTheMachineReachesNothingThere) {
  OutsideFolder outside;
  machine.writeFile(kList, "Support/tree\tfolder\n");
  const std::string link = std::string(kProductFolder) + "/Support";
  for (const std::string& target :
       {outside.folder(), OutsideFolder::relativeTarget(machine.host(link), outside.folder())}) {
    // On the first pass there is no link yet, and remove does not treat that as an error. On the
    // second it takes away the link itself, not its target, so that the relative one can be
    // planted under the same name.
    std::filesystem::remove(machine.host(link));
    plantLink(link, target, "alice");
    remover.listToDelete(kList);
    outside.expectUntouched();
  }
}

TEST_F(PlantedLinksTest, APlantedLinkOnAnAbsoluteEntrysWayIsNotGoneThrough) {
  machine.makeFolder("/Library/Application Support/Korvath", 0755, "alice");
  plantLink("/Library/Application Support/Korvath/Quillar", "/Library/Keychains", "alice");

  remover.deleteAtPath("/Library/Application Support/Korvath/Quillar/Plug-ins");

  EXPECT_TRUE(machine.exists("/Library/Keychains/Plug-ins/System.keychain"));
  EXPECT_THAT(
      uninstallLog(),
      HasSubstr("ErrorRemovingFile /Library/Application Support/Korvath/Quillar/Plug-ins, "));
}

TEST_F(PlantedLinksTest, RootsOwnLinksAreGoneThrough) {
  // "/tmp" is the system's link to "/private/tmp".
  machine.writeFile("/private/tmp/com.korvath.Quillar.KX/state", "x");
  remover.deleteAtPath("/tmp/com.korvath.Quillar.KX");
  EXPECT_FALSE(machine.exists("/private/tmp/com.korvath.Quillar.KX"));
  EXPECT_EQ(uninstallLog(), "Removed /tmp/com.korvath.Quillar.KX.\n");
}

TEST_F(PlantedLinksTest, TheProductFolderBehindAPlantedLinkKeepsItsStrayItems) {
  machine.writeFile("/Library/Korvath Quillar KX/.DS_Store", "root's");
  machine.writeFile("/Library/Korvath Quillar KX/Icon\r", "root's");
  // SetUp made this folder, and a link can't take its name while it exists. With the link to
  // /Library in place, kProductFolder leads to the folder filled above.
  std::filesystem::remove_all(machine.host(kAliceProducts));
  plantLink(kAliceProducts, "/Library", "alice");

  remover.removeStrayItemsFromFolder(kProductFolder);
  remover.deleteParentFolder(kProductFolder);

  EXPECT_TRUE(machine.exists("/Library/Korvath Quillar KX/.DS_Store"));
  EXPECT_TRUE(machine.exists("/Library/Korvath Quillar KX/Icon\r"));
  EXPECT_EQ(uninstallLog(), "ErrorRemovingFile " + std::string(kProductFolder) + ".\n");
}

TEST_F(PlantedLinksTest, TheOlderLogSweepDoesNotGoThroughLinks) {
  machine.makeFolder("/Users/alice/Stash", 0755, "alice");
  machine.writeFile("/Users/alice/Stash/Uninst-keep.log", "alice's", "alice");
  machine.writeFile("/Users/alice/notes.txt", "alice's", "alice");
  // This link leads to a folder with a matching log in it, the next has a matching name itself:
  // the sweep must not enter the first and must delete the second without touching notes.txt.
  plantLink("/Library/Application Support/Stash", "/Users/alice/Stash", "alice");
  plantLink("/Library/Application Support/Uninst-link.log", "/Users/alice/notes.txt", "alice");

  remover.createTemporaryLogFile();

  EXPECT_EQ(machine.readFile("/Users/alice/Stash/Uninst-keep.log"), "alice's");
  EXPECT_EQ(machine.readFile("/Users/alice/notes.txt"), "alice's");
  EXPECT_TRUE(machine.exists("/Library/Application Support/Stash"));
  EXPECT_FALSE(machine.exists("/Library/Application Support/Uninst-link.log"))
      << "a link named like a log goes, as a link";
}

}  // namespace
