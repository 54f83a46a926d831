// File lists: how entries are read, resolved and removed, and the lists the
// cleaner tool ships against the copies the machine builder installs.
#include <filesystem>

#include "cleaner-helper/remover/UninstallLogLines.h"
#include "protocol/FileList.h"
#include "simulator/machine/product_layout.h"
#include "tests/helper/remover_fixture.h"

namespace {

using quiltest::RemoverTest;

// ---- reading entries

struct EntriesCase {
  const char* name;
  const char* text;
  std::vector<std::string> entries;
  friend void PrintTo(const EntriesCase& test, std::ostream* out) { *out << test.name; }
};

class FileListEntriesTest : public testing::TestWithParam<EntriesCase> {};

TEST_P(FileListEntriesTest, AreTheLinesUpToTheirFirstTab) {
  EXPECT_EQ(FileListEntries(GetParam().text), GetParam().entries);
}

// Leading blanks and tabs are indentation, so the tab that ends an entry is the first one after
// its text begins: "\t\t/Library/B\tx" gives "/Library/B". A line with nothing but blanks gives no
// entry. Trailing blanks belong to the path, because a file name may end in one.
INSTANTIATE_TEST_SUITE_P(
    Texts, FileListEntriesTest,
    testing::Values(EntriesCase{"Empty", "", {}},
                    EntriesCase{"OnlyBlanksAndLineBreaks", " \n\t\n\r\n  ", {}},
                    EntriesCase{"OneLineWithoutALineFeed", "/Library/A", {"/Library/A"}},
                    EntriesCase{"TheRestAfterATabIsIgnored",
                                "Quillar Distiller.app\tfolder\tnotes\n/Library/B\tfile\n",
                                {"Quillar Distiller.app", "/Library/B"}},
                    EntriesCase{"IndentationAndEmptyLinesAreSkipped",
                                "\n\n   /Library/A\n\t\t/Library/B\tx\n\n",
                                {"/Library/A", "/Library/B"}},
                    EntriesCase{"BlanksInsideAndAtTheEndStay",
                                "/Library/Application Support/Korvath \n",
                                {"/Library/Application Support/Korvath "}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileListTrackName, EveryPlaceholderIsReplaced) {
  EXPECT_EQ(ReplacingTrackName("/A/<TrackName>/b.<TrackName>.plist", "KX"), "/A/KX/b.KX.plist");
  // Without its closing bracket the text is no placeholder and stays as it is.
  EXPECT_EQ(ReplacingTrackName("/A/<TrackName", "KX"), "/A/<TrackName");
  EXPECT_EQ(ReplacingTrackName("<TrackName>", "11.0"), "11.0");
}

// ---- listToDelete

class ListToDeleteTest : public RemoverTest {
 protected:
  // The application's path fixes the product folder: relative entries are resolved against the
  // parent of that path. No application is put there, as these tests delete just what the lists
  // name.
  ListToDeleteTest() { remover.setAppPath(std::string(kFolder) + "/Korvath Quillar Pro.app"); }

  // A list in the cleaner tool's resources under the given name.
  std::string writeList(std::string_view name, std::string_view text) {
    // The base name matters as well as the folder: by it the remover tells the current track's
    // list, FileList_QKX.txt, from another one.
    const std::string path =
        "/Applications/QuilCleanerTool.app/Contents/Resources/" + std::string(name);
    machine.writeFile(path, text);
    return path;
  }

  static constexpr const char* kFolder = "/Applications/Korvath Quillar KX";
};

TEST_F(ListToDeleteTest, RelativeEntriesLieInTheProductFolderAbsoluteOnesStandAsTheyAre) {
  machine.makeFolder(std::string(kFolder) + "/Quillar Distiller.app/Contents");
  machine.writeFile("/Library/Caches/com.korvath.Quillar.KX/db", "x");
  // A decoy with the name of the relative entry: it would go if that entry were resolved against
  // the folder of its neighbours in the list.
  machine.writeFile("/Library/Caches/Quillar Distiller.app", "not in the product folder");
  const std::string list = writeList("FileList_QKX.txt",
                                     "Quillar Distiller.app\tfolder\tmore text\n"
                                     "\n"
                                     "    \n"
                                     "/Library/Caches/com.korvath.Quillar.KX\n"
                                     "\t/Library/Caches/missing\tfile\n");

  remover.listToDelete(list);

  EXPECT_FALSE(machine.exists(std::string(kFolder) + "/Quillar Distiller.app"));
  EXPECT_FALSE(machine.exists("/Library/Caches/com.korvath.Quillar.KX"));
  EXPECT_TRUE(machine.exists("/Library/Caches/Quillar Distiller.app"));
  // One line per entry, in list order. The empty lines leave no trace, and a missing path gets its
  // own status word.
  EXPECT_EQ(uninstallLog(),
            "Removed /Applications/Korvath Quillar KX/Quillar Distiller.app.\n"
            "Removed /Library/Caches/com.korvath.Quillar.KX.\n"
            "FileMissing /Library/Caches/missing.\n");
}

TEST_F(ListToDeleteTest, TrackNamesAreFilledInOnlyInTheCurrentTracksList) {
  machine.makeFolder("/Library/Caches/Quillar KX");
  // A folder whose name really contains the placeholder shows which reading was used: the list for
  // 11 takes the text literally and removes this one, and the current track's list then removes
  // the folder for KX.
  machine.makeFolder("/Library/Caches/Quillar <TrackName>");
  const std::string line = "/Library/Caches/Quillar <TrackName>\tfolder\n";

  remover.listToDelete(writeList("FileList_Q11.txt", line));
  EXPECT_FALSE(machine.exists("/Library/Caches/Quillar <TrackName>"));
  EXPECT_TRUE(machine.exists("/Library/Caches/Quillar KX"));

  remover.listToDelete(writeList("FileList_QKX.txt", line));
  EXPECT_FALSE(machine.exists("/Library/Caches/Quillar KX"));
  EXPECT_EQ(uninstallLog(),
            "Removed /Library/Caches/Quillar <TrackName>.\n"
            "Removed /Library/Caches/Quillar KX.\n");
}

TEST_F(ListToDeleteTest, WithoutATrackItsEntriesAreSkippedAndTheOthersRemoved) {
  for (const auto& track : std::vector<std::optional<std::string>>{std::nullopt, ""}) {
    remover.context().copy.track = track;
    // This name ends in a blank: it is what the entry would become if an empty track were filled
    // in, and that folder must survive.
    machine.makeFolder("/Library/Caches/Quillar ");
    machine.makeFolder("/Library/Caches/com.korvath.Quillar");
    remover.listToDelete(writeList("FileList_QKX.txt",
                                   "/Library/Caches/Quillar <TrackName>\n"
                                   "/Library/Caches/com.korvath.Quillar\n"));
    EXPECT_TRUE(machine.exists("/Library/Caches/Quillar "));
    EXPECT_FALSE(machine.exists("/Library/Caches/com.korvath.Quillar"));
  }
  // Both rounds write to the same log, so the same two lines are expected twice. The skipped entry
  // is logged with its placeholder unfilled.
  const std::string once =
      "Skipped /Library/Caches/Quillar <TrackName>: no track name.\n"
      "Removed /Library/Caches/com.korvath.Quillar.\n";
  EXPECT_EQ(uninstallLog(), once + once);
}

TEST_F(ListToDeleteTest, AnUnreadableListRemovesNothingAndRunsIntoTheNextLine) {
  const std::string list = "/Applications/QuilCleanerTool.app/Contents/Resources/FileList_QKX.txt";
  // No list was written here, so reading it fails.
  remover.listToDelete(list);
  remover.deleteAtPath("/Library/Caches/nothing");
  const std::string log = uninstallLog();
  const std::string head = "ERROR Could not get list of files from {" + list + "}, error: ";
  ASSERT_THAT(log, testing::StartsWith(head));
  // The wording of the error is left open, but it may hold no line break: the error line has none
  // at its end, and the FileMissing line of the next deletion follows on the same line.
  EXPECT_THAT(log.substr(head.size()),
              testing::MatchesRegex("[^\n]+FileMissing /Library/Caches/nothing\\.\n"));
}

// ---- the shipped lists against the installed copies

struct ShippedListCase {
  const char* name;
  // Empty for the version 11 copy, where the test gives the remover "11" instead.
  const char* track;
  const char* version;
  std::string_view listName;
  friend void PrintTo(const ShippedListCase& test, std::ostream* out) { *out << test.name; }
};

class ShippedList : public RemoverTest, public testing::WithParamInterface<ShippedListCase> {};

// The builder installs what the lists name; the remover must take all of it,
// and the product folder must end empty once the application is gone too.
TEST_P(ShippedList, RemovesEverythingTheCopyLeftOutsideItsApplication) {
  const std::string tool = machine.installCleanerTool();
  const std::string app =
      machine.installQuillar({.track = GetParam().track, .version = GetParam().version});
  // Two items of the kind Finder leaves behind, the second with a carriage return at the end of
  // its name. They have to be cleared, or the folder would not be empty for its own removal.
  machine.writeFile(std::filesystem::path(app).parent_path().string() + "/.DS_Store", "finder");
  machine.writeFile(std::filesystem::path(app).parent_path().string() + "/Icon\r", "icon");
  remover.setUninstallerAppBundle(tool);
  remover.setAppPath(app);
  remover.context().copy.track = *GetParam().track ? GetParam().track : "11";

  // The product folder goes last, because relative list entries and the stray items lie in it.
  remover.deleteAtPath(app);
  remover.listToDelete(tool + "/Contents/Resources/" + std::string(GetParam().listName));
  remover.removeStrayItemsFromFolder(remover.context().copy.target.parentPath);
  remover.deleteParentFolder(remover.context().copy.target.parentPath);

  const auto layout = simulator::readProductLayout(GetParam().listName);
  ASSERT_TRUE(layout);
  const std::string removedWord = remover.context().log().localizedStatus(uninstall_log::kRemoved) + " ";
  const std::string log = uninstallLog();
  std::size_t removed = 0;
  // Stepping one character past each hit keeps find from returning the same one again.
  for (std::size_t at = 0; (at = log.find(removedWord, at)) != std::string::npos; ++at) ++removed;
  // Besides one removal per list entry, the other steps must log exactly two. A higher or lower
  // count means that an item was logged twice or passed over.
  EXPECT_EQ(removed, layout->size() + 2) << log;
  for (const auto failure : {uninstall_log::kFileMissing, uninstall_log::kErrorRemovingFile})
    EXPECT_EQ(log.find(remover.context().log().localizedStatus(failure)), std::string::npos) << log;
  EXPECT_FALSE(machine.exists(remover.context().copy.target.parentPath));
  // Relative entries need no look of their own: they lay in the product folder, which was just
  // found gone.
  for (const auto& entry : *layout) {
    const std::string path = simulator::withTrackName(entry.path, remover.context().copy.track.value());
    if (path.front() == '/') {
      EXPECT_FALSE(machine.exists(path)) << path;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Copies, ShippedList,
    testing::Values(ShippedListCase{"CurrentTrack", "KX", "21.001.20145", "FileList_QKX.txt"},
                    ShippedListCase{"Version11", "", "11.0.10", "FileList_Q11.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
