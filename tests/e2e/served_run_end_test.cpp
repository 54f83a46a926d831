// The real helper at the end of a served run: the shared components handed
// to the copy that stays, or the leftovers of the products no copy is left
// of; then the preference daemons, the log given to the person at the
// console and the drop to their identity. Each checked against the machine
// as it was before the run: what goes is exactly what the run removes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "platform/hosted/conventions/receipts.h"
#include "platform/string_format.h"
#include "products/ProductLeftovers.h"
#include "products/SharedComponentPaths.h"
#include "protocol/EditorInstallation.h"
#include "protocol/HandedOverComponents.h"
#include "simulator/machine/editor_copies.h"
#include "simulator/machine/product_layout.h"
#include "simulator/products/product_layout.h"
#include "simulator/products/stand_in_behaviour.h"
#include "tests/e2e/handed_over_checks.h"
#include "tests/e2e/helper_run.h"
#include "tests/support/machine_manifest.h"

namespace quiltest {
namespace {

namespace components = shared_components;
using namespace handed_over;
using platform::hosted::conventions::billOfMaterialsPath;
using platform::hosted::conventions::receiptPath;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

constexpr const char* kCleaner = "/Applications/QuilCleanerTool.app";
constexpr const char* kSharedLog = "/private/tmp/QuilCleanerTool.log";
constexpr const char* kRecords = "/private/var/db/quil-recorded";
const std::string kEditorKX = "/Applications/Korvath Quillar KX/Korvath Quillar Pro.app";
const std::string kViewerKX = "/Applications/Korvath Perusa.app";
const std::string kViewerTrunk = "/Applications/Trunk/Korvath Perusa.app";
const char* const kUsersEntries[] = {"Shared", "alice", "sam"};
// Where the hand-over of the Office add-ins to an editor copy puts the Excel
// add-in when no Office application is installed.
const std::string kOfficeStartup = "/Library/Application Support/Microsoft";
const std::string kAddInFramework =
    "/Library/Application Support/Korvath/MACPGSM/MacPGSM.framework";
const std::string kHandedOverExcelAddIn =
    kOfficeStartup + "/Office365/User Content.localized/Startup/Excel/QuillarExcelAddin.xlam";

// What every run changes besides what it removes or hands over.
const std::vector<std::string> kEveryRunChanges = {
    kSharedLog, "/private/var/log/system.log", "/private/var/run", "/private/var/folders",
    "/Library/PrivilegedHelperTools", "/Library/LaunchDaemons", kRecords,
    // The stand-ins' record of their runs.
    std::string(simulator::stand_ins::kBehaviourFolder)};

std::string forEntry(std::string_view item, std::string_view entry) {
  return platform::replacingOccurrences(item, leftovers::kUserNamePlaceholder, entry);
}

// The topmost of `paths`: those inside another are left out.
std::vector<std::string> topmost(std::set<std::string> paths) {
  // The set hands out its paths sorted, so a folder comes before anything inside it and one pass
  // is enough. Every path kept so far has to be compared, not just the last: "/a", "/a-b", "/a/b"
  // is the sorted order, and "/a/b" belongs to the first of them.
  std::vector<std::string> result;
  for (const std::string& path : paths) {
    const bool inside = std::any_of(result.begin(), result.end(), [&](const std::string& outer) {
      // The slash keeps neighbours apart: "/ab" starts with "/a" but is not inside it.
      return path.starts_with(outer + "/");
    });
    if (!inside) result.push_back(path);
  }
  return result;
}

class ServedRunEndTest : public ::testing::Test {
 protected:
  explicit ServedRunEndTest(MachineOptions options = {})
      : machine([&] {
          // The option has to be set before the machine is built, and the machine is built in the
          // initializer list, so a lambda changes the options on their way in. The constructor's
          // body would be too late for it. The options a derived fixture passes are kept.
          options.trustTestSigning = true;
          return options;
        }()) {
    installToolBundle(machine, SenderKind::SignedTool);
  }

