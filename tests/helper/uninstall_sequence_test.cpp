// One editor copy's complete removal, step by step, on machines the builder
// laid out with everything the copy's installer left.
#include <filesystem>
#include <functional>
#include <map>

#include "platform/hosted/conventions/receipts.h"
#include "products/SharedComponentPaths.h"
#include "protocol/EditorInstallation.h"
#include "simulator/machine/editor_copies.h"
#include "simulator/products/product_layout.h"
#include "tests/helper/editor_removal_fixture.h"
#include "tests/helper/remover_fixture.h"
#include "tests/support/services_with.h"

namespace {

namespace components = shared_components;
namespace conventions = platform::hosted::conventions;
namespace plist = platform::plist;
namespace stand_ins = simulator::stand_ins;
using quiltest::EditorRemovalTest;
using quiltest::eventually;
using quiltest::kCleanerTool;
using quiltest::MachineOptions;
using quiltest::TestMachine;
using simulator::ProductCopySpec;
using simulator::UnifiedInstallSpec;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

constexpr const char* kPrintComponent = "/Library/Automator/Save as Korvath PDF.action";
constexpr const char* kWordAddIn =
    "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup/Word/"
    "linkCreation.dotm";
constexpr const char* kAddInFramework =
    "/Library/Application Support/Korvath/MACPGSM/MacPGSM.framework";

std::string preferencesOf(std::string_view user) {
  return "/Users/" + std::string(user) + "/Library/Preferences/com.korvath.Quillar.Pro.plist";
}

class UninstallSequenceTest : public EditorRemovalTest {
 protected:
  UninstallSequenceTest() : remover(machine.services()) {}

  // The copy's removal; answers its uninstall log.
  std::string removeCopy(const std::string& app, TFRemoverTool& by) {
    by.uninstallQuillar(app, kCleanerTool);
    return machine.readFile(by.context().log().filePath);
  }
  std::string removeCopy(const std::string& app) { return removeCopy(app, remover); }

  // Receipts are kept per volume, so a copy on another disk has to be asked for with that disk's
  // path, such as /Volumes/Ext Disk.
  std::vector<std::string> receipts(std::string_view volume = "/") {
    return conventions::receiptIdentifiers(machine.files(), volume);
  }
  // Answers whether the key is present, whatever its value. The tests use track names such as KX
  // and Beta as keys.
  bool hasPreference(std::string_view user, const char* key) const {
    return machine.readPlist(preferencesOf(user)).value.find(key) != nullptr;
  }
  bool printComponentsWereRemoved() const { return !machine.exists(kPrintComponent); }

