// The real helper removing viewer copies a request names: the copy's
// receipts on the right volumes, every user's key and support folder of its
// track, the application, the viewer's file list, the Chrome extension when
// nothing else needs it, and what it says about each in the shared log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/hosted/conventions/receipts.h"
#include "platform/string_format.h"
#include "products/SharedComponentPaths.h"
#include "simulator/machine/product_layout.h"
#include "simulator/products/product_layout.h"
#include "simulator/products/stand_in_behaviour.h"
#include "tests/e2e/helper_run.h"

namespace quiltest {
namespace {

namespace components = shared_components;
using platform::hosted::conventions::receiptPath;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

constexpr const char* kCleaner = "/Applications/QuilCleanerTool.app";
// Where installPerusa puts a copy given no place or volume. Tests that ignore the path it returns
// rely on this.
const std::string kViewer = "/Applications/Korvath Perusa.app";
// The program's full path, which the updater cases replace; the helper's messages about the
// uninstaller quote it too.
const std::string kUpdaterUninstaller =
    "/Library/Application Support/Korvath/UPDKX/Application/QuillarUpdaterUninstaller";

// One file per user serves all tracks, each track being a key in it. Removing a copy therefore
// edits the file and must leave the other tracks' keys.
std::string preferencesOf(std::string_view user) {
  return "/Users/" + std::string(user) + "/Library/Preferences/com.korvath.Perusa.plist";
}
// The user may also be "Shared", which has a folder under /Users but is no account; the first test
// expects the helper to look there too.
std::string supportFolderOf(std::string_view user, std::string_view track) {
  return "/Users/" + std::string(user) + "/Library/Application Support/Korvath/Perusa/" +
         std::string(track);
}
// The volume picks where the receipt is looked up, the other two make the package id: "app" and
// "KX" give com.korvath.quillar.KX.perusa.app.pkg.
std::string receiptOf(std::string_view part, std::string_view track, std::string_view volume) {
  return receiptPath(volume, "com.korvath.quillar." + std::string(track) + ".perusa." +
                                 std::string(part) + ".pkg");
}

// The viewer's file list with "<TrackName>" filled in; with `trackOnly`,
// only the entries that name the track (the others are what any copy that
// stays puts back).
std::vector<std::string> listEntries(std::string_view track, bool trackOnly = false) {
  const auto layout = simulator::readProductLayout(simulator::kViewerLayout);
  std::vector<std::string> entries;
  for (const auto& entry : layout.value()) {
    if (trackOnly && entry.path.find("<TrackName>") == std::string::npos) continue;
    entries.push_back(simulator::withTrackName(entry.path, track));
  }
  return entries;
}

// Every test here starts from a machine with the signed tool bundle in place, sends a request
// through removeViewers, and then judges the run by the shared log and by what is left on the
// machine.
class PerusaRemovalTest : public ::testing::Test {
 protected:
  PerusaRemovalTest() : machine(MachineOptions{.trustTestSigning = true}) {
    installToolBundle(machine, SenderKind::SignedTool);
  }

  HelperRun removeViewers(const std::vector<std::string>& copies) {
    std::vector<std::string> arguments = {"--delay", "2"};
    // Each copy gets its own "--perusa" in a single argument list: two copies a and b give --delay
    // 2 --perusa a --perusa b --cleaner and the tool's path.
    for (const auto& copy : copies) arguments.insert(arguments.end(), {"--perusa", copy});
    arguments.insert(arguments.end(), {"--cleaner", kCleaner});
    return runHelper(machine, SenderKind::SignedTool, {arguments});
  }

  // The lines of one copy's removal, from its first to its last.
  std::vector<std::string> removalLines(const std::string& app) const {
    const auto messages = readSharedLog(machine).messages;
    const auto first = std::find(messages.begin(), messages.end(),
                                 "CleanerHelper: Start removing Perusa app at [" + app + "]");
    // The search for the end starts at the beginning found above, so an earlier closing line does
    // not count. If either line is missing, this ends at messages.end() and the result is empty,
    // which makes the callers' comparisons fail instead of passing on half a removal.
    const auto last = std::find(first, messages.end(),
                                "CleanerHelper: Done removing Perusa app at [" + app + "]");
    if (last == messages.end()) return {};
    return {first, last + 1};
  }