  HelperRun removeViewers(
      const std::vector<std::string>& copies,
      const std::function<void(const platform::Notification&)>& onNotification = {}) {
    // An empty list of copies is a valid request too: serve() uses it to reach the end of a run
    // without removing a copy.
    return removeCopies({}, copies, onNotification);
  }

  HelperRun removeCopies(
      const std::vector<std::string>& editors, const std::vector<std::string>& viewers,
      const std::function<void(const platform::Notification&)>& onNotification = {}) {
    // Each copy gets its own flag, editors before viewers. For one editor E and one viewer V the
    // arguments are --delay 2 --quillar E --perusa V --cleaner /Applications/QuilCleanerTool.app.
    std::vector<std::string> arguments = {"--delay", "2"};
    for (const auto& copy : editors) arguments.insert(arguments.end(), {"--quillar", copy});
    for (const auto& copy : viewers) arguments.insert(arguments.end(), {"--perusa", copy});
    arguments.insert(arguments.end(), {"--cleaner", kCleaner});
    return runHelper(machine, SenderKind::SignedTool, {arguments}, {}, onNotification);
  }

  // As the removal of another editor copy leaves the machine: without the
  // plug-ins, their preference, the print components, the Firefox pieces and
  // the add-ins' framework in place.
  void takeAwayTheSharedComponentsInPlace() {
    for (const auto& item : components::kBrowserPlugins)
      std::filesystem::remove_all(machine.host(item.path));
    for (const auto& item : components::kPrintComponents)
      std::filesystem::remove_all(machine.host(item.path));
    for (const FirefoxPiece* piece : kFirefoxPieces)
      std::filesystem::remove_all(machine.host(ActivePath(*piece)));
    std::filesystem::remove_all(machine.host(kAddInFramework));
  }

  // A copy whose bundle somebody took away, leaving the rest behind.
  void dragAway(const std::string& app) { std::filesystem::remove_all(machine.host(app)); }

  // What the removal of a viewer copy of `track` at `app` takes away, the
  // updater with its uninstaller included unless a copy it serves stays.
  enum class Updater { Goes, Stays };
  void addViewerItems(std::set<std::string>& items, const std::string& app, std::string_view track,
                      Updater updater = Updater::Goes) const {
    items.insert(app);
    if (updater == Updater::Goes) items.insert(std::string(simulator::stand_ins::kUpdaterFolder));
    for (const char* part : {"app", "appsupport", "browser"}) {
      const std::string id =
          "com.korvath.quillar." + std::string(track) + ".perusa." + part + ".pkg";
      items.insert(receiptPath("/", id));
      items.insert(billOfMaterialsPath("/", id));
    }
    for (const char* user : {"alice", "sam"})
      items.insert("/Users/" + std::string(user) + "/Library/Application Support/Korvath/Perusa/" +
                   std::string(track));
    const auto layout = simulator::readProductLayout(simulator::kViewerLayout);
    for (const auto& entry : layout.value())
      items.insert(simulator::withTrackName(entry.path, track));
  }

