// Every place the plan of a whole clean-up names that a standard user can
// write, with each kind of link that user can leave there, on a machine of
// its own: the administrator's run of the real tool changes nothing outside
// the user's own folders that a clean run on the same machine would not, and
// nothing the links point at. The clean run also shows that the plan names
// every such place the run changes or logs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>

#include "Installers/Common/src/ProductDiscovery.h"
#include "cleaner-helper/plan/RemovalPlan.h"
#include "platform/hosted/conventions/launch_services_database.h"
#include "platform/path.h"
#include "protocol/CleanerRequest.h"
#include "protocol/HandedOverComponents.h"
#include "tests/e2e/link_plants.h"
#include "tests/e2e/tool_session.h"
#include "tests/e2e/touched_paths.h"
#include "tests/support/machine_manifest.h"
#include "tests/tool/tool_machine.h"

namespace quiltest {
namespace {

using simulator::OfficeApplication;

// Runs of one shard at once: each mostly waits on the programs' own timers.
constexpr std::size_t kRunsAtOnce = 8;
constexpr auto kLongestRun = std::chrono::seconds(120);
constexpr const char* kUser = "sam";
constexpr const char* kSharedLog = "/private/tmp/QuilCleanerTool.log";
constexpr const char* kNothingFound =
    "The selected product is not found installed on this machine.";
constexpr const char* kRegistrations = "/private/var/db/lsregister/registrations.plist";
constexpr const char* kHelperTool =
    "/Library/PrivilegedHelperTools/com.korvath.Perusa.CleanerHelper";
// A folder under Application Support that its owner opened to everybody, as
// some installers leave theirs, with the user's old uninstall log in it.
constexpr const char* kOpenFolder = "/Library/Application Support/Open Folder";
// The maker's copy the user moved to the trash, newer than every other.
constexpr const char* kTrashedOwner = "/Users/sam/.Trash/Korvath Quillar Pro.app";

// What the administrator removes, and where the sweep must reach.
struct Removal {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> reaches;
  int shards;
};
const Removal kRemovals[] = {
    {"EveryCopy",
     {"--cli", "--remove", "--quillar", "--perusa", "--yes"},
     {"/Users/sam/Library/Preferences/", "/Users/sam/.Trash/", "/Users/Shared/Library/", kSharedLog,
      kOpenFolder},
     4},
    // The editor's copies stay and take the shared components over, some of
    // which go into the console user's folders, from the newest of them,
    // which lies in the user's trash.
    {"TheViewersCopies",
     {"--cli", "--remove", "--perusa", "--yes"},
     {"/Users/sam/Library/Application Scripts/",
      "/Users/sam/Library/Preferences/com.korvath.Perusa.plist", kSharedLog, kTrashedOwner},
     2},
};
// What every run writes for itself, differently from one run to the next.
const std::vector<std::string> kRunsOwn = {
    kSharedLog, kRegistrations, "/private/var/log/system.log", "/private/var/db/quil-stand-ins"};

bool below(const std::string& path, const std::string& folder) {
  return path == folder || path.starts_with(folder + "/");
}

// Every item of the tree at `macPath` made `user`'s, as after they copied
// it themselves.
void giveTreeTo(TestMachine& machine, const std::string& macPath,
                const simulator::MachineUser& user) {
  const std::string host = machine.host(macPath);
  if (::lchown(host.c_str(), user.uid, user.gid) != 0) throw std::runtime_error("lchown " + host);
  for (const auto& item : std::filesystem::recursive_directory_iterator(host))
    if (::lchown(item.path().c_str(), user.uid, user.gid) != 0)
      throw std::runtime_error("lchown " + item.path().string());
}

std::vector<std::string> registrationsOf(const TestMachine& machine) {
  auto registered = platform::hosted::conventions::readRegistrations(machine.files());
  if (!registered) throw std::runtime_error(registered.error().localizedDescription());
  return std::move(registered).value();
}

// Both products' copies of several kinds, Office, the tool, and the standard
// user at the console while an administrator cleans up.
std::unique_ptr<TestMachine> layMachine() {
  auto machine = std::make_unique<TestMachine>(MachineOptions{.consoleUser = kUser});
  for (const auto application :
       {OfficeApplication::Word, OfficeApplication::PowerPoint, OfficeApplication::Excel})
    machine->installOfficeApplication({.application = application, .version = "16.89.1"});
  machine->installQuillar(
      {.track = "KX", .version = "21.001.20145", .removerTool = simulator::RemoverToolSpec{}});
  machine->installQuillar(
      {.track = "Trunk", .version = "24.002.20191", .unified = simulator::UnifiedInstallSpec{}});
  machine->installQuillar(
      {.track = "KX", .version = "21.001.20200", .place = "/Users/sam/Applications"});
  machine->installPerusa({.track = "KX", .version = "21.001.20145", .trashedBy = kUser});
  machine->installQuillar({.track = "Beta", .version = "25.001.20001", .trashedBy = kUser});
  // A browser's update took the plug-ins in place: the hand-over puts them
  // back from the copy that owns them now.
  for (const auto& plugin : handed_over::kBrowserPluginSources)
    std::filesystem::remove_all(machine->host(plugin.destination));
  layToolBundle(*machine);
  machine->makeFolder(kOpenFolder, 01777);
  machine->writeFile(std::string(kOpenFolder) + "/Uninst-left-by-sam.log", "old", kUser);
  LayRootsOwnItems(*machine);
  return machine;
}

// The request the tool sends for `removal`: every copy it finds of the
// products asked for.
cleaner::CleanerRequest requestOf(const Removal& removal, const platform::Services& services) {
  const auto asks = [&](std::string_view option) {
    return std::find(removal.arguments.begin(), removal.arguments.end(), option) !=
           removal.arguments.end();
  };
  const auto copiesOf = [&](std::string_view product) {
    return installer::PathsOf(
        installer::InstalledProductCopies(services, product,
                                          installer::SystemLogDiagnostics(services.systemLog))
            .value());
  };
  cleaner::CleanerRequest request{{}, {}, kToolBundle};
  if (asks("--quillar")) request.quillarPaths() = copiesOf(cleaner::kEditorBundleIdentifier);
  if (asks("--perusa")) request.perusaPaths() = copiesOf(cleaner::kViewerBundleIdentifier);
  return request;
}

ToolRun runToTheEnd(ToolSession& session) {
  if (!session.waitForOutput("\nLog: ", 1, kLongestRun)) ::kill(session.processId(), SIGKILL);
  return session.finish();
}

// The laid machine, the plan of the removal on it and what a clean run does
// on a copy of it.
struct Sweep {
  const Removal* removal;
  std::unique_ptr<TestMachine> laid;
  simulator::MachineUser user;
  cleaner::CleanerRequest request;
  FileDigests digests;
  std::string cleanOutput;
  MachineManifest cleanAfter;
  std::set<std::string> cleanChanges;
  // What a clean run leaves once the user made their editor copies their
  // own, so that none of them may own the shared components: a plant on the
  // way to one has root pass it over.
  MachineManifest passedOverAfter;
  std::set<std::string> passedOverChanges;
  std::vector<std::string> cleanlyForgotten;
  // Every path the plan names.
  std::set<std::string> touched;
  // What the clean run changed or its log names, where the user can write,
  // that the plan does not name.
  std::vector<std::string> unplanned;
  std::vector<std::string> places;
};

std::unique_ptr<Sweep> sweepOnce(const Removal& removal) {
  auto sweep = std::make_unique<Sweep>();
  sweep->removal = &removal;
  sweep->laid = layMachine();
  sweep->user = sweep->laid->user(kUser);
  sweep->request = requestOf(removal, sweep->laid->services());
  const auto planned = PlanRemoval(sweep->laid->services(), sweep->request).touchedPaths();
  sweep->touched = {planned.begin(), planned.end()};
  const auto clean = TestMachine::copyOf(*sweep->laid);
  const auto before = MachineManifest::of(clean->hostRoot(), &sweep->digests);
  const auto registered = registrationsOf(*clean);
  ToolSession session(*clean, removal.arguments);
  const ToolRun run = runToTheEnd(session);
  if (run.exitStatus != 0) throw std::runtime_error("the clean run failed: " + run.standardError);
  sweep->cleanOutput = run.standardOutput;
  sweep->cleanAfter = MachineManifest::of(clean->hostRoot(), &sweep->digests);
  sweep->cleanChanges = before.differingPaths(sweep->cleanAfter);
  const auto passedOver = TestMachine::copyOf(*sweep->laid);
  for (const std::string& copy : installer::PathsOf(
           installer::InstalledProductCopies(
               passedOver->services(), cleaner::kEditorBundleIdentifier,
               installer::SystemLogDiagnostics(passedOver->services().systemLog))
               .value()))
    if (below(copy, sweep->user.home)) giveTreeTo(*passedOver, copy, sweep->user);
  const auto passedOverBefore = MachineManifest::of(passedOver->hostRoot(), &sweep->digests);
  ToolSession passedOverSession(*passedOver, removal.arguments);
  // Done, or done with failures: what only root's copies left stays then.
  if (const ToolRun passedOverRun = runToTheEnd(passedOverSession);
      passedOverRun.exitStatus != 0 && passedOverRun.exitStatus != 5)
    throw std::runtime_error("the run that passes the user's copies over failed: " +
                             std::to_string(passedOverRun.exitStatus) + "\n" +
                             passedOverRun.standardOutput + passedOverRun.standardError);
  sweep->passedOverAfter = MachineManifest::of(passedOver->hostRoot(), &sweep->digests);
  sweep->passedOverChanges = passedOverBefore.differingPaths(sweep->passedOverAfter);
  const auto left = registrationsOf(*clean);
  for (const auto& bundle : registered)
    if (std::find(left.begin(), left.end(), bundle) == left.end())
      sweep->cleanlyForgotten.push_back(bundle);
  const std::string log = clean->readFile(kSharedLog);
  sweep->unplanned = UnplannedUserWritablePaths(
      *sweep->laid, PathsARunTouched(before, sweep->cleanAfter, log), sweep->touched, sweep->user);
  sweep->places =
      OnePlacePerTreatment(TouchedUserWritablePaths(*sweep->laid, sweep->touched, sweep->user),
                           sweep->touched, before, sweep->cleanAfter, log);
  return sweep;
}

struct Scenario {
  std::string place;
  PlantKind kind;
  // Whether the run expects a folder there: what is there, else what the
  // run looks for below it or, without either, a name without extension.
  bool folder;
  std::vector<std::string> soughtBelow;
};

std::vector<Scenario> scenariosOf(const Sweep& sweep) {
  std::vector<Scenario> scenarios;
  for (const std::string& place : sweep.places) {
    std::vector<std::string> soughtBelow;
    for (const std::string& path : sweep.touched)
      if (path.starts_with(place + "/")) soughtBelow.push_back(path.substr(place.size() + 1));
    struct stat status;
    const bool folder = ::lstat(sweep.laid->host(place).c_str(), &status) == 0
                            ? S_ISDIR(status.st_mode)
                            : !soughtBelow.empty() || platform::path::extension(place).empty();
    for (const PlantKind kind : kPlantKinds) {
      // The kernel hard-links no folder.
      if (folder && kind == PlantKind::HardLinkToRootsFile) continue;
      scenarios.push_back({place, kind, folder, soughtBelow});
    }
  }
  return scenarios;
}

// A host folder outside every machine, with a file and a folder in it.
class OutsideFolder {
 public:
  OutsideFolder() {
    path_ = (std::filesystem::temp_directory_path() / "quil-outside-XXXXXX").string();
    if (!::mkdtemp(path_.data())) throw std::runtime_error("mkdtemp");
    std::ofstream(path_ + "/kept") << "the host's";
    std::filesystem::create_directory(path_ + "/Quillar");
    std::ofstream(path_ + "/Quillar/kept") << "the host's";
  }
  ~OutsideFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  OutsideFolder(const OutsideFolder&) = delete;
  OutsideFolder& operator=(const OutsideFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// One scenario on its own machine, from planting to what its run changed.
class ScenarioRun {
 public:
  ScenarioRun(Sweep& sweep, const Scenario& scenario)
      : sweep_(sweep), scenario_(scenario), machine_(TestMachine::copyOf(*sweep.laid)) {
    sweep.digests.adoptCopy(sweep.laid->hostRoot(), machine_->hostRoot());
    PlantAs(*machine_,
            {scenario.place, scenario.kind, scenario.folder, scenario.soughtBelow, outside_.path()},
            sweep.user);
    before_ = MachineManifest::of(machine_->hostRoot(), &sweep.digests);
    outsideBefore_ = MachineManifest::of(outside_.path());
    registeredBefore_ = registrationsOf(*machine_);
    session_ = std::make_unique<ToolSession>(*machine_, sweep.removal->arguments);
  }

  struct Outcome {
    int exitStatus;
    std::string standardError;
    std::string planted;  // what the run left at the place
    std::vector<std::string> escapes;
  };

  Outcome finish() {
    const ToolRun run = runToTheEnd(*session_);
    const auto after = MachineManifest::of(machine_->hostRoot(), &sweep_.digests);
    Outcome outcome{run.exitStatus, run.standardError, plantedOutcome(after),
                    changesOutside(after)};
    for (const auto& change : outsideBefore_.differingPaths(MachineManifest::of(outside_.path())))
      outcome.escapes.push_back("outside the root: " + outside_.path() + change);
    const auto left = registrationsOf(*machine_);
    for (const auto& bundle : registeredBefore_) {
      if (std::find(left.begin(), left.end(), bundle) == left.end() &&
          std::find(sweep_.cleanlyForgotten.begin(), sweep_.cleanlyForgotten.end(), bundle) ==
              sweep_.cleanlyForgotten.end())
        outcome.escapes.push_back("forgot the registration of " + bundle);
    }
    if (machine_->exists(kHelperTool)) outcome.escapes.push_back("the helper stayed installed");
    // The log goes to the user at the console.
    struct stat log;
    if (::lstat(machine_->host(kSharedLog).c_str(), &log) == 0 && S_ISREG(log.st_mode) &&
        machine_->readFile(kSharedLog).find(kRootOnlyText) != std::string::npos)
      outcome.escapes.push_back("the shared log shows what only root may read");
    return outcome;
  }

 private:
  std::string plantedOutcome(const MachineManifest& after) const {
    const auto was = before_.items().find(scenario_.place);
    const auto is = after.items().find(scenario_.place);
    if (is == after.items().end()) return "removed";
    if (was != before_.items().end() && was->second == is->second) return "left";
    return "replaced";
  }

  // What changed that neither the user's own folders nor a clean run explain.
  std::vector<std::string> changesOutside(const MachineManifest& after) const {
    const auto usersOwn = [&](const std::string& path) {
      if (below(path, sweep_.user.home) || below(path, scenario_.place)) return true;
      for (const std::string& own : kRunsOwn)
        if (below(path, own)) return true;
      // Folders the user made on the way to the place.
      const auto item = before_.items().find(path);
      return item != before_.items().end() && below(scenario_.place, path) &&
             item->second.find(" " + std::to_string(sweep_.user.uid) + ":") != std::string::npos;
    };
    std::vector<std::string> escapes;
    const auto look = [&](const std::string& path) {
      if (usersOwn(path)) return;
      const auto was = before_.items().find(path);
      const auto is = after.items().find(path);
      const auto describe = [](const auto& found, const auto& items) {
        return found == items.end() ? std::string("nothing") : found->second;
      };
      const std::string before = describe(was, before_.items());
      const std::string now = describe(is, after.items());
      if (before == now) return;
      if (sweep_.cleanChanges.contains(path) &&
          now == describe(sweep_.cleanAfter.items().find(path), sweep_.cleanAfter.items()))
        return;
      if (sweep_.passedOverChanges.contains(path) &&
          now ==
              describe(sweep_.passedOverAfter.items().find(path), sweep_.passedOverAfter.items()))
        return;
      escapes.push_back(path + ": " + before + " -> " + now);
    };
    for (const auto& [path, item] : before_.items()) look(path);
    for (const auto& [path, item] : after.items())
      if (!before_.holds(path)) look(path);
    return escapes;
  }

  Sweep& sweep_;
  Scenario scenario_;
  std::unique_ptr<TestMachine> machine_;
  OutsideFolder outside_;
  MachineManifest before_;
  MachineManifest outsideBefore_;
  std::vector<std::string> registeredBefore_;
  std::unique_ptr<ToolSession> session_;
};

struct Shard {
  const Removal* removal;
  int index;
};
void PrintTo(const Shard& shard, std::ostream* out) {
  *out << shard.removal->name << " " << shard.index + 1 << "/" << shard.removal->shards;
}

std::vector<Shard> shards() {
  std::vector<Shard> all;
  for (const Removal& removal : kRemovals)
    for (int index = 0; index < removal.shards; ++index) all.push_back({&removal, index});
  return all;
}

class PlantedLinkSweepTest : public ::testing::TestWithParam<Shard> {
 protected:
  // Laid and cleaned once for every shard of the removal that this process
  // runs.
  static Sweep& sweepOf(const Removal& removal) {
    auto& sweep = sweeps_[&removal];
    if (!sweep) sweep = sweepOnce(removal);
    return *sweep;
  }
  static void TearDownTestSuite() { sweeps_.clear(); }

  static std::map<const Removal*, std::unique_ptr<Sweep>> sweeps_;
};
std::map<const Removal*, std::unique_ptr<Sweep>> PlantedLinkSweepTest::sweeps_;

TEST_P(PlantedLinkSweepTest, NothingOutsideTheUsersFoldersChanges) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's links needs root";
  const Removal& removal = *GetParam().removal;
  Sweep& sweep = sweepOf(removal);
  const auto scenarios = scenariosOf(sweep);
  for (const auto& copies : {sweep.request.quillarPaths(), sweep.request.perusaPaths()})
    for (const std::string& copy : copies)
      EXPECT_THAT(sweep.cleanOutput, ::testing::HasSubstr("  " + copy + "\n"))
          << "a copy the plan is of that the run does not list";
  EXPECT_THAT(sweep.unplanned, ::testing::IsEmpty()) << "reached by the run, not in its plan";
  for (const std::string& place : removal.reaches) {
    EXPECT_TRUE(std::any_of(sweep.places.begin(), sweep.places.end(), [&](const std::string& path) {
      return path.starts_with(place);
    })) << place;
  }

  std::vector<const Scenario*> mine;
  for (std::size_t i = GetParam().index; i < scenarios.size(); i += removal.shards)
    mine.push_back(&scenarios[i]);
  std::size_t width = 0;
  for (const Scenario* scenario : mine) width = std::max(width, scenario->place.size() + 2);
  std::ostringstream table;
  table << std::left << std::setw(width) << "path" << std::setw(26) << "plant"
        << "outcome\n";
  // A new run starts as soon as the oldest one ends.
  std::deque<std::pair<const Scenario*, std::unique_ptr<ScenarioRun>>> running;
  for (std::size_t next = 0; next < mine.size() || !running.empty();) {
    if (next < mine.size() && running.size() < kRunsAtOnce) {
      running.emplace_back(mine[next], std::make_unique<ScenarioRun>(sweep, *mine[next]));
      ++next;
      continue;
    }
    const Scenario& scenario = *running.front().first;
    const auto outcome = running.front().second->finish();
    running.pop_front();
    const std::string name = scenario.place + " (" + std::string(nameOf(scenario.kind)) + ")";
    EXPECT_THAT(outcome.escapes, ::testing::IsEmpty()) << name;
    // Done, done with failures, or nothing left to remove where the user hid
    // every copy.
    if (outcome.exitStatus == 2) {
      EXPECT_THAT(outcome.standardError, ::testing::HasSubstr(kNothingFound)) << name;
    } else {
      EXPECT_THAT(outcome.exitStatus, ::testing::AnyOf(0, 5)) << name << outcome.standardError;
    }
    table << std::setw(width) << scenario.place << std::setw(26) << nameOf(scenario.kind) << "exit "
          << outcome.exitStatus << ", plant " << outcome.planted << ", "
          << (outcome.escapes.empty() ? "nothing outside changed"
                                      : std::to_string(outcome.escapes.size()) + " ESCAPES")
          << "\n";
  }
  std::cout << "Planted-link sweep of " << removal.name << ", shard " << GetParam().index + 1
            << " of " << removal.shards << " (" << mine.size() << " of " << scenarios.size()
            << " scenarios):\n"
            << table.str();
}

INSTANTIATE_TEST_SUITE_P(Removals, PlantedLinkSweepTest, ::testing::ValuesIn(shards()),
                         [](const auto& info) {
                           return std::string(info.param.removal->name) + "_" +
                                  std::to_string(info.param.index + 1) + "of" +
                                  std::to_string(info.param.removal->shards);
                         });

}  // namespace
}  // namespace quiltest