  bool hasPreferenceKey(std::string_view user, const std::string& key) const {
    // The dictionary is used without a check, so the user's file must still be there and be a
    // property list. The tests that call this keep another copy installed for that reason, since
    // its key stays in the file.
    const auto preferences = machine.readPlist(preferencesOf(user));
    return preferences.value.asDictionary()->contains(key);
  }

  TestMachine machine;
};

TEST_F(PerusaRemovalTest, ACopyOfATrackGoesWithItsReceiptsKeysFoldersAndListedItems) {
  machine.installPerusa({.track = "KX", .version = "21.0.1"});
  const std::string other = machine.installPerusa(
      {.track = "Trunk", .version = "23.0.1", .place = "/Applications/Trunk"});

  const auto run = removeViewers({kViewer});

  std::vector<std::string> expected = {
      "CleanerHelper: Start removing Perusa app at [" + kViewer + "]",
      "CleanerHelper: Forgot the package id [com.korvath.quillar.KX.perusa.appsupport.pkg*]",
      "CleanerHelper: Forgot the package id [com.korvath.quillar.KX.perusa.browser.pkg*]",
      "CleanerHelper: FileMissing: Could not remove [" + supportFolderOf("Shared", "KX") + "]",
      "CleanerHelper: Removing hive [KX] from [" + preferencesOf("alice") + "]",
      "CleanerHelper: Removed [" + supportFolderOf("alice", "KX") + "]",
      "CleanerHelper: Removing hive [KX] from [" + preferencesOf("sam") + "]",
      "CleanerHelper: Removed [" + supportFolderOf("sam", "KX") + "]",
      "CleanerHelper: Removed [" + kViewer + "]",
  };
  for (const std::string& entry : listEntries("KX"))
    expected.push_back("CleanerHelper: Removed [" + entry + "]");
  // The updater serves the copy that stays.
  expected.push_back("CleanerHelper: Kept the updater: [" + other + "] stays");
  expected.push_back("CleanerHelper: Done removing Perusa app at [" + kViewer + "]");
  EXPECT_THAT(removalLines(kViewer), ElementsAreArray(expected));
  EXPECT_TRUE(machine.exists(kUpdaterUninstaller));

  for (const char* part : {"app", "appsupport", "browser"}) {
    EXPECT_FALSE(machine.exists(receiptOf(part, "KX", "/"))) << part;
    EXPECT_TRUE(machine.exists(receiptOf(part, "Trunk", "/"))) << part;
  }
  for (const char* user : {"alice", "sam"}) {
    EXPECT_FALSE(hasPreferenceKey(user, "KX")) << user;
    EXPECT_TRUE(hasPreferenceKey(user, "Trunk")) << user << ": the rest of the file stays";
    EXPECT_TRUE(machine.exists(supportFolderOf(user, "Trunk"))) << user;
  }
  for (const std::string& entry : listEntries("Trunk")) EXPECT_TRUE(machine.exists(entry));
  EXPECT_TRUE(machine.exists(other + "/Contents/Info.plist"));
}

// The key goes as the owner of the file, whoever's home it lies in.
TEST_F(PerusaRemovalTest, EachKeyIsDeletedAsTheOwnerOfItsPreferenceFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's file needs root";
  constexpr const char* kRecords = "/private/var/db/quil-recorded";
  machine.installPerusa({.track = "KX", .version = "21.0.1"});
  const auto sam = machine.user("sam");
  ASSERT_EQ(::lchown(machine.host(preferencesOf("alice")).c_str(), sam.uid, sam.gid), 0);
  machine.makeFolder(kRecords, 01777);
  machine.installExecutable(QUIL_COMMAND_RECORDER, "/usr/bin/sudo");

  removeViewers({kViewer});

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(machine.host(kRecords)))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  std::vector<std::string> runs;
  for (const std::string& name : names) {
    const std::string line = machine.readFile(std::string(kRecords) + "/" + name);
    runs.push_back(line.substr(0, line.find(" uid=")));
  }
  const auto deletion = [](const char* owner, const char* home) {
    return "sudo -u " + std::string(owner) + " /usr/bin/defaults delete /Users/" + home +
           "/Library/Preferences/com.korvath.Perusa KX";
  };
  // Different files' deletions run side by side: which records first is
  // theirs to race.
  EXPECT_THAT(runs, UnorderedElementsAre(deletion("sam", "alice"), deletion("sam", "sam")));
}

// A tool bundle, sealed as it is, that lacks the viewer's list: its line
// says so, nothing the list would name goes, and the removal goes on. An
// editor copy stays, so that the viewer's leftovers stay too.
TEST_F(PerusaRemovalTest, AListThatCannotBeReadIsSaidAndTheRestOfTheRemovalRuns) {
  machine.installQuillar({.track = "Trunk", .version = "23.0.1"});
  machine.installPerusa({.track = "KX", .version = "21.0.1"});
  const std::string list = std::string(kCleaner) + "/Contents/Resources/FileList_Prs.txt";
  std::filesystem::remove(machine.host(list));
  machine.sealBundle(kCleaner);

  removeViewers({kViewer});

  const auto lines = removalLines(kViewer);
  const auto unread = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("CleanerHelper: Error: Could not get list of files from [");
  });
  ASSERT_NE(unread, lines.end()) << ::testing::PrintToString(lines);
  EXPECT_THAT(*unread, ::testing::MatchesRegex("CleanerHelper: Error: Could not get list of files "
                                               "from \\[" +
                                               list + "\\]\\. Error=\\[.+\\]"));
  ASSERT_GE(lines.end() - unread, 2);
  EXPECT_EQ(*(unread - 1), "CleanerHelper: Removed [" + kViewer + "]");
  EXPECT_EQ(lines.back(), "CleanerHelper: Done removing Perusa app at [" + kViewer + "]");
  EXPECT_FALSE(machine.exists(kViewer));
  for (const std::string& entry : listEntries("KX", true))
    EXPECT_TRUE(machine.exists(entry)) << entry;
}

