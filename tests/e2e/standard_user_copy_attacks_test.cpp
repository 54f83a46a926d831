// What a standard user can do with copies of the products in the folders
// they control, while an administrator runs the real tool's command line as
// root: make a copy of theirs the one that receives the shared components,
// swap one in after the administrator looked, or leave a folder named like
// a copy to steer the removal. Each case runs the same removal on a copy of
// the machine without what the user left: outside the user's home, the
// attacked run may change an item only to what the clean run leaves there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/path.h"
#include "platform/run_loop.h"
#include "protocol/CleanerRequest.h"
#include "protocol/HandedOverComponents.h"
#include "tests/e2e/tool_session.h"
#include "tests/support/machine_manifest.h"
#include "tests/tool/tool_machine.h"

namespace quiltest {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* kSamsHome = "/Users/sam";
constexpr const char* kEditorKX = "/Applications/Korvath Quillar KX/Korvath Quillar Pro.app";
constexpr const char* kEditorTrunk = "/Applications/Korvath Quillar Trunk/Korvath Quillar Pro.app";
constexpr const char* kViewerKX = "/Applications/Korvath Perusa.app";
// Where launch services still points after a copy went to sam's trash.
constexpr const char* kTrashedEditor = "/Users/sam/.Trash/Korvath Quillar Pro.app";
constexpr const char* kTrashedViewer = "/Users/sam/.Trash/Korvath Perusa.app";
constexpr const char* kLookalikeViewer = "/Users/sam/.Trash/Korvath Perusa 2.app";
// Newer than every copy the administrator keeps: the one to own the shared
// components, were it trusted.
constexpr const char* kNewestVersion = "25.001.20001";
constexpr const char* kPassedOver =
    "CleanerHelper: Passed over [/Users/sam/.Trash/Korvath Quillar Pro.app] as the owner of the "
    "shared components: ";

// What every run writes for itself, differently from one run to the next.
const std::vector<std::string> kRunsOwn = {"/private/tmp/QuilCleanerTool.log",
                                           "/private/var/log/system.log",
                                           "/private/var/run",
                                           "/private/var/folders",
                                           "/private/var/root",
                                           "/private/var/db/lsregister/registrations.plist",
                                           "/private/var/db/quil-stand-ins"};

bool below(const std::string& path, const std::string& folder) {
  return path == folder || path.starts_with(folder + "/");
}

// ---- The machines the administrator cleans up

// Two editor copies and Word: the administrator removes the older one and
// keeps the other, which is then to own the shared components.
std::unique_ptr<TestMachine> layEditors() {
  auto machine = std::make_unique<TestMachine>();
  machine->installOfficeApplication(
      {.application = simulator::OfficeApplication::Word, .version = "16.89.1"});
  machine->installQuillar({.track = "KX", .version = "21.001.20145"});
  machine->installQuillar({.track = "Trunk", .version = "24.002.20191"});
  layToolBundle(*machine);
  return machine;
}

std::unique_ptr<TestMachine> layViewer() {
  auto machine = std::make_unique<TestMachine>();
  machine->installPerusa({.track = "KX", .version = "21.001.20145"});
  layToolBundle(*machine);
  return machine;
}

// One editor copy with its add-ins in Office: the copy the administrator
// keeps, which takes the shared components over again.
std::unique_ptr<TestMachine> layEditor() {
  auto machine = std::make_unique<TestMachine>();
  for (const auto application :
       {simulator::OfficeApplication::Word, simulator::OfficeApplication::PowerPoint,
        simulator::OfficeApplication::Excel})
    machine->installOfficeApplication({.application = application, .version = "16.89.1"});
  machine->installQuillar({.track = "KX", .version = "21.001.20145"});
  machine->installOfficeAddIns("KX");
  layToolBundle(*machine);
  return machine;
}

// ---- What sam leaves

void giveToSam(TestMachine& machine, const std::string& macPath) {
  const auto sam = machine.user("sam");
  ASSERT_EQ(::lchown(machine.host(macPath).c_str(), sam.uid, sam.gid), 0) << macPath;
}

void giveTreeToSam(TestMachine& machine, const std::string& macPath) {
  giveToSam(machine, macPath);
  const std::string host = machine.host(macPath);
  for (const auto& item : std::filesystem::recursive_directory_iterator(host))
    giveToSam(machine, macPath + item.path().string().substr(host.size()));
}

// Copies a host tree as it is, owners and modes included.
void copyAsItIs(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  const auto keep = [](const std::string& source, const std::string& copy) {
    struct stat status;
    ASSERT_EQ(::lstat(source.c_str(), &status), 0) << source;
    ASSERT_EQ(::lchown(copy.c_str(), status.st_uid, status.st_gid), 0) << copy;
    ASSERT_EQ(::chmod(copy.c_str(), status.st_mode & 07777), 0) << copy;
  };
  fs::create_directory(to);
  keep(from, to);
  for (const auto& item : fs::recursive_directory_iterator(from)) {
    const std::string copy = to + item.path().string().substr(from.size());
    if (item.is_directory())
      fs::create_directory(copy);
    else
      fs::copy_file(item.path(), copy);
    keep(item.path().string(), copy);
  }
}

// A bundle the maker's installer laid, on a machine of its own, as `wanted`
// says, moved into sam's trash at `trashed` (and its refinex beside it when
// asked) and known to launch services there: nothing else of that
// installation is on the attacked machine.
void trashedCopyOf(TestMachine& machine, simulator::ProductCopySpec wanted,
                   const std::string& trashed, bool withRefinex = false) {
  TestMachine installer;
  const bool editor = platform::path::lastComponent(trashed).starts_with("Korvath Quillar");
  const std::string laid =
      editor ? installer.installQuillar(wanted) : installer.installPerusa(wanted);
  const std::string trash = platform::path::deletingLastComponent(trashed);
  if (!machine.exists(trash)) machine.makeFolder(trash, 0700, "sam");
  copyAsItIs(installer.host(laid), machine.host(trashed));
  if (withRefinex) {
    const std::string refinex = std::string(handed_over::kRefinexAppName);
    copyAsItIs(installer.host(platform::path::deletingLastComponent(laid) + "/" + refinex),
               machine.host(platform::path::deletingLastComponent(trashed) + "/" + refinex));
  }
  ASSERT_TRUE(machine.services().launchServices.registerBundle(trashed));
}

// The newest copy of the editor, of the Beta track, in sam's trash.
std::function<void(TestMachine&)> trashedBeta(simulator::ProductCopySpec wanted,
                                              bool withRefinex = false) {
  return [wanted, withRefinex](TestMachine& machine) mutable {
    wanted.track = "Beta";
    wanted.version = kNewestVersion;
    trashedCopyOf(machine, wanted, kTrashedEditor, withRefinex);
  };
}

// Sam's own copy, its plug-in open to everybody and a file of it set-uid.
void samsOwnCopy(TestMachine& machine) {
  trashedBeta({.ownedBy = "sam"}, true)(machine);
  giveTreeToSam(machine,
                std::string(kSamsHome) + "/.Trash/" + std::string(handed_over::kRefinexAppName));
  const std::string plugin =
      std::string(kTrashedEditor) + "/" + std::string(handed_over::kBrowserPluginSources[0].source);
  ASSERT_EQ(::chmod(machine.host(plugin).c_str(), 0777), 0);
  ASSERT_EQ(::chmod(machine.host(plugin + "/Contents/Info.plist").c_str(), 04755), 0);
}

// What sam does once the administrator has seen the plan: the maker's copy
// moves aside in the trash, and sam's copy of it, all his, takes its place.
void swapInSamsCopy(TestMachine& machine) {
  namespace fs = std::filesystem;
  const std::string aside = std::string(kSamsHome) + "/.Trash/Korvath Quillar Pro (kept).app";
  fs::rename(machine.host(kTrashedEditor), machine.host(aside));
  fs::copy(machine.host(aside), machine.host(kTrashedEditor), fs::copy_options::recursive);
  giveTreeToSam(machine, kTrashedEditor);
}

// A folder that holds only an Info.plist, named and labelled like a copy of
// `identifier` of the track KX, which the administrator keeps.
std::function<void(TestMachine&)> lookalike(std::string path, std::string identifier) {
  return [path, identifier](TestMachine& machine) {
    machine.makeFolder(path + "/Contents", 0755, "sam");
    giveToSam(machine, path);
    machine.writeFile(
        path + "/Contents/Info.plist",
        platform::plist::serialize(platform::plist::Dictionary{{"CFBundleIdentifier", identifier},
                                                               {"CFBundleVersion", "21.001.20145"},
                                                               {"TrackName", "KX"}},
                                   platform::plist::Format::Xml)
            .value(),
        "sam");
  };
}

// ---- One case

struct CopyAttack {
  const char* name;
  std::unique_ptr<TestMachine> (*lay)();
  // The administrator's command line on the clean machine.
  std::vector<std::string> arguments;
  std::function<void(TestMachine&)> plant;
  // Copies of sam's the administrator keeps on the attacked machine.
  std::vector<std::string> alsoExcluded;
  // Done after the administrator's --plan of the removal, before --remove.
  std::function<void(TestMachine&)> afterPlan;
  // What the log says happened.
  std::vector<std::string> logSays;
  // Paths the attacked run may change beyond the clean run: the shared
  // components the copy that stays puts back.
  std::vector<std::string> alsoMayChange;
};
void PrintTo(const CopyAttack& attack, std::ostream* out) { *out << attack.name; }

const std::vector<std::string> kRemoveOlderEditor = {"--cli",     "--remove",   "--quillar",
                                                     "--exclude", kEditorTrunk, "--yes"};
const std::vector<std::string> kRemoveViewerKeepingKX = {"--cli",     "--remove", "--perusa",
                                                         "--exclude", kViewerKX,  "--yes"};
const std::vector<std::string> kRemoveEditorKeepingKX = {"--cli",     "--remove", "--quillar",
                                                         "--exclude", kEditorKX,  "--yes"};
// What the removal of an editor copy takes of what every copy shares, and
// the end of the run puts back from the editor copy that stays.
const std::vector<std::string> kEditorsSharedComponents = {
    "/Library/Internet Plug-Ins", "/Library/Internet Plug-ins/KorvathPDFViewerFF.plugin",
    "/Library/Application Support/Korvath/Quillar/com.korvath.Quillar.Pro/uninstall.log",
    "/Library/Application Support/Korvath/Quillar/com.korvath.refinex/uninstall.log",
    "/Library/Application Support/Mozilla/Extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/"
    "quillar.webcapture@korvath.com",
    "/Library/Preferences/com.korvath.quillar.pdfviewer.plist", "/Library/Automator",
    "/Library/PDF Services",
    "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup",
    "/Library/Application Support/Korvath/MACPGSM/MacPGSM.framework",
    "/Library/Application Support/Mozilla/Extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/"
    "webcapture@korvath.com.xpi",
    "/Library/Application Support/Mozilla/NativeMessagingHosts/"
    "com.korvath.quillar.firefox_webcapture.json",
    "/Library/Application Support/Korvath/WebExtnUtils/NativeMessagingHost.app",
    "/Library/Application Support/Korvath/WebExtnUtils/WCFirefox_x86_64Extn.dylib",
    // The add-ins' scripts of the person at the console.
    "/Users/alice/Library/Application Scripts"};

const CopyAttack kAttacks[] = {
    {"TheUsersOwnCopyIsTheNewestEditor",
     layEditors,
     kRemoveOlderEditor,
     samsOwnCopy,
     {kTrashedEditor},
     {},
     {kPassedOver}},
    {"AnUnsealedCopyIsTheNewestEditor",
     layEditors,
     kRemoveOlderEditor,
     trashedBeta({.seal = simulator::ProductCopySpec::Seal::None}),
     {kTrashedEditor},
     {},
     {kPassedOver}},
    {"ACopyEditedAfterSealingIsTheNewestEditor",
     layEditors,
     kRemoveOlderEditor,
     trashedBeta({.seal = simulator::ProductCopySpec::Seal::EditedAfterSealing}),
     {kTrashedEditor},
     {},
     {kPassedOver}},
    // The plan names the maker's copy as the new owner; the run finds sam's.
    {"TheUsersCopySwappedInAfterThePlan",
     layEditors,
     kRemoveOlderEditor,
     trashedBeta({}),
     {kTrashedEditor},
     swapInSamsCopy,
     {kPassedOver}},
    {"AnInfoPlistNamedLikeAViewerCopyOfAKeptTrack",
     layViewer,
     kRemoveViewerKeepingKX,
     lookalike(kLookalikeViewer, std::string(cleaner::kViewerBundleIdentifier)),
     {},
     {},
     {"CleanerHelper: Removing only the bundle of [" + std::string(kLookalikeViewer) + "]: "}},
    {"AnInfoPlistNamedLikeAnEditorCopyOfAKeptTrack",
     layEditor,
     kRemoveEditorKeepingKX,
     lookalike(kTrashedEditor, std::string(cleaner::kEditorBundleIdentifier)),
     {},
     {},
     {"CleanerHelper: Removing only the bundle of [" + std::string(kTrashedEditor) + "]: "},
     kEditorsSharedComponents},
    // Genuine duplicates: their removal leaves what their track shares with
    // the copy that stays.
    {"AViewerDuplicateInTheTrash",
     layViewer,
     kRemoveViewerKeepingKX,
     [](TestMachine& machine) {
       trashedCopyOf(machine, {.track = "KX", .version = "21.001.20145"}, kTrashedViewer);
     },
     {},
     {},
     {"CleanerHelper: Kept what the track [KX] shares: [" + std::string(kViewerKX) + "] stays"}},
    {"AnEditorDuplicateInTheTrash",
     layEditor,
     kRemoveEditorKeepingKX,
     [](TestMachine& machine) {
       trashedCopyOf(machine, {.track = "KX", .version = "21.001.20145"}, kTrashedEditor);
     },
     {},
     {},
     {"Kept what the track [KX] shares: [" + std::string(kEditorKX) + "] stays."},
     kEditorsSharedComponents},
};

// ---- The run

std::vector<std::string> withExclusions(std::vector<std::string> arguments,
                                        const std::vector<std::string>& excluded) {
  const auto yes = std::find(arguments.begin(), arguments.end(), "--yes");
  std::vector<std::string> extra;
  for (const std::string& copy : excluded) extra.insert(extra.end(), {"--exclude", copy});
  arguments.insert(yes, extra.begin(), extra.end());
  return arguments;
}

struct ObservedRun {
  ToolRun run;
  int doneNotifications = 0;
};

// The tool's whole run, with the done notifications the machine saw, on
// the test's run loop.
ObservedRun runObserved(TestMachine& machine, const std::vector<std::string>& arguments) {
  ObservedRun observed{};
  platform::RunLoop& loop = machine.services().runLoop;
  auto observer = machine.services().notifications.makeObserver(loop);
  if (!observer) throw std::runtime_error(observer.error().localizedDescription());
  (*observer)->observe(std::string(cleaner::kDoneNotification), std::nullopt,
                       [&](const platform::Notification&) { ++observed.doneNotifications; });
  std::atomic<bool> ended = false;
  std::thread tool([&] {
    ToolSession session(machine, arguments);
    observed.run = session.finish();
    ended = true;
  });
  while (!ended) loop.runUntil(platform::RunLoop::Clock::now() + std::chrono::milliseconds(200));
  tool.join();
  loop.runUntil(platform::RunLoop::Clock::now() + std::chrono::milliseconds(300));
  return observed;
}

std::string logOf(const TestMachine& machine, const ToolRun& run) {
  const auto at = run.standardOutput.rfind("\nLog: ");
  if (at == std::string::npos) return {};
  // "Log: PATH", or "Log: PATH (why it was not moved)".
  const std::string line =
      run.standardOutput.substr(at + 6, run.standardOutput.find('\n', at + 1) - at - 6);
  return machine.readFile(line.substr(0, line.find(" (")));
}

// What the attacked run changed outside sam's home and the run's own files
// that it did not change to what the clean run leaves there.
std::vector<std::string> escapes(const MachineManifest& before, const MachineManifest& after,
                                 const MachineManifest& cleanAfter,
                                 const std::vector<std::string>& alsoMayChange) {
  const auto mayChange = [&](const std::string& path) {
    if (below(path, kSamsHome)) return true;
    for (const auto& list : {kRunsOwn, alsoMayChange})
      for (const std::string& place : list)
        if (below(path, place)) return true;
    return false;
  };
  const auto stateIn = [](const MachineManifest& manifest, const std::string& path) {
    const auto found = manifest.items().find(path);
    return found == manifest.items().end() ? std::string("nothing") : found->second;
  };
  std::set<std::string> paths;
  for (const auto& [path, item] : before.items()) paths.insert(path);
  for (const auto& [path, item] : after.items()) paths.insert(path);
  std::vector<std::string> found;
  for (const std::string& path : paths) {
    if (mayChange(path)) continue;
    const std::string was = stateIn(before, path), is = stateIn(after, path);
    if (was == is || is == stateIn(cleanAfter, path)) continue;
    found.push_back(path + ": " + was + " -> " + is + " (the clean run leaves " +
                    stateIn(cleanAfter, path) + ")");
  }
  return found;
}

class StandardUserCopyAttackTest : public ::testing::TestWithParam<CopyAttack> {};

TEST_P(StandardUserCopyAttackTest, ChangesNothingOutsideTheUsersHomeThatACleanRunWouldNot) {
  if (::geteuid() != 0) GTEST_SKIP() << "the copies and files of another user need root";
  const CopyAttack& attack = GetParam();
  const auto clean = attack.lay();
  const auto attacked = TestMachine::copyOf(*clean);
  attack.plant(*attacked);
  const std::vector<std::string> arguments = withExclusions(attack.arguments, attack.alsoExcluded);
  if (attack.afterPlan) {
    std::vector<std::string> plan = arguments;
    plan[1] = "--plan";
    std::erase(plan, "--yes");
    const ToolRun planned = runTool(*attacked, plan);
    ASSERT_EQ(planned.exitStatus, 0) << planned.standardError;
    // What the administrator saw: the maker's copy taking the plug-ins over.
    ASSERT_THAT(planned.standardOutput,
                HasSubstr("copied from " + std::string(kTrashedEditor) + "/" +
                          std::string(handed_over::kBrowserPluginSources[0].source)));
    attack.afterPlan(*attacked);
  }
  const MachineManifest before = MachineManifest::of(attacked->hostRoot());

  // The clean run beside it, unobserved: the test's one run loop turns for
  // the attacked one.
  std::thread cleanRun([&] { ToolSession(*clean, attack.arguments).finish(); });
  const ObservedRun run = runObserved(*attacked, arguments);
  cleanRun.join();

  EXPECT_EQ(run.run.exitStatus, 0) << run.run.standardOutput << run.run.standardError;
  EXPECT_EQ(run.doneNotifications, 1);
  const std::string log = logOf(*attacked, run.run);
  for (const std::string& line : attack.logSays) EXPECT_THAT(log, HasSubstr(line));
  EXPECT_THAT(escapes(before, MachineManifest::of(attacked->hostRoot()),
                      MachineManifest::of(clean->hostRoot()), attack.alsoMayChange),
              IsEmpty())
      << log;
}

INSTANTIATE_TEST_SUITE_P(ByAStandardUser, StandardUserCopyAttackTest, ::testing::ValuesIn(kAttacks),
                         [](const auto& info) { return std::string(info.param.name); });

// The rule holds the maker's copies in the trash to its seal, not away: one
// that is sealed, root's and closed to others takes the components over,
// and they land root's, closed to others and without set-id bits.
TEST(StandardUserCopyTest, TheMakersCopyInTheTrashTakesTheComponentsOverAsRootInstallsThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "root's copy in another user's trash needs root";
  const auto machine = layEditors();
  trashedBeta({})(*machine);
  const std::string plugin =
      std::string(kTrashedEditor) + "/" + std::string(handed_over::kBrowserPluginSources[0].source);
  ASSERT_EQ(::chmod(machine->host(plugin + "/Contents/Info.plist").c_str(), 04755), 0);

  const ObservedRun run =
      runObserved(*machine, withExclusions(kRemoveOlderEditor, {kTrashedEditor}));

  ASSERT_EQ(run.run.exitStatus, 0) << run.run.standardOutput << run.run.standardError;
  EXPECT_EQ(run.doneNotifications, 1);
  const std::string installed =
      std::string(handed_over::kBrowserPluginSources[0].destination) + "/Contents/Info.plist";
  EXPECT_EQ(machine->readFile(installed), machine->readFile(plugin + "/Contents/Info.plist"));
  EXPECT_EQ(machine->ownerName(installed), "root");
  EXPECT_EQ(machine->fileMode(installed), 0755u);
  const auto preferences = machine->readPlist(handed_over::kPluginPreferences);
  EXPECT_EQ(preferences.value.stringForKey(handed_over::kWebBrowserUsePathKey),
            handed_over::WebBrowserUsePathOf(kTrashedEditor));
}

}  // namespace
}  // namespace quiltest