  TFRemoverTool remover;
};

// Which packages a copy's removal forgets, and whether its print components
// and the Office add-ins in place (their framework with them) go, by the
// kind of its bundle.
struct BundleKindCase {
  const char* name;
  std::optional<UnifiedInstallSpec> unified;
  std::vector<std::string> receiptsLeft;
  bool printComponentsAndAddInsGo;
  // GoogleTest finds this friend by argument-dependent lookup and prints the case's name in place
  // of the raw bytes of the struct.
  friend void PrintTo(const BundleKindCase& c, std::ostream* out) { *out << c.name; }
};

class BundleKinds : public UninstallSequenceTest,
                    public testing::WithParamInterface<BundleKindCase> {};

TEST_P(BundleKinds, DecideWhichPackagesAreForgottenAndWhetherPrintComponentsAndAddInsGo) {
  machine.makeFolder(kPrintComponent);
  machine.installOfficeApplication({simulator::OfficeApplication::Word, "16.80.1"});
  const std::string app = machine.installQuillar(
      {.track = "KX", .version = "21.001.20145", .unified = GetParam().unified});
  machine.installPerusa({.track = "KX", .version = "21.001.20145"});
  machine.installOfficeAddIns("KX");
  ASSERT_TRUE(machine.exists(kWordAddIn));
  const auto before = receipts();

  removeCopy(app);

  std::vector<std::string> left = receipts();
  std::erase_if(left,
                [](const std::string& id) { return id.find(".perusa.") != std::string::npos; });
  EXPECT_THAT(left, testing::UnorderedElementsAreArray(GetParam().receiptsLeft));
  EXPECT_EQ(receipts().size(), left.size() + 3) << "the viewer's receipts stay";
  EXPECT_EQ(printComponentsWereRemoved(), GetParam().printComponentsAndAddInsGo);
  EXPECT_NE(machine.exists(kWordAddIn), GetParam().printComponentsAndAddInsGo);
  EXPECT_NE(machine.exists(kAddInFramework), GetParam().printComponentsAndAddInsGo);
  EXPECT_THAT(
      systemLog(),
      HasSubstr(GetParam().unified ? "Application being uninstalled is a Unified bundle."
                                   : "Application being uninstalled is not a Unified bundle."));
}

// Only a unified single-client copy outside editor mode keeps its print components, together with
// the two receipts that belong to them. Setting editorMode on the same kind of bundle makes both
// go, so the flag alone decides between the second and third case.
INSTANTIATE_TEST_SUITE_P(
    Sequence, BundleKinds,
    testing::Values(BundleKindCase{"NotUnified", std::nullopt, {}, true},
                    BundleKindCase{"UnifiedSingleClient",
                                   UnifiedInstallSpec{.singleClient = true},
                                   {"com.korvath.quillar.KX.sca.print_automator.pkg",
                                    "com.korvath.quillar.KX.sca.print_pdf_services.pkg"},
                                   false},
                    BundleKindCase{"UnifiedSingleClientInEditorMode",
                                   UnifiedInstallSpec{.singleClient = true, .editorMode = true},
                                   {},
                                   true},
                    BundleKindCase{"UnifiedForManyClients", UnifiedInstallSpec{}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Everything the copy left goes, and nothing another copy needs.
TEST_F(UninstallSequenceTest, TakesEveryItemOfItsCopyAndNothingOfAnother) {
  skipUnlessRoot();
  if (IsSkipped()) return;
  const std::string app = machine.installQuillar({.track = "KX", .version = "21.001.20145"});
  const std::string other = machine.installQuillar({.track = "Beta", .version = "22.001.20001"});

  const std::string log = removeCopy(app);

  EXPECT_FALSE(machine.exists("/Applications/Korvath Quillar KX")) << log;
  for (const char* gone :
       {"/Library/Caches/com.korvath.Quillar.KX", "/Library/Application Support/Korvath/Quillar/KX",
        "/Library/LaunchDaemons/com.korvath.Quillar.RemoverTool.plist",
        "/Library/PrivilegedHelperTools/com.korvath.Quillar.RemoverTool",
        "/Library/Application Support/Korvath/UPDKX"})
    EXPECT_FALSE(machine.exists(gone)) << gone;
  for (const auto& id : receipts()) EXPECT_THAT(id, Not(HasSubstr(".KX."))) << log;
  EXPECT_EQ(receipts().size(), 7u) << "the Beta copy's";
  EXPECT_TRUE(machine.exists(other));
  EXPECT_TRUE(machine.exists("/Library/Caches/com.korvath.Quillar.Beta"));

  // The product installer's logs each go once, with one line each.
  for (const char* identifier : {"com.korvath.Quillar.Pro", "com.korvath.refinex"})
    EXPECT_FALSE(machine.exists(cleaner::ProductInstallerLogPath(identifier))) << identifier;
  EXPECT_THAT(log,
              StartsWith("Removed " + cleaner::ProductInstallerLogPath("com.korvath.Quillar.Pro") +
                         ".\nRemoved " + cleaner::ProductInstallerLogPath("com.korvath.refinex") +
                         ".\nNot found: "));
  // Another copy still refers to the application manager.
  EXPECT_THAT(log, HasSubstr("Could not remove the application manager: DPL_USTATUS_IGNORE.\n"));
  EXPECT_TRUE(machine.exists(stand_ins::kApplicationManagerFolder));
  const auto updaterRuns = runsOf("QuillarUpdaterUninstaller");
  ASSERT_EQ(updaterRuns.size(), 1u);
  EXPECT_THAT(updaterRuns[0].arguments, IsEmpty());
  EXPECT_EQ(updaterRuns[0].userId, 0u);

  for (const char* user : {"alice", "bob"}) {
    EXPECT_TRUE(eventually([&] { return !hasPreference(user, "KX"); })) << user;
    EXPECT_TRUE(hasPreference(user, "Beta")) << user;
  }
  EXPECT_THAT(log, HasSubstr("Not found: " + preferencesOf("Shared") + ".\n"))
      << "every entry of /Users is asked";
  EXPECT_EQ(machine.fileMode(remover.context().log().filePath), 0444u);
}

// The track's add-in payload and each user's support folder of the track go
// with its last copy; another copy of the same track keeps them.
TEST_F(UninstallSequenceTest, TheTracksPayloadAndSupportFoldersGoWithItsLastCopy) {
  const struct Case {
    const char* name;
    std::optional<ProductCopySpec> other;
    bool trackItemsStay;
  } cases[] = {
      {"alone", std::nullopt, false},
      {"besides a copy of another track", ProductCopySpec{.track = "Beta", .version = "22.0.1"},
       false},
      {"besides a copy of the same track",
       ProductCopySpec{.track = "KX", .version = "21.0.2", .place = "/Applications/Second KX"},
       true},
  };
  const auto trackItems = [](std::string_view track) {
    std::vector<std::string> items = {"/Library/Application Support/Korvath/MACPGSM/" +
                                      std::string(track)};
    for (const char* user : {"alice", "bob"})
      items.push_back(cleaner::UserSupportFolderOfTrack(user, track));
    return items;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine laid(MachineOptions{.users = {{"alice", {}}, {"bob", {}}}});
    laid.installCleanerTool();
    const std::string app = laid.installQuillar({.track = "KX", .version = "21.0.1"});
    if (c.other) laid.installQuillar(*c.other);
    TFRemoverTool by(laid.services());
    by.uninstallQuillar(app, kCleanerTool);
    const std::string log = laid.readFile(by.context().log().filePath);
    for (const std::string& item : trackItems("KX")) {
      EXPECT_EQ(laid.exists(item), c.trackItemsStay) << item << "\n" << log;
      EXPECT_EQ(log.find(" " + item + ".\n") != std::string::npos, !c.trackItemsStay) << item;
    }
    if (c.trackItemsStay) {
      EXPECT_THAT(log, HasSubstr("Another copy of track KX stays: the track's add-in payload and "
                                 "support folders stay with it.\n"));
    }
    if (c.other && c.other->track != "KX") {
      for (const std::string& item : trackItems(c.other->track))
        EXPECT_TRUE(laid.exists(item)) << item;
    }
  }
}

TEST_F(UninstallSequenceTest, AVersion11CopyIsRemovedWithItsOwnListFolderAndNoUpdaterRun) {
  const std::string app = machine.installQuillar({.version = "11.0.10"});
  ASSERT_EQ(app, "/Applications/Korvath Quillar XI Pro/Korvath Quillar Pro.app");

  const std::string log = removeCopy(app);

  EXPECT_EQ(remover.context().copy.track, "11");
  EXPECT_FALSE(machine.exists("/Applications/Korvath Quillar XI Pro")) << log;
  EXPECT_FALSE(machine.exists("/Library/Application Support/Korvath/Quillar/11.0"));
  EXPECT_FALSE(machine.exists("/Library/Caches/com.korvath.Quillar.11"));
  EXPECT_THAT(receipts(), IsEmpty());
  EXPECT_FALSE(machine.exists(stand_ins::kApplicationManagerFolder));
  EXPECT_TRUE(machine.exists(cleaner::kUpdaterUninstallerPath));
  EXPECT_TRUE(runsOf("QuillarUpdaterUninstaller").empty());
  EXPECT_THAT(log, Not(HasSubstr("UPD uninstaller")));
}

TEST_F(UninstallSequenceTest, ACopyOnAnotherVolumeForgetsItsAppPackagesThere) {
  const std::string app = machine.installQuillar({.track = "KX",
                                                  .version = "21.001.20145",
                                                  .volume = "Ext Disk",
                                                  .unified = UnifiedInstallSpec{}});
  // Checked before the removal: without these two receipts the empty list afterwards would prove
  // nothing.
  ASSERT_EQ(receipts("/Volumes/Ext Disk").size(), 2u);
  removeCopy(app);
  EXPECT_THAT(receipts("/Volumes/Ext Disk"), IsEmpty());
  // The startup volume must end without receipts as well, so forgetting packages on the copy's own
  // volume does not replace doing so on this one.
  EXPECT_THAT(receipts("/"), IsEmpty());
}

// The product folder goes only when it is the copy's and empty at the end.
TEST_F(UninstallSequenceTest, TheProductFolderGoesOnlyWhenItIsTheCopysAndEmpty) {
  const struct {
    const char* name;
    ProductCopySpec copy;
    // Runs after the copy is installed and before it is removed, so it can add items to a folder
    // that already exists.
    std::function<void(quiltest::TestMachine&)> setUp;
    const char* folder;
    bool folderStays;
    const char* line;  // about the folder; none: not a word
  } cases[] = {
      {"empty at the end",
       {.track = "KX", .version = "21.001.20145"},
       [](auto& machine) { machine.writeFile("/Applications/Korvath Quillar KX/.DS_Store", "x"); },
       "/Applications/Korvath Quillar KX",
       false,
       "Removed /Applications/Korvath Quillar KX.\n"},
      {"still holding an item",
       {.track = "KX", .version = "21.001.20145"},
       [](auto& machine) { machine.writeFile("/Applications/Korvath Quillar KX/Notes.txt", "x"); },
       "/Applications/Korvath Quillar KX",
       true,
       "Could not remove /Applications/Korvath Quillar KX.\n"},
      {"moved out of its product folder",
       {.track = "KX", .version = "21.001.20145", .place = "/Applications/Elsewhere"},
       [](auto&) {},
       "/Applications/Elsewhere",
       true,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string app = machine.installQuillar(c.copy);
    // The two items added here lead to opposite results: a .DS_Store does not keep the folder,
    // while Notes.txt does and gives a line saying the folder could not be removed.
    c.setUp(machine);
    const std::string log = removeCopy(app);
    EXPECT_FALSE(machine.exists(app));
    EXPECT_EQ(machine.exists(c.folder), c.folderStays);
    // The leading space and the full stop limit the match to the folder itself. A line about
    // /Applications/Elsewhere/Korvath Quillar Pro.app does not contain " /Applications/Elsewhere."
    // and so does not count as a mention.
    const std::string mention = std::string(" ") + c.folder + ".\n";
    if (c.line)
      EXPECT_THAT(log, HasSubstr(c.line));
    else
      EXPECT_THAT(log, Not(HasSubstr(mention)));
    // The first two cases use the same folder, and a Notes.txt or other item left behind would
    // change the outcome of a later round.
    std::filesystem::remove_all(machine.host(c.folder));
  }
}

// A copy whose track cannot be formed: nothing that the track would name is
// touched, the rest of the removal runs, each skipped step says so.
TEST_F(UninstallSequenceTest, ACopyWithoutAUsableTrackSkipsWhatNeedsOne) {
  const std::string kept = machine.installQuillar({.track = "KX", .version = "21.001.20145"});
  const struct {
    const char* name;
    std::optional<std::string> trackName;
    const char* firstLine;
  } cases[] = {
      {"none", std::nullopt, "No track name for %s: the steps that need one are skipped.\n"},
      {"a pattern", ".*",
       "The track name [.*] of %s is not a plain name: the steps that need one are skipped.\n"},
      {"a path", "../../../Library",
       "The track name [../../../Library] of %s is not a plain name: the steps that need one are "
       "skipped.\n"},
  };
  const auto receiptsBefore = receipts();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string app = "/Applications/Odd/Korvath Quillar Pro.app";
    plist::Dictionary info{{"CFBundleIdentifier", "com.korvath.Quillar.Pro"},
                           {"CFBundleVersion", "21.001.20145"}};
    if (c.trackName) info["TrackName"] = *c.trackName;
    machine.writeFile(app + "/Contents/Info.plist",
                      plist::serialize(plist::Value(info), plist::Format::Xml).value());

    const std::string log = removeCopy(app);

    EXPECT_EQ(remover.context().copy.track, std::nullopt);
    EXPECT_THAT(log, StartsWith(platform::format(c.firstLine, app)));
    EXPECT_THAT(log, HasSubstr("Skipped com.korvath.quillar.@BRANCH@.viewer.app.pkg*: no track "
                               "name.\n"));
    EXPECT_FALSE(machine.exists(app));
    EXPECT_EQ(receipts(), receiptsBefore);
    EXPECT_TRUE(hasPreference("alice", "KX"));
    EXPECT_TRUE(machine.exists("/Library/Caches/com.korvath.Quillar.KX"));
  }
  EXPECT_TRUE(machine.exists(kept));
}

TEST_F(UninstallSequenceTest, WithoutABundleIdentifierOnlyTheRefinexInstallerLogGoes) {
  const std::string app = machine.installQuillar({.track = "KX", .version = "21.001.20145"});
  auto info = machine.readPlist(app + "/Contents/Info.plist").value;
  // Only the identifier is taken out and the rest of Info.plist is written back, so the copy still
  // has its track and version.
  info.asDictionary()->erase("CFBundleIdentifier");
  machine.writeFile(app + "/Contents/Info.plist",
                    plist::serialize(info, plist::Format::Xml).value());

  const std::string log = removeCopy(app);

  // This log's path is built from the bundle identifier, so without one the removal cannot name it
  // and the file stays. The refinex log has a fixed identifier and goes as usual, which makes it
  // the first line of the log.
  EXPECT_TRUE(machine.exists(cleaner::ProductInstallerLogPath("com.korvath.Quillar.Pro")));
  EXPECT_FALSE(machine.exists(cleaner::ProductInstallerLogPath("com.korvath.refinex")));
  EXPECT_THAT(log, StartsWith("Removed " + cleaner::ProductInstallerLogPath("com.korvath.refinex") +
                              ".\n"));
}

// The updater's uninstaller runs only when it is there, a file and the
// maker's, and is not waited for beyond its time limit.
TEST_F(UninstallSequenceTest, TheUpdaterUninstallerRunsOnlyWhenItIsTheMakersFile) {
  const std::string uninstaller(cleaner::kUpdaterUninstallerPath);
  // Expected both when nothing is at the path and when a folder is there. The space before the
  // line end is part of the message.
  const std::string missing = "Not able to find UPD uninstaller at path [" + uninstaller + "] \n";
  const struct {
    const char* name;
    std::function<void()> setUp;
    // Gets the finished log and checks the line that belongs to this case.
    std::function<void(const std::string& log)> check;
    bool updaterStays;
  } cases[] = {
      {"missing", [&] { std::filesystem::remove_all(machine.host(stand_ins::kUpdaterFolder)); },
       [&](const std::string& log) { EXPECT_THAT(log, testing::EndsWith(missing)); }, false},
      {"a folder",
       [&] {
         // The file has to go first, because a folder cannot be made where a file with that name
         // exists.
         std::filesystem::remove(machine.host(uninstaller));
         machine.makeFolder(uninstaller);
       },
       [&](const std::string& log) { EXPECT_THAT(log, testing::EndsWith(missing)); }, true},
      {"unsigned", [&] { forge(Forgery::Unsigned, uninstaller); },
       [&](const std::string& log) {
         EXPECT_THAT(log, HasSubstr("Not running UPD uninstaller at path [" + uninstaller +
                                    "]: The program “" + uninstaller +
                                    "” is not run because it is not signed"));
       },
       true},
      {"not a program",
       [&] { signAsTheMakers(uninstaller, "com.korvath.UPDKX.QuillarUpdaterUninstaller"); },
       [&](const std::string& log) {
         const std::string line = "Could not run UPD uninstaller at path [" + uninstaller + "]: ";
         EXPECT_THAT(log, HasSubstr(line));
         // The regular expression must match the whole rest of the log, so the reason is not
         // empty, takes one line and is the last thing written.
         EXPECT_THAT(log.substr(log.find(line) + line.size()), testing::MatchesRegex("[^\n]+ \n"));
       },
       true},
      {"edited", [&] { forge(Forgery::Edited, uninstaller); },
       [&](const std::string& log) {
         EXPECT_THAT(log, HasSubstr("is not run because it has a signature that is damaged"));
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string app = machine.installQuillar({.track = "KX", .version = "21.001.20145"});
    // Has to follow the installation, which lays out the updater that the case then removes,
    // replaces or alters.
    c.setUp();
    c.check(removeCopy(app));
    EXPECT_EQ(machine.exists(stand_ins::kUpdaterFolder), c.updaterStays);
    // Clears what the case changed, so the next installation starts without an altered
    // uninstaller.
    std::filesystem::remove_all(machine.host(stand_ins::kUpdaterFolder));
  }
  // Asked once after the loop: none of the five cases may have started the program.
  EXPECT_TRUE(runsOf("QuillarUpdaterUninstaller").empty());
}

TEST_F(UninstallSequenceTest, AnUpdaterUninstallerThatNeverEndsIsEndedAndTheLogClosed) {
  // The removal takes its time from this clock, so the limit of 120 seconds can pass without the
  // test waiting that long.
  const quiltest::AdvancingClock clock(std::chrono::seconds(20));
  const platform::Services services = quiltest::withClock(machine.services(), clock);
  // The fixture's own remover was built on the machine's plain services and would not see the
  // replaced clock, so this test needs another one.
  TFRemoverTool timed(services);
  const std::string app = machine.installQuillar({.track = "KX", .version = "21.001.20145"});
  // Set after the installation, so that the change applies to the uninstaller which the
  // installation laid out.
  ASSERT_TRUE(machine.builder().setUpdaterUninstallerBehaviour({.neverEnds = true}));

  const std::string log = removeCopy(app, timed);

  EXPECT_THAT(log, testing::EndsWith("UPD uninstaller at path [" +
                                     std::string(cleaner::kUpdaterUninstallerPath) +
                                     "] did not end within 120 seconds and was ended \n"));
  const auto runs = runsOf("QuillarUpdaterUninstaller");
  ASSERT_EQ(runs.size(), 1u);
  // Signal 0 sends nothing and only asks whether the process can be signalled; a result other than
  // 0 here means it is no longer there.
  EXPECT_NE(::kill(runs[0].processId, 0), 0) << "ended";
}

// A Classic copy never takes the beta extension's files, and takes the
// production one's unless a copy that needs it stays, which no Classic
// copy does.
struct ClassicChromeCase {
  const char* name;
  // What else is on the machine besides a Beta copy's Chrome files.
  std::function<void(TestMachine&, const std::string& betaCopy)> setUp;
  bool productionFilesGo;
  friend void PrintTo(const ClassicChromeCase& c, std::ostream* out) { *out << c.name; }
};

class ClassicChrome : public UninstallSequenceTest,
                      public testing::WithParamInterface<ClassicChromeCase> {
 protected:
  // As the helper runs: its home is root's, so the console names the user.
  ClassicChrome() { ::setenv("HOME", "/var/root", 1); }
};

TEST_P(ClassicChrome, SkipsTheBetaStepAndTakesTheProductionFilesOnlyWhenNoCopyNeedsThem) {
  const std::string beta = machine.installQuillar({.track = "Beta", .version = "22.001.20001"});
  const std::string classic = machine.installQuillar({.track = "Classic", .version = "20.1"});
  GetParam().setUp(machine, beta);
  const auto forAlice = [](std::string_view item) {
    return platform::replacingOccurrences(item, components::kUserNamePlaceholder, "alice");
  };
  std::map<std::string, std::string> betaFiles;
  for (const auto& item : components::kBetaChromeExtensionFiles)
    betaFiles[forAlice(item.path)] = machine.readFile(forAlice(item.path));

  removeCopy(classic);

  for (const auto& item : components::kProductionChromeExtensionFiles)
    EXPECT_EQ(machine.exists(forAlice(item.path)), !GetParam().productionFilesGo) << item.path;
  for (const auto& [path, contents] : betaFiles) EXPECT_EQ(machine.readFile(path), contents);
  const std::string log = systemLog();
  EXPECT_THAT(log, Not(HasSubstr("Beta Chrome Extension")));
  EXPECT_THAT(log, Not(HasSubstr("Production Chrome Extension json")));
  EXPECT_EQ(log.find("Will remove Chrome Extension files for Quillar") != std::string::npos,
            GetParam().productionFilesGo);
}

const auto kDragAway = [](TestMachine& machine, const std::string& app) {
  std::filesystem::remove_all(machine.host(app));
};

INSTANTIATE_TEST_SUITE_P(
    Sequence, ClassicChrome,
    testing::Values(ClassicChromeCase{"ABetaCopyStays", [](TestMachine&, const std::string&) {},
                                      false},
                    ClassicChromeCase{"NoOtherCopy", kDragAway, true},
                    ClassicChromeCase{"AnotherClassicCopyStays",
                                      [](TestMachine& machine, const std::string& beta) {
                                        kDragAway(machine, beta);
                                        machine.installQuillar(
                                            {.track = "Classic",
                                             .version = "20.2",
                                             .place = "/Applications/Second Classic"});
                                      },
                                      true}),
    [](const auto& info) { return std::string(info.param.name); });

// Root edits no preference file through a link a user planted in its place
// or on its way.
TEST_F(UninstallSequenceTest, NoPlantedLinkLeadsToAnotherPreferenceFile) {
  skipUnlessRoot();
  if (IsSkipped()) return;
  const std::string app = machine.installQuillar({.track = "KX", .version = "21.001.20145"});
  const std::string rootsOwn = "/Library/Preferences/com.korvath.Quillar.Pro.plist";
  // Root's file holds the same KX key that the removal deletes for users. If a planted link were
  // followed, this key would disappear, and the check at the end would notice.
  machine.writeFile(rootsOwn, plist::serialize(plist::Value(plist::Dictionary{{"KX", "root's"}}),
                                               plist::Format::Xml)
                                  .value());
  const auto bob = machine.user("bob");
  const auto plant = [&](const std::string& link, const std::string& target) {
    std::filesystem::remove_all(machine.host(link));
    machine.makeLink(link, target);
    // lchown changes the owner of the link itself, where chown would follow it and change the
    // target. A failed assertion leaves only this lambda, not the test.
    ASSERT_EQ(::lchown(machine.host(link).c_str(), bob.uid, bob.gid), 0);
  };
  // Here the preference file itself is the link.
  plant(preferencesOf("bob"), rootsOwn);
  machine.makeFolder("/Users/carol/Library", 0755, "bob");
  // Here the link is one level higher, so the file name at the end is an ordinary one:
  // /Users/carol/Library/Preferences/com.korvath.Quillar.Pro.plist leads to root's file in
  // /Library/Preferences. Checking only the last part of the path would miss it.
  plant("/Users/carol/Library/Preferences", "/Library/Preferences");

  const std::string log = removeCopy(app);

  // Alice's own key going shows the deletions have run.
  ASSERT_TRUE(eventually([&] { return !hasPreference("alice", "KX"); }));
  // The key must still be there after the deletions, whichever of the two links was tried.
  EXPECT_NE(machine.readPlist(rootsOwn).value.find("KX"), nullptr);
  EXPECT_THAT(log, HasSubstr("error: processing " + preferencesOf("bob") +
                             ": it is not a regular file.\n"));
  // Only the start of the line is compared, so the reason given for a link on the way may differ
  // from the one for bob.
  EXPECT_THAT(log, HasSubstr("error: processing " + preferencesOf("carol") + ": "));
}

}  // namespace