  // What the removal of the editor copy of track "KX" takes away, and the
  // components it shares with the viewer that go with the last copy.
  void addEditorKXItems(std::set<std::string>& items) const {
    const std::string folder = "/Applications/Korvath Quillar KX";
    // The whole folder is expected to go, not just the application bundle in it. Expected items
    // inside this folder are later folded into it by topmost().
    items.insert(folder);
    for (const auto& package : cleaner::kEditorPackages) {
      // Packages of another kind are not expected to have left a receipt, so they add nothing to
      // the list.
      if (package.kind != cleaner::EditorPackageKind::Always) continue;
      const std::string id = simulator::InstalledPackageIdentifier(package, "KX");
      items.insert(receiptPath("/", id));
      items.insert(billOfMaterialsPath("/", id));
    }
    const auto layout = simulator::readProductLayout(simulator::kEditorLayout);
    // An entry is used just when it is an absolute path, which names a place on the machine by
    // itself. front() needs a path that is not empty, so the layout must not hold an empty one.
    for (const auto& entry : layout.value())
      if (entry.path.front() == '/') items.insert(simulator::withTrackName(entry.path, "KX"));
    for (const std::string_view item :
         {cleaner::ProductInstallerLogPath("com.korvath.Quillar.Pro"),
          cleaner::ProductInstallerLogPath(cleaner::kRefinexBundleIdentifier),
          platform::format(cleaner::kApplicationManagerReferenceFormat, "KX")})
      items.insert(std::string(item));
    for (const std::string_view item :
         {simulator::stand_ins::kApplicationManagerFolder,
          simulator::stand_ins::kApplicationManagerSupportFolder,
          std::string_view("/Library/LaunchDaemons/com.korvath.Quillar.RemoverTool.plist"),
          std::string_view("/Library/PrivilegedHelperTools/com.korvath.Quillar.RemoverTool")})
      items.insert(std::string(item));
    // These are shared with the viewer, so this function fits only a run after which no copy is
    // left. With a copy staying they would be handed over instead of removed.
    for (const auto& item : components::kBrowserPlugins) items.insert(std::string(item.path));
    for (const auto& item : components::kPrintComponents) items.insert(std::string(item.path));
  }

  template <std::size_t Shared, std::size_t PerUser>
  void addLeftovers(std::set<std::string>& items,
                    const std::array<leftovers::Item, Shared>& sharedFolders,
                    const std::array<leftovers::Item, PerUser>& userItems) const {
    // The sizes of the arrays are deduced, so the editor's and the viewer's tables can differ in
    // length. A shared folder counts once, a per-user item once for each of the three entries
    // under /Users.
    for (const auto& folder : sharedFolders) items.insert(std::string(folder.path));
    for (const char* entry : kUsersEntries)
      for (const auto& item : userItems) items.insert(forEntry(item.path, entry));
  }

  // Emptied by a run that leaves no copy of either product, the maker's
  // folders go too: each user's, and with `shared` the machine's.
  void addMakersFolders(std::set<std::string>& items, bool shared = true) const {
    if (shared)
      for (const auto& folder : leftovers::kMakersFolders) items.insert(std::string(folder.path));
    for (const char* entry : kUsersEntries)
      items.insert(forEntry(leftovers::kMakersUserFolder.path, entry));
  }

  void addProductionChromeFiles(std::set<std::string>& items) const {
    for (const auto& item : components::kProductionChromeExtensionFiles)
      for (const char* entry : kUsersEntries)
        items.insert(
            platform::replacingOccurrences(item.path, components::kUserNamePlaceholder, entry));
  }

  // Of `items`, what the machine held before, as the topmost ones.
  std::vector<std::string> heldBefore(const std::set<std::string>& items) const {
    // Filtering by the first manifest lets the expected lists stay general. A mistyped path is
    // dropped here without a word, but the real item then turns up in goneIn() unmatched and fails
    // the test.
    std::set<std::string> held;
    for (const std::string& item : items)
      if (before.holds(item)) held.insert(item);
    return topmost(held);
  }

  // The changes beyond those of every run, `mayChange` and what went.
  std::vector<std::string> otherChanges(const MachineManifest& after,
                                        std::vector<std::string> mayChange) const {
    // `mayChange` is a copy, so the paths of every run can be appended without touching the
    // caller's list.
    mayChange.insert(mayChange.end(), kEveryRunChanges.begin(), kEveryRunChanges.end());
    auto changes = before.changesOutside(after, mayChange);
    // Deletions are left out because each test compares them exactly through goneIn(). What
    // remains is what the run created or altered. A path in `mayChange` is therefore still not
    // free to disappear unnoticed.
    std::erase_if(changes, [](const std::string& change) { return change.starts_with("gone: "); });
    return changes;
  }