// Describes a copy as installed and what the helper should then make of it. The two can differ: a
// copy may have items named by a track that the helper cannot tell, and those items must stay.
struct TrackCase {
  const char* name;
  simulator::ProductCopySpec copy;
  // Replaces the bundle's "TrackName" after installing.
  std::optional<std::string> trackName;
  // What receipts, keys and folders are named by; none: the copy has none.
  std::optional<std::string> track;
  // Fills in the file list and can differ from the track: version 11.0.10 has receipts and keys
  // named "11" but its listed folder is Perusa/11.0.
  std::string listTrack;
  // Where the receipt of the application part is looked for. The other two parts are looked for on
  // "/" even when the copy lies on another volume.
  std::string volume;
  std::vector<std::string> lines;  // beside those of every removal
  friend void PrintTo(const TrackCase& test, std::ostream* out) { *out << test.name; }
};

// An editor copy stays, so the viewer's preference files stay too, less the
// removed copy's key.
class PerusaTrackTest : public PerusaRemovalTest, public ::testing::WithParamInterface<TrackCase> {
 protected:
  std::string install() {
    machine.installQuillar({.track = "Trunk", .version = "23.0.1"});
    const std::string app = machine.installPerusa(GetParam().copy);
    // Without a replacement the bundle stays as installed. With one, the receipts, keys and
    // folders are already laid under the original track, so only what the bundle says about itself
    // changes.
    if (!GetParam().trackName) return app;
    const std::string infoPath = app + "/Contents/Info.plist";
    auto info = machine.readPlist(infoPath);
    (*info.value.asDictionary())["TrackName"] = *GetParam().trackName;
    machine.writeFile(infoPath,
                      platform::plist::serialize(info.value, platform::plist::Format::Xml).value());
    return app;
  }
};