  // The paths the end of the run deleted or looked for, in order.
  std::vector<std::string> endOfRunDeletions() const {
    // The search runs backwards to find the last viewer removal. base() of a reverse iterator
    // points one past the element found: with the match at index 2, `start` is index 3, the first
    // line after it. Without a match it is the beginning, and the whole log is read.
    const auto messages = readSharedLog(machine).messages;
    auto start = std::find_if(messages.rbegin(), messages.rend(), [](const std::string& m) {
                   return m.starts_with("CleanerHelper: Done removing Perusa app at [");
                 }).base();
    // Both outcomes count, because the tests check where the helper looked and in which order, not
    // just what was there. regex_match() needs the whole line to fit, so other log lines are
    // passed over.
    const std::regex deletion(
        R"(CleanerHelper: (?:Removed|FileMissing: Could not remove) \[(.*)\])");
    std::vector<std::string> paths;
    for (auto line = start; line != messages.end(); ++line) {
      std::smatch match;
      if (std::regex_match(*line, match, deletion)) paths.push_back(match[1]);
    }
    return paths;
  }

  // Call this after the last change made by the test and before the run. Anything the test does to
  // the machine later would be taken for the run's work.
  void takeManifest() { before = MachineManifest::of(machine.hostRoot()); }

  // The system log's lines of the remover's hand-overs.
  std::vector<std::string> handOverOutcomes() const {
    std::istringstream log(machine.readFile("/private/var/log/system.log"));
    std::vector<std::string> outcomes;
    for (std::string line; std::getline(log, line);) {
      // The message starts after the first "]: ", whose three characters are skipped: "tool[12]:
      // RemoverTool: text" gives "RemoverTool: text". The filter below then keeps the lines by
      // their first word.
      const std::string message = line.substr(line.find("]: ") + 3);
      if (message.starts_with("RemoverTool: ") || message.starts_with("Uninstaller: "))
        outcomes.push_back(message);
    }
    return outcomes;
  }