TEST_P(PerusaTrackTest, NamesWhatGoesByTheCopysTrackAndVolume) {
  const TrackCase& test = GetParam();
  const std::string app = install();
  const std::string installedTrack = test.copy.track.empty() ? "11" : test.copy.track;

  removeViewers({app});

  const auto lines = removalLines(app);
  for (const std::string& line : test.lines) EXPECT_THAT(lines, ::testing::Contains(line));
  EXPECT_FALSE(machine.exists(app));
  const bool removed = test.track.has_value();
  EXPECT_EQ(machine.exists(receiptOf("app", installedTrack, test.volume)), !removed);
  for (const char* part : {"appsupport", "browser"})
    EXPECT_EQ(machine.exists(receiptOf(part, installedTrack, "/")), !removed) << part;
  for (const char* user : {"alice", "sam"}) {
    EXPECT_EQ(hasPreferenceKey(user, installedTrack), !removed) << user;
    EXPECT_EQ(machine.exists(supportFolderOf(user, installedTrack)), !removed) << user;
  }
  for (const std::string& entry : listEntries(test.listTrack, true))
    EXPECT_EQ(machine.exists(entry), !removed) << entry;
}

// Three fields, 11.0.10, give the track "11", while 11.0 gives none. Put into the support folder's
// path, "KX/../.." would climb from Perusa/KX to the Korvath folder above it, so the name is
// refused and nothing is removed by it. The volume with a percent sign needs no lines of its own:
// its receipt and application must go although the path holds "%", a space and brackets.
INSTANTIATE_TEST_SUITE_P(
    Cases, PerusaTrackTest,
    ::testing::Values(
        TrackCase{"Version11WithoutTrackName",
                  {.version = "11.0.10"},
                  std::nullopt,
                  "11",
                  "11.0",
                  "/",
                  {"CleanerHelper: Forgot the package id "
                   "[com.korvath.quillar.11.perusa.appsupport.pkg*]",
                   "CleanerHelper: Removing hive [11] from [/Users/alice/Library/Preferences/"
                   "com.korvath.Perusa.plist]",
                   "CleanerHelper: Removed [/Library/Application Support/Korvath/Perusa/11.0]"}},
        // Two fields read as no major version, so the copy has no track.
        TrackCase{"TwoFieldVersionWithoutTrackName",
                  {.version = "11.0"},
                  std::nullopt,
                  std::nullopt,
                  "11.0",
                  "/",
                  {"CleanerHelper: No track for [/Applications/Korvath Perusa.app]: its package "
                   "ids, preference keys and support folders are left",
                   "CleanerHelper: Removed [/Applications/Korvath Perusa.app]",
                   "CleanerHelper: Skipped [/Library/Application "
                   "Support/Korvath/Perusa/<TrackName>]: no track name"}},
        TrackCase{"ATrackNameThatIsNoPlainName",
                  {.track = "KX", .version = "21.0.1"},
                  "KX/../..",
                  std::nullopt,
                  "KX",
                  "/",
                  {"CleanerHelper: Ignored the track name [KX/../..] of [/Applications/Korvath "
                   "Perusa.app]: not a plain name"}},
        TrackCase{"OnAVolumeNamedBackup",
                  {.track = "KX", .version = "21.0.1", .volume = "Backup"},
                  std::nullopt,
                  "KX",
                  "KX",
                  "/Volumes/Backup",
                  {"CleanerHelper: Removed [/Volumes/Backup/Applications/Korvath Perusa.app]"}},
        TrackCase{"OnAVolumeWithAPercentSign",
                  {.track = "KX", .version = "21.0.1", .volume = "Sale 50% (2)"},
                  std::nullopt,
                  "KX",
                  "KX",
                  "/Volumes/Sale 50% (2)",
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The Chrome extension's files stay while another installed copy uses it.
struct ChromeCase {
  const char* name;
  // May be empty, which means that the viewer is the only copy; the test checks before calling it,
  // as calling an empty std::function throws.
  std::function<void(TestMachine&)> installOther;
  bool filesStay;
  friend void PrintTo(const ChromeCase& test, std::ostream* out) { *out << test.name; }
};

class PerusaChromeTest : public PerusaRemovalTest,
                         public ::testing::WithParamInterface<ChromeCase> {};

TEST_P(PerusaChromeTest, FilesGoOnlyWhenNoOtherCopyUsesTheExtension) {
  machine.installPerusa({.track = "KX", .version = "21.0.1"});
  if (GetParam().installOther) GetParam().installOther(machine);

  removeViewers({kViewer});

  for (const auto& item : components::kProductionChromeExtensionFiles) {
    const std::string path =
        platform::replacingOccurrences(item.path, components::kUserNamePlaceholder, "alice");
    EXPECT_EQ(machine.exists(path), GetParam().filesStay) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PerusaChromeTest,
                         ::testing::Values(ChromeCase{"NoOtherCopy", {}, false},
                                           ChromeCase{"AnEditorCopyOfKX",
                                                      [](TestMachine& m) {
                                                        // An editor copy of the same track counts as a user
                                                        // of the extension, so the removal of the viewer
                                                        // leaves the files.
                                                        m.installQuillar(
                                                            {.track = "KX", .version = "21.0.1"});
                                                      },
                                                      true},
                                           // A track without the extension does not keep it; its
                                           // files came with the viewer copy.
                                           ChromeCase{"AnEditorCopyOfClassic",
                                                      [](TestMachine& m) {
                                                        m.installQuillar({.track = "Classic",
                                                                          .version = "15.0.1"});
                                                      },
                                                      false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The updater's uninstaller runs as root only as the maker signed it.
struct UpdaterCase {
  const char* name;
  // Runs after the viewer is installed, so it can take away or replace the uninstaller that came
  // with it.
  std::function<void(TestMachine&)> setUp;
  bool runs;
  // The start of the line just before "Done removing"; with none, that line has to be an ordinary
  // "Removed" line.
  std::optional<std::string> line;  // before the last
  friend void PrintTo(const UpdaterCase& test, std::ostream* out) { *out << test.name; }
};

class PerusaUpdaterTest : public PerusaRemovalTest,
                          public ::testing::WithParamInterface<UpdaterCase> {};

TEST_P(PerusaUpdaterTest, RunsOnlyWhenItIsTheMakersAndThenRemovesTheUpdater) {
  machine.installPerusa({.track = "KX", .version = "21.0.1"});
  if (GetParam().setUp) GetParam().setUp(machine);

  removeViewers({kViewer});

  const auto runs = simulator::stand_ins::recordedRuns(machine.files());
  if (GetParam().runs) {
    // Stops the test here if the count is wrong, because runs[0] would not exist in an empty list.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].program, "QuillarUpdaterUninstaller");
    EXPECT_THAT(runs[0].arguments, IsEmpty());
    // Compared with the test's own user, so the check also holds when the tests are not run as
    // root.
    EXPECT_EQ(runs[0].userId, ::geteuid());
    EXPECT_FALSE(machine.exists(simulator::stand_ins::kUpdaterFolder));
  } else {
    EXPECT_THAT(runs, IsEmpty());
  }
  const auto lines = removalLines(kViewer);
  // removalLines is empty for an incomplete removal, and size() - 2 would then wrap to a huge
  // index.
  ASSERT_GE(lines.size(), 2u);
  if (GetParam().line)
    EXPECT_THAT(lines[lines.size() - 2], ::testing::StartsWith(*GetParam().line));
  else
    EXPECT_THAT(lines[lines.size() - 2], ::testing::StartsWith("CleanerHelper: Removed ["));
}

// Three ways in which the program must not run. A folder at its path is reported in the same words
// as a missing one, while an unsigned program is found but refused, with a line that goes on after
// "]: ", which is why the test compares only the start.
INSTANTIATE_TEST_SUITE_P(
    Cases, PerusaUpdaterTest,
    ::testing::Values(UpdaterCase{"TheMakersUninstaller", {}, true, std::nullopt},
                      UpdaterCase{"NoUninstaller",
                                  [](TestMachine& m) {
                                    std::filesystem::remove_all(
                                        m.host(simulator::stand_ins::kUpdaterFolder));
                                  },
                                  false,
                                  "CleanerHelper: Not able to find UPD uninstaller at path [" +
                                      kUpdaterUninstaller + "]"},
                      UpdaterCase{"AFolderInItsPlace",
                                  [](TestMachine& m) {
                                    // The file has to go first, as a folder cannot be made where a
                                    // file lies.
                                    std::filesystem::remove(m.host(kUpdaterUninstaller));
                                    m.makeFolder(kUpdaterUninstaller);
                                  },
                                  false,
                                  "CleanerHelper: Not able to find UPD uninstaller at path [" +
                                      kUpdaterUninstaller + "]"},
                      UpdaterCase{"AnUnsignedProgramInItsPlace",
                                  [](TestMachine& m) {
                                    // Leaves a program that could be started at the expected path,
                                    // so the refusal rests on its signature and not on its
                                    // absence.
                                    std::filesystem::remove(m.host(kUpdaterUninstaller));
                                    m.installExecutable(QUIL_UNSIGNED_SENDER, kUpdaterUninstaller);
                                  },
                                  false,
                                  "CleanerHelper: Not running UPD uninstaller at path [" +
                                      kUpdaterUninstaller + "]: "}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- What a standard user planted among their own items

class PerusaPlantedLinksTest : public PerusaRemovalTest {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, so no link is planted without the
    // rights to give it away.
    if (::geteuid() != 0) GTEST_SKIP() << "planting another user's links needs root";
    machine.installPerusa({.track = "KX", .version = "21.0.1"});
    // Laid out like the Korvath folder in a home. With a link at alice's Korvath folder, her path
    // Korvath/Perusa/KX leads to this Perusa/KX, so a deletion that followed the link would hit
    // this file.
    machine.writeFile(kKept + "/Perusa/KX/file", "root's");
    // Plain text, not a property list: if the file were edited through the link, its contents
    // would no longer read the same.
    machine.writeFile(kKeptPreferences, "root's");
  }

  // A link of `user`'s own, in their home.
  void plantLink(const std::string& macPath, const std::string& target, std::string_view user) {
    // Clears what the installer laid there, a file or a whole folder, because the link needs the
    // name free.
    std::filesystem::remove_all(machine.host(macPath));
    machine.makeLink(macPath, target);
    const auto person = machine.user(user);
    // lchown gives away the link itself. chown would follow it and make the user the owner of
    // root's target.
    ASSERT_EQ(::lchown(machine.host(macPath).c_str(), person.uid, person.gid), 0);
  }

  const std::string kKept = "/private/var/db/kept";
  const std::string kKeptPreferences = "/private/var/db/kept.plist";
};

// Covers a link as the last part of the path, a link higher up on the way, and a link in place of
// a file to be edited.
TEST_F(PerusaPlantedLinksTest, NeverMakeADeletionOrAnEditLandBehindThem) {
  // Sam's support folder of the track, the folder on its way in another
  // home, and sam's preferences: each a link to what root keeps.
  plantLink(supportFolderOf("sam", "KX"), kKept + "/Perusa/KX", "sam");
  // Takes the place of alice's whole Korvath folder, so her support folder is reached only through
  // the link.
  plantLink("/Users/alice/Library/Application Support/Korvath", kKept, "alice");
  plantLink(preferencesOf("sam"), kKeptPreferences, "sam");

  removeViewers({kViewer});

  EXPECT_EQ(machine.readFile(kKept + "/Perusa/KX/file"), "root's");
  EXPECT_EQ(machine.readFile(kKeptPreferences), "root's");
  // Contents alone would not show a file that was handed over to the user, so the owner is checked
  // too.
  EXPECT_EQ(machine.ownerName(kKeptPreferences), "root");
  EXPECT_FALSE(machine.exists(supportFolderOf("sam", "KX"))) << "the link goes, as a link";
  // The log must tell the outcomes apart: alice's folder is an error, as it lies behind a link,
  // and sam's preferences are left alone.
  const auto lines = removalLines(kViewer);
  EXPECT_THAT(lines,
              ::testing::Contains(::testing::StartsWith("CleanerHelper: Error removing file [" +
                                                        supportFolderOf("alice", "KX") + "]")));
  EXPECT_THAT(lines, ::testing::Contains("CleanerHelper: Left [" + preferencesOf("sam") +
                                         "] as it is: not a regular file of its own"));
}

}  // namespace
}  // namespace quiltest