  TestMachine machine;
  // Holds nothing useful until takeManifest() is called; heldBefore() and otherChanges() both read
  // it.
  MachineManifest before;
};

TEST_F(ServedRunEndTest, ANamedViewerCopyGoesAndTheEditorCopyKeepsItsSharedComponents) {
  machine.installQuillar({.track = "KX", .version = "21.0.1"});
  machine.installPerusa({.track = "KX", .version = "21.0.1"});
  takeManifest();

  removeViewers({kViewerKX});

  const auto after = MachineManifest::of(machine.hostRoot());
  std::set<std::string> gone;
  addViewerItems(gone, kViewerKX, "KX", Updater::Stays);
  gone.erase(ActivePath(kNativeMessagingHost));  // the editor copy puts its own back
  EXPECT_THAT(before.goneIn(after), UnorderedElementsAreArray(heldBefore(gone)));
  // The plug-ins and print components in place stay as they are; only the
  // Firefox pieces, never in place, come from the editor copy.
  std::vector<std::string> firefox = {ActivePath(kPackedExtension)};
  for (const auto& piece : kPackedExtensionCompanions) firefox.push_back(ActivePath(piece));
  std::vector<std::string> mayChange = firefox;
  for (const char* user : {"alice", "sam"})
    mayChange.push_back("/Users/" + std::string(user) +
                        "/Library/Preferences/com.korvath.Perusa.plist");
  // The Office add-ins' hand-over, the console user's scripts included.
  mayChange.insert(mayChange.end(), {kOfficeStartup, "/Users/alice/Library/Application Scripts"});
  EXPECT_THAT(otherChanges(after, mayChange), IsEmpty());
  for (const std::string& piece : firefox) EXPECT_TRUE(machine.exists(piece)) << piece;
  EXPECT_TRUE(machine.exists(kHandedOverExcelAddIn)) << "an editor copy with a track gets them";
}

TEST_F(ServedRunEndTest, TheEditorCopyThatStaysGetsTheSharedComponentsBackFromItself) {
  machine.installQuillar({.track = "KX", .version = "21.0.1"});
  machine.installPerusa({.track = "KX", .version = "21.0.1"});
  takeAwayTheSharedComponentsInPlace();
  takeManifest();

  const HelperRun run = removeViewers({kViewerKX});

  // Each hand-over announced as it starts, after the copy's progress and
  // before done.
  const std::string toOwner = " appPath=" + kEditorKX + " component=";
  EXPECT_THAT(
      endOfRunSteps(run),
      ElementsAre("choosingOwner", "handOver" + toOwner + "browserPlugins",
                  "handOver" + toOwner + "firefoxExtension",
                  "handOver" + toOwner + "printComponents", "handOver" + toOwner + "wordAddIn",
                  "handOver" + toOwner + "powerPointAddIn", "handOver" + toOwner + "excelAddIn",
                  "selfRemoval"));
  std::vector<std::string> names;
  for (const auto& notification : run.notifications)
    if (names.empty() || names.back() != notification.name) names.push_back(notification.name);
  EXPECT_THAT(names, ElementsAre("ProgressNotification", "StepNotification", "DoneNotification"));

  ExpectEditorsComponentsFrom(machine, kEditorKX, "KX");
  const auto after = MachineManifest::of(machine.hostRoot());
  std::set<std::string> gone;
  addViewerItems(gone, kViewerKX, "KX", Updater::Stays);
  EXPECT_THAT(before.goneIn(after), UnorderedElementsAreArray(heldBefore(gone)));

  // One outcome line for each hand-over, in their order; the Office
  // add-ins last, without Word and PowerPoint installed.
  const std::string to = " to [" + kEditorKX + "]";
  const std::string firefox =
      "RemoverTool: Successfully transfered the firefox extension ownership" + to;
  EXPECT_THAT(handOverOutcomes(),
              ElementsAre("RemoverTool: Successfully transfered the ownership of pdfviewer browser "
                          "pluings" +
                              to,
                          firefox, firefox, firefox, firefox,
                          "RemoverTool: Successfully transfered the ownership of printer "
                          "component(Automator)" +
                              to,
                          "RemoverTool: Successfully transfered the ownership of printer "
                          "component(PDF Services)" +
                              to,
                          "RemoverTool: Failed to transfer WordAddin ownership",
                          "Uninstaller: Failed to transfer Powerpoint Addin ownership",
                          "RemoverTool: Successfully transfered the ExcelAddin ownership" + to));
}

TEST_F(ServedRunEndTest, WhenOnlyAViewerCopyStaysItGetsThePluginsAndTheEditorsLeftoversGo) {
  machine.installQuillar({.track = "KX", .version = "21.0.1"});
  dragAway(kEditorKX);
  machine.installPerusa({.track = "KX", .version = "21.0.1"});
  machine.installPerusa({.track = "Trunk", .version = "23.0.1", .place = "/Applications/Trunk"});
  takeAwayTheSharedComponentsInPlace();
  takeManifest();

  removeViewers({kViewerKX});

  ExpectPluginsFrom(machine, kViewerTrunk);
  ExpectCopyOf(machine, ViewerStagedHostPath("Trunk"), ActivePath(kNativeMessagingHost),
               PieceKind::Folder);
  EXPECT_FALSE(machine.exists(ActivePath(kPackedExtension))) << "no other Firefox piece";
  EXPECT_FALSE(machine.exists(kOfficeStartup)) << "nor any Office add-in";
  const auto after = MachineManifest::of(machine.hostRoot());
  std::set<std::string> gone;
  addViewerItems(gone, kViewerKX, "KX", Updater::Stays);
  addLeftovers(gone, leftovers::kEditorSharedFolders, leftovers::kEditorUserItems);
  EXPECT_THAT(before.goneIn(after), UnorderedElementsAreArray(heldBefore(gone)));
  std::vector<std::string> mayChange = {std::string(kPluginPreferences),
                                        ActivePath(kNativeMessagingHost)};
  for (const Relocation& plugin : kBrowserPluginSources) mayChange.emplace_back(plugin.destination);
  for (const char* user : {"alice", "sam"})
    mayChange.push_back("/Users/" + std::string(user) +
                        "/Library/Preferences/com.korvath.Perusa.plist");
  EXPECT_THAT(otherChanges(after, mayChange), IsEmpty());
  // The viewer's leftovers stay, the updater with the copy it serves.
  for (const auto& folder : leftovers::kViewerSharedFolders)
    EXPECT_TRUE(machine.exists(folder.path)) << folder.path;
}

TEST_F(ServedRunEndTest, WhenNoCopyStaysBothProductsLeftoversGoLookedForUnderEveryUsersEntry) {
  machine.installQuillar({.track = "KX", .version = "21.0.1"});
  dragAway(kEditorKX);
  machine.installPerusa({.track = "KX", .version = "21.0.1"});
  machine.installPerusa({.track = "Trunk", .version = "23.0.1", .place = "/Applications/Trunk"});
  takeManifest();

  removeViewers({kViewerKX, kViewerTrunk});

  std::vector<std::string> looked;
  for (const auto& folder : leftovers::kEditorSharedFolders) looked.emplace_back(folder.path);
  for (const auto& folder : leftovers::kViewerSharedFolders) looked.emplace_back(folder.path);
  for (const char* entry : kUsersEntries) {
    for (const auto& item : leftovers::kEditorUserItems)
      looked.push_back(forEntry(item.path, entry));
    for (const auto& item : leftovers::kViewerUserItems)
      looked.push_back(forEntry(item.path, entry));
  }
  ASSERT_EQ(looked.size(), 48u);
  EXPECT_THAT(endOfRunDeletions(), ElementsAreArray(looked));

  const auto after = MachineManifest::of(machine.hostRoot());
  std::set<std::string> gone;
  addViewerItems(gone, kViewerKX, "KX");
  addViewerItems(gone, kViewerTrunk, "Trunk");
  addLeftovers(gone, leftovers::kEditorSharedFolders, leftovers::kEditorUserItems);
  addLeftovers(gone, leftovers::kViewerSharedFolders, leftovers::kViewerUserItems);
  addProductionChromeFiles(gone);
  // The copy dragged away left its items in the maker's folders, which
  // therefore stay: a folder holding only an empty one is not empty.
  addMakersFolders(gone, false);
  EXPECT_THAT(before.goneIn(after), UnorderedElementsAreArray(heldBefore(gone)));
  for (const auto& folder : leftovers::kMakersFolders)
    EXPECT_TRUE(machine.exists(folder.path)) << folder.path;
  EXPECT_TRUE(machine.exists("/Library/Application Support/Korvath/Synchronizer/KX"));
  EXPECT_THAT(otherChanges(after, {}), IsEmpty());
}

// A request that names no copy still settles what the copies share: the
// copy that stays gets its components back, or, with none left, both
// products' leftovers are looked for.
struct EmptyRequestCase {
  const char* name;
  bool anEditorCopyStays;
  std::size_t deletionLines;
  friend void PrintTo(const EmptyRequestCase& c, std::ostream* out) { *out << c.name; }
};

class EmptyRequest : public ServedRunEndTest,
                     public ::testing::WithParamInterface<EmptyRequestCase> {};

TEST_P(EmptyRequest, StillHandsTheSharedComponentsOverOrCleansUp) {
  if (GetParam().anEditorCopyStays) {
    machine.installQuillar({.track = "KX", .version = "21.0.1"});
    takeAwayTheSharedComponentsInPlace();
  }

  const auto run = removeCopies({}, {});

  ASSERT_EQ(run.helperExitStatus, 0);
  EXPECT_EQ(endOfRunDeletions().size(), GetParam().deletionLines);
  if (GetParam().anEditorCopyStays) {
    ExpectPluginsFrom(machine, kEditorKX);
  } else {
    for (const Relocation& plugin : kBrowserPluginSources)
      EXPECT_FALSE(machine.exists(plugin.destination));
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, EmptyRequest,
                         ::testing::Values(EmptyRequestCase{"AnEditorCopyStays", true, 0},
                                           EmptyRequestCase{"NoCopyIsLeft", false, 48}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServedRunEndTest, ARequestNamingEveryCopyTheEditorsIncludedLeavesNoneOfTheirItems) {
  machine.installQuillar({.track = "KX", .version = "21.0.1"});
  machine.installPerusa({.track = "KX", .version = "21.0.1"});
  takeManifest();

  removeCopies({kEditorKX}, {kViewerKX});

  EXPECT_EQ(endOfRunDeletions().size(), 48u);
  const auto after = MachineManifest::of(machine.hostRoot());
  std::set<std::string> gone;
  addEditorKXItems(gone);
  addViewerItems(gone, kViewerKX, "KX");
  addLeftovers(gone, leftovers::kEditorSharedFolders, leftovers::kEditorUserItems);
  addLeftovers(gone, leftovers::kViewerSharedFolders, leftovers::kViewerUserItems);
  addProductionChromeFiles(gone);
  addMakersFolders(gone);
  EXPECT_THAT(before.goneIn(after), UnorderedElementsAreArray(heldBefore(gone)));
  EXPECT_THAT(otherChanges(after, {}), IsEmpty());
}

// ---- The log, the preference daemons and the identity the run ends with

// The ids the kernel gives a process: "Uid:", "Gid:" and "Groups:" of its
// status, each value list as it stands.
struct ProcessIds {
  std::string uid, gid, groups;
};
ProcessIds idsOfProcess(platform::ProcessId pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  ProcessIds ids;
  for (std::string line; std::getline(status, line);) {
    // Turns "Uid:\t501\t501\t501\t501" into "501 501 501 501". A value of blanks alone becomes
    // empty: find_first_not_of() returns npos, so the first erase clears the text, and the second
    // then starts at 0. The check for no groups relies on this.
    const auto value = [&] {
      std::string rest = line.substr(line.find(':') + 1);
      std::replace(rest.begin(), rest.end(), '\t', ' ');
      rest.erase(0, rest.find_first_not_of(' '));
      rest.erase(rest.find_last_not_of(' ') + 1);
      return rest;
    };
    if (line.starts_with("Uid:")) ids.uid = value();
    if (line.starts_with("Gid:")) ids.gid = value();
    if (line.starts_with("Groups:")) ids.groups = value();
  }
  return ids;
}

// Adds to the served run what is needed to see who it ends as. Commands are recorded through a
// replaced killall, and the ids of the process are read while it posts its done notification.
class ServedRunIdentityTest : public ServedRunEndTest {
 protected:
  explicit ServedRunIdentityTest(MachineOptions options = {}) : ServedRunEndTest(options) {}

  void SetUp() override {
    // The skip returns from SetUp() and the test body does not run, so nothing below is prepared
    // without root.
    if (::geteuid() != 0) GTEST_SKIP() << "handing over the log and dropping root need root";
    // The recorder is called first by root and then by the console user, so both must be able to
    // create files here; hence a folder everybody can write to, with the sticky bit.
    machine.makeFolder(kRecords, 01777);
    machine.installExecutable(QUIL_COMMAND_RECORDER, "/usr/bin/killall");
  }

  // Runs an empty request; `doneSender` gets the done notification's
  // sender as the kernel saw it, and its ids as it posted.
  HelperRun serve() {
    return removeViewers({}, [&](const platform::Notification& notification) {
      // Other notifications and one without a known sender are ignored. If no done notification
      // arrives, `doneSenderUserId` stays empty and the comparison in the test fails. The ids must
      // be read inside this callback, since the process's status is gone from /proc once it has
      // ended.
      if (notification.name != "DoneNotification" || !notification.sender) return;
      doneSenderUserId = notification.sender->userId;
      doneSenderIds = idsOfProcess(notification.sender->processId);
    });
  }

  std::vector<std::string> recordedCommands() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(machine.host(kRecords)))
      names.push_back(entry.path().filename());
    // A directory is listed in no particular order, so the names are sorted first. The tests
    // expect the calls in the order they were made, which holds as long as the recorder's file
    // names sort that way.
    std::sort(names.begin(), names.end());
    std::vector<std::string> lines;
    for (const auto& name : names) {
      std::string line = machine.readFile(std::string(kRecords) + "/" + name);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  std::optional<std::uint32_t> doneSenderUserId;
  ProcessIds doneSenderIds;
};

TEST_F(ServedRunIdentityTest, TheLogGoesToTheConsoleUserAndTheRunEndsAsThemWithoutOtherGroups) {
  const auto alice = machine.user("alice");
  const std::string id = std::to_string(alice.uid);

  const auto run = serve();

  EXPECT_EQ(run.helperExitStatus, 0);
  EXPECT_EQ(machine.ownerName(kSharedLog), "alice");
  struct stat status;
  // lstat() does not follow a symbolic link, so the group checked is that of the log's own entry.
  ASSERT_EQ(::lstat(machine.host(kSharedLog).c_str(), &status), 0);
  EXPECT_EQ(status.st_gid, 20u) << "staff";
  EXPECT_EQ(doneSenderUserId, alice.uid);
  // The kernel lists the real, effective, saved and file system id. All four must be the user's: a
  // saved id still at 0 would let the process become root again.
  EXPECT_EQ(doneSenderIds.uid, id + " " + id + " " + id + " " + id);
  EXPECT_EQ(doneSenderIds.gid, "20 20 20 20");
  EXPECT_EQ(doneSenderIds.groups, "");
  // The preference daemons are ended twice, first as root and then as the console user. Root's
  // line is compared by its beginning, as its groups depend on who runs the test; the user's is
  // compared in full.
  EXPECT_THAT(recordedCommands(),
              ElementsAre(::testing::StartsWith("killall -9 cfprefsd uid=0 gid=0 "),
                          "killall -9 cfprefsd uid=" + id + " gid=20 groups=0"));
}

class NoConsoleUserTest : public ServedRunIdentityTest {
 protected:
  NoConsoleUserTest() : ServedRunIdentityTest(MachineOptions{.noConsoleUser = true}) {}
};

TEST_F(NoConsoleUserTest, TheRunEndsAsRootWithItsDoneNotificationAndSaysWhy) {
  const auto run = serve();

  EXPECT_EQ(run.helperExitStatus, 0);
  // Stops the test before back() is called on an empty list.
  ASSERT_FALSE(run.notifications.empty());
  EXPECT_EQ(run.notifications.back().name, "DoneNotification");
  EXPECT_EQ(doneSenderUserId, 0u);
  EXPECT_EQ(machine.ownerName(kSharedLog), "root");
  const auto messages = readSharedLog(machine).messages;
  // Takes the last four messages, so lines logged earlier do not matter. The log must hold at
  // least four.
  const auto tail = std::vector<std::string>(messages.end() - 4, messages.end());
  EXPECT_THAT(tail, ElementsAre("CleanerHelper: The log stays root's: nobody but root is at the "
                                "console",
                                "CleanerHelper: Staying root to the end of the run: nobody is at "
                                "the console",
                                "CleanerHelper: Unable to remove launchd plist",
                                "CleanerHelper: Unable to remove the privileged helper"));
  // The second call is still made without a person at the console, but it too runs as root.
  EXPECT_THAT(recordedCommands(),
              ElementsAre(::testing::StartsWith("killall -9 cfprefsd uid=0 gid=0 "),
                          ::testing::StartsWith("killall -9 cfprefsd uid=0 gid=0 ")));
}

}  // namespace
}  // namespace quiltest
