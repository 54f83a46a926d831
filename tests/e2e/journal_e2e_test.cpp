// Journaled removals with the real tool and helper on the demo machine: a
// run kept, listed, restored and purged from the command line; restored
// after the helper was killed at several points of its run; what a person
// put or planted at a removed place since is left alone; and a standard
// user can neither read the quarantine nor have the helper list, restore or
// purge, nor can a run id lead the helper out of the quarantine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "cleaner-helper/journal/RunJournal.h"
#include "platform/path.h"
#include "tests/e2e/link_plants.h"
#include "tests/e2e/tool_session.h"
#include "tests/helper/journal_fixture.h"
#include "tests/support/scoped_mount.h"
#include "tests/tool/tool_machine.h"

namespace quiltest {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Json = nlohmann::json;

constexpr const char* kQuarantine = "/Library/Application Support/QuilCleaner/Quarantine";

// Alice's viewer preferences: a removed place in a folder she writes.
constexpr const char* kAlicesPlace = "/Users/alice/Library/Preferences/com.korvath.Perusa.plist";

Json documentOf(const ToolRun& run) {
  const Json document = Json::parse(run.standardOutput, nullptr, false);
  if (document.is_discarded())
    throw std::runtime_error("not one JSON document: " + run.standardOutput + run.standardError);
  return document;
}

// The pid of the helper that runs from the machine's root; 0 when none.
pid_t runningHelper(const TestMachine& machine) {
  const std::string root = std::filesystem::canonical(machine.hostRoot()).string() + "/";
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    std::error_code unreadable;
    const std::string program = std::filesystem::read_symlink(process.path() / "exe", unreadable);
    if (!unreadable && program.starts_with(root) &&
        program.ends_with("/com.korvath.Perusa.CleanerHelper"))
      return std::stoi(process.path().filename().string());
  }
  return 0;
}

class JournalEndToEnd : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    laid_ = new TestMachine(MachineOptions{.trustTestSigning = true});
    layToolBundle(*laid_);
    editors_ = {laid_->installQuillar({.track = "KX", .version = "21.001.20145"}),
                laid_->installQuillar({.track = "Trunk", .version = "24.002.20191"})};
    viewer_ = laid_->installPerusa({.track = "KX", .version = "21.001.20145"});
    laid_->installOfficeApplication(
        {.application = simulator::OfficeApplication::Word, .version = "16.66.1"});
    laid_->setUserPref("alice", "com.korvath.Perusa", "ShowSplash", false);
    LayRootsOwnItems(*laid_);
  }
  static void TearDownTestSuite() {
    delete laid_;
    laid_ = nullptr;
  }

  static ToolRun tool(const TestMachine& machine, std::vector<std::string> arguments,
                      const RunOptions& as = {}) {
    arguments.insert(arguments.begin(), "--cli");
    return machine.run(kToolProgram, arguments, as);
  }

  // A journaled removal of every copy; answers its run's id. The maker's
  // deployment library, which removes its application manager, is not
  // loaded, so the manager stays: the run's one failure, saying why.
  static std::string removeJournaled(const TestMachine& machine) {
    const ToolRun run = tool(machine, {"--remove", "--all", "--journal", "--yes", "--json"});
    EXPECT_EQ(run.exitStatus, 5) << run.standardOutput << run.standardError;
    const Json document = documentOf(run);
    EXPECT_THAT(document["stillInstalled"], IsEmpty());
    std::vector<std::string> reasons;
    for (const Json& copy : document["copies"])
      for (const Json& failed : copy["failed"]) reasons.push_back(failed["reason"]);
    for (const Json& failed : document["others"]["failed"]) reasons.push_back(failed["reason"]);
    EXPECT_THAT(reasons, Contains(HasSubstr("NOT_LOADED_IN_JOURNALED_RUN")));
    EXPECT_THAT(reasons, ::testing::Each(HasSubstr("NOT_LOADED_IN_JOURNALED_RUN")));
    waitForTheMachinesPrograms(machine);
    return document.value("journalRun", "");
  }

  // Beside the run's records, what the programs leave of their runs: the
  // stand-ins' record of each of their runs, and the message ports.
  static std::vector<std::string> changesSinceBefore(const TestMachine& machine,
                                                     const MachineManifest& before) {
    std::vector<std::string> changes =
        changesBesideTheRunsRecords(before, MachineManifest::of(machine.hostRoot()));
    std::erase_if(changes, [](const std::string& change) {
      return change.find(" /private/var/db/quil-stand-ins") != std::string::npos ||
             change.find(" /private/var/run/") != std::string::npos;
    });
    return changes;
  }

  inline static TestMachine* laid_ = nullptr;
  inline static std::vector<std::string> editors_;
  inline static std::string viewer_;
};

TEST_F(JournalEndToEnd, AJournaledRunIsListedRestoredAndPurged) {
  const auto machine = TestMachine::copyOf(*laid_);
  const MachineManifest before = MachineManifest::of(machine->hostRoot());

  const ToolRun planned = tool(*machine, {"--plan", "--all", "--journal", "--json"});
  ASSERT_EQ(planned.exitStatus, 0) << planned.standardError;
  const Json plan = documentOf(planned);
  EXPECT_GT(plan["quarantine"]["bytes"].get<std::uint64_t>(), 0u);
  EXPECT_TRUE(plan["quarantine"]["lacksRoom"].is_null());
  const Json& notRun = plan["quarantine"]["notRun"];
  EXPECT_THAT(notRun, Contains(HasSubstr("KorvathDPL.dylib")));
  EXPECT_EQ(std::set<std::string>(notRun.begin(), notRun.end()).size(), notRun.size())
      << "each program once: " << notRun.dump();
  // The run keeps the registrations, which its restore could not put back.
  for (const Json& step : plan["toolAfter"]["items"])
    EXPECT_NE(step["action"], "forget") << step.dump();

  const std::string id = removeJournaled(*machine);
  ASSERT_TRUE(journal::IsRunId(id)) << id;
  for (const std::string& copy : {editors_[0], editors_[1], viewer_})
    EXPECT_FALSE(machine->exists(copy)) << copy;
  EXPECT_FALSE(machine->exists(kAlicesPlace));
  EXPECT_GT(before.goneIn(MachineManifest::of(machine->hostRoot())).size(), 20u);

  const ToolRun listed = tool(*machine, {"--journal-list", "--json"});
  ASSERT_EQ(listed.exitStatus, 0) << listed.standardError;
  const Json list = documentOf(listed);
  EXPECT_EQ(list["command"], "journal-list");
  ASSERT_EQ(list["runs"].size(), 1u) << list.dump();
  EXPECT_EQ(list["runs"][0]["id"], id);
  EXPECT_EQ(list["runs"][0]["copies"].size(), 3u);
  EXPECT_GT(list["runs"][0]["bytes"].get<std::uint64_t>(), 0u);

  const ToolRun restored = tool(*machine, {"--restore", id, "--json"});
  ASSERT_EQ(restored.exitStatus, 0) << restored.standardOutput << restored.standardError;
  EXPECT_THAT(documentOf(restored)["left"], IsEmpty());
  EXPECT_THAT(changesSinceBefore(*machine, before), IsEmpty());

  const ToolRun unanswered = tool(*machine, {"--purge", id, "--json"});
  EXPECT_EQ(unanswered.exitStatus, 4) << "nobody answered the question";
  EXPECT_EQ(documentOf(unanswered)["error"]["code"], "declined");
  EXPECT_TRUE(machine->exists(std::string(kQuarantine) + "/" + id));
  const ToolRun purged = tool(*machine, {"--purge", id, "--yes"});
  ASSERT_EQ(purged.exitStatus, 0) << purged.standardOutput << purged.standardError;
  EXPECT_FALSE(machine->exists(std::string(kQuarantine) + "/" + id));
  EXPECT_THAT(documentOf(tool(*machine, {"--journal-list", "--json"}))["runs"], IsEmpty());
  EXPECT_EQ(tool(*machine, {"--restore", id}).exitStatus, 1) << "a purged run is gone";
}

// "/Library/Application Support", where every run's quarantine lies, on a
// small file system of its own with what it held and `free` bytes left.
class CrampedApplicationSupport {
 public:
  CrampedApplicationSupport(const TestMachine& machine, std::uintmax_t free)
      : folder_(machine.host("/Library/Application Support")), aside_(folder_ + ".aside") {
    std::filesystem::copy(folder_, aside_, std::filesystem::copy_options::recursive);
    mount_.emplace("tmpfs", folder_);
    if (!mount_->mounted()) return;
    if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT, "size=4m") != 0) return;
    std::filesystem::copy(aside_, folder_, std::filesystem::copy_options::recursive);
    const auto space = std::filesystem::space(folder_);
    std::ofstream(folder_ + "/.filler") << std::string(space.available - free, 'f');
    ready_ = std::filesystem::space(folder_).available <= free;
  }
  ~CrampedApplicationSupport() { std::filesystem::remove_all(aside_); }
  bool ready() const { return ready_; }

 private:
  const std::string folder_, aside_;
  std::optional<ScopedMount> mount_;
  bool ready_ = false;
};

// The plan says that the quarantine lacks room, and the run says so too and
// does not start: nothing is removed.
TEST_F(JournalEndToEnd, WithoutRoomForTheQuarantineTheRunDoesNotStart) {
  const auto machine = TestMachine::copyOf(*laid_);
  const CrampedApplicationSupport cramped(*machine, 8192);
  if (!cramped.ready()) GTEST_SKIP() << "no small file system could be mounted here";

  const Json plan = documentOf(tool(*machine, {"--plan", "--all", "--journal", "--json"}));
  EXPECT_THAT(plan["quarantine"]["lacksRoom"].get<std::string>(), HasSubstr("bytes"));
  const ToolRun run = tool(*machine, {"--remove", "--all", "--journal", "--yes", "--json"});
  EXPECT_EQ(run.exitStatus, 1) << run.standardOutput << run.standardError;
  const Json document = documentOf(run);
  EXPECT_EQ(document["error"]["code"], "journal-not-started");
  EXPECT_THAT(document["error"]["message"].get<std::string>(), HasSubstr("Nothing was removed"));
  for (const std::string& copy : {editors_[0], editors_[1], viewer_})
    EXPECT_TRUE(machine->exists(copy)) << copy;
}

// A later run sweeps the application support folder for uninstall logs,
// to fold them into its log and remove them. What a run keeps is named by
// numbers, but a folder it took keeps its children's names: a log in one
// stays kept, and so does everything else of the run.
TEST_F(JournalEndToEnd, ALaterRunLeavesTheRunsKeptAsTheyAre) {
  const auto machine = TestMachine::copyOf(*laid_);
  const std::string id = removeJournaled(*machine);
  const std::string items = std::string(kQuarantine) + "/" + id + "/items";
  std::string keptFolder;
  for (const auto& entry : std::filesystem::directory_iterator(machine->host(items)))
    if (entry.is_directory() && keptFolder.empty())
      keptFolder = items + "/" + entry.path().filename().string();
  ASSERT_FALSE(keptFolder.empty()) << "the run kept no folder";
  machine->writeFile(keptFolder + "/Uninst-kept.log", "a kept run's log");
  const std::string quarantine = machine->host(kQuarantine);
  const MachineManifest kept = MachineManifest::of(quarantine);

  machine->installQuillar({.track = "KX", .version = "21.001.20145"});
  const ToolRun later = tool(*machine, {"--remove", "--quillar", "--yes"});
  ASSERT_EQ(later.exitStatus, 0) << later.standardOutput << later.standardError;
  EXPECT_THAT(kept.changesOutside(MachineManifest::of(quarantine), {}), IsEmpty());
  EXPECT_THAT(machine->readFile("/private/tmp/QuilCleanerTool.log"),
              Not(HasSubstr("a kept run's log")));
}

// Killed while it removes the first copy, the last, and while it cleans up
// after each person: the tool's wait is let pass, and the run is put back
// up to where it stopped.
TEST_F(JournalEndToEnd, AHelperKilledMidRunIsRestoredUpToWhereItStopped) {
  const struct Point {
    const char* output;
    int count;
  } points[] = {{"Removing: ", 1}, {"Removing: ", 3}, {"Cleaning up after each person", 1}};
  for (const Point& point : points) {
    SCOPED_TRACE(std::string(point.output) + " #" + std::to_string(point.count));
    const auto machine = TestMachine::copyOf(*laid_);
    machine->installExecutable(TOOL_WITH_SKIPPABLE_WAITS, kToolProgram);
    machine->sealBundle(kToolBundle);
    const MachineManifest before = MachineManifest::of(machine->hostRoot());

    ToolSession session(*machine, {"--cli", "--remove", "--all", "--journal", "--yes"});
    ASSERT_TRUE(session.waitForOutput(point.output, point.count)) << session.output();
    const pid_t helper = runningHelper(*machine);
    ASSERT_NE(helper, 0) << "the helper had ended already";
    ASSERT_EQ(::kill(helper, SIGKILL), 0);
    ASSERT_EQ(::kill(session.processId(), SIGUSR1), 0);
    const ToolRun run = session.finish();
    EXPECT_EQ(run.exitStatus, 1) << run.standardOutput << run.standardError;
    waitForTheMachinesPrograms(*machine);
    ASSERT_THAT(changesSinceBefore(*machine, before), Not(IsEmpty()));

    const Json list = documentOf(tool(*machine, {"--journal-list", "--json"}));
    ASSERT_EQ(list["runs"].size(), 1u) << list.dump();
    const std::string id = list["runs"][0]["id"];
    const ToolRun restored = tool(*machine, {"--restore", id, "--json"});
    EXPECT_EQ(restored.exitStatus, 0) << restored.standardOutput << restored.standardError;
    EXPECT_THAT(changesSinceBefore(*machine, before), IsEmpty());
  }
}

// What alice put at a removed place since the run, a file or a link that
// would lead the restore's writes elsewhere, stays as she left it and is
// reported; what the run took of it stays kept, and the rest is put back.
TEST_F(JournalEndToEnd, WhatAPersonPutAtARemovedPlaceSinceIsLeftAloneAndReported) {
  const struct Case {
    const char* name;
    bool link;
  } cases[] = {{"a file of hers", false}, {"a link to a folder of root's", true}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto machine = TestMachine::copyOf(*laid_);
    machine->makeFolder("/Library/RootsOwn", 0755);
    const MachineManifest before = MachineManifest::of(machine->hostRoot());
    const std::string id = removeJournaled(*machine);
    ASSERT_FALSE(machine->exists(kAlicesPlace));
    if (test.link) {
      machine->makeLink(kAlicesPlace, "/Library/RootsOwn/planted.plist");
    } else {
      machine->writeFile(kAlicesPlace, "hers", "alice");
    }

    const ToolRun restored = tool(*machine, {"--restore", id, "--json"});
    EXPECT_EQ(restored.exitStatus, 5) << restored.standardOutput << restored.standardError;
    // Once for each change the run made there: the file taken, its keys.
    const Json left = documentOf(restored)["left"];
    ASSERT_FALSE(left.empty());
    for (const Json& place : left) EXPECT_EQ(place["path"], kAlicesPlace) << left.dump();
    EXPECT_FALSE(machine->exists("/Library/RootsOwn/planted.plist"));
    if (!test.link) {
      EXPECT_EQ(machine->readFile(kAlicesPlace), "hers");
    }
    const std::vector<std::string> changes = changesSinceBefore(*machine, before);
    ASSERT_EQ(changes.size(), 1u) << ::testing::PrintToString(changes);
    EXPECT_THAT(changes[0], HasSubstr(kAlicesPlace));
  }
}

// The places of sam's that the restore writes, as the run's journal names
// them: what it took, and the preference files it kept; none inside another.
std::map<std::string, bool> samsPlaces(const TestMachine& machine, const std::string& runId) {
  using Kind = platform::journaling::JournalEntry::Kind;
  const auto run = journal::ReadRun(machine.files(), runId);
  if (!run) throw std::runtime_error(run.error().localizedDescription());
  std::map<std::string, bool> folders;
  for (const auto& entry : run->entries) {
    const bool writes = entry.kind == Kind::Moved || entry.kind == Kind::Preferences ||
                        entry.kind == Kind::Replaced;
    if (writes && entry.path.starts_with("/Users/sam/"))
      folders[entry.path] =
          entry.before && entry.before->type == platform::files::FileType::Directory;
  }
  std::erase_if(folders, [&](const auto& place) {
    for (std::string up = platform::path::deletingLastComponent(place.first); up.size() > 1;
         up = platform::path::deletingLastComponent(up))
      if (folders.contains(up)) return true;
    return false;
  });
  return folders;
}

// Each kind of link sam can leave, at every place of his that the restore
// writes, on a machine for each kind: the restore follows none of them,
// reports every place, and changes nothing outside his folder, nor what the
// links point at.
TEST_F(JournalEndToEnd, LinksPlantedWhereTheRestoreWritesAreNotFollowed) {
  for (const PlantKind kind : kPlantKinds) {
    SCOPED_TRACE(std::string(nameOf(kind)));
    const auto machine = TestMachine::copyOf(*laid_);
    const MachineManifest before = MachineManifest::of(machine->hostRoot());
    const std::string id = removeJournaled(*machine);
    std::map<std::string, bool> places = samsPlaces(*machine, id);
    // No folder can be hard-linked.
    if (kind == PlantKind::HardLinkToRootsFile)
      std::erase_if(places, [](const auto& place) { return place.second; });
    ASSERT_GE(places.size(), 3u) << "the run took next to nothing of sam's";
    std::string outside = "/tmp/quil-outside-XXXXXX";
    ASSERT_NE(::mkdtemp(outside.data()), nullptr);
    std::ofstream(outside + "/kept") << "outside";
    const MachineManifest outsideBefore = MachineManifest::of(outside);
    for (const auto& [place, folder] : places)
      PlantAs(*machine, {place, kind, folder, {}, outside}, machine->user("sam"));
    // What the plants point at, made with them.
    const MachineManifest rootsOwnPlanted = MachineManifest::of(machine->host(kRootsOwnFolder));

    const ToolRun restored = tool(*machine, {"--restore", id, "--json"});
    EXPECT_EQ(restored.exitStatus, 5) << restored.standardOutput << restored.standardError;
    std::set<std::string> reported;
    const Json document = documentOf(restored);
    for (const Json& left : document["left"]) reported.insert(left["path"].get<std::string>());
    for (const auto& [place, folder] : places) EXPECT_TRUE(reported.contains(place)) << place;
    std::vector<std::string> changes = changesSinceBefore(*machine, before);
    const MachineManifest rootsOwn = MachineManifest::of(machine->host(kRootsOwnFolder));
    std::erase_if(changes, [](const std::string& change) {
      return change.find(" /Users/sam/") != std::string::npos ||
             change.find(std::string(" ") + kRootsOwnFolder + "/") != std::string::npos;
    });
    EXPECT_THAT(changes, IsEmpty());
    EXPECT_THAT(rootsOwnPlanted.changesOutside(rootsOwn, {}), IsEmpty())
        << "what the links point at";
    EXPECT_THAT(outsideBefore.changesOutside(MachineManifest::of(outside), {}), IsEmpty());
    std::filesystem::remove_all(outside);
  }
}

TEST_F(JournalEndToEnd, AStandardUserCanNeitherReadNorUseTheRunsKept) {
  const auto machine = TestMachine::copyOf(*laid_);
  const std::string id = removeJournaled(*machine);
  const std::string run = std::string(kQuarantine) + "/" + id;
  for (const std::string& folder : {std::string(kQuarantine), run}) {
    EXPECT_EQ(machine->ownerName(folder), "root") << folder;
    EXPECT_EQ(machine->fileMode(folder) & 077, 0u) << folder;
  }
  const MachineManifest kept = MachineManifest::of(machine->hostRoot());
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{"--journal-list", "--json"},
                                             {"--restore", id, "--json"},
                                             {"--purge", id, "--yes", "--json"}}) {
    const ToolRun refused = tool(*machine, arguments, {.userName = "sam"});
    EXPECT_EQ(refused.exitStatus, 6) << arguments[0] << refused.standardError;
    const Json document = documentOf(refused);
    EXPECT_EQ(document["error"]["code"], "not-authorized") << arguments[0];
    EXPECT_THAT(document.value("runs", Json::array()), IsEmpty()) << "nothing of the runs is told";
  }
  EXPECT_THAT(changesSinceBefore(*machine, kept), IsEmpty());
  EXPECT_TRUE(machine->exists(run));
}

// The administrator's own tool, given ids that are no run's: the helper
// judges the id, never a path it would make of it.
TEST_F(JournalEndToEnd, AnIdThatIsNoRunsLeadsTheHelperNowhere) {
  const auto machine = TestMachine::copyOf(*laid_);
  const std::string id = removeJournaled(*machine);
  const MachineManifest kept = MachineManifest::of(machine->hostRoot());
  for (const std::string& forged : std::vector<std::string>{
           "../" + id, id + "/../../../../..", "20270101-000000-000000", "../../../private/var"}) {
    for (const std::vector<std::string>& asked : std::vector<std::vector<std::string>>{
             {"--restore", forged, "--json"}, {"--purge", forged, "--yes", "--json"}}) {
      const std::string& verb = asked.front();
      const ToolRun refused = tool(*machine, asked);
      EXPECT_EQ(refused.exitStatus, 1) << verb << " " << forged << refused.standardOutput;
      EXPECT_EQ(documentOf(refused)["error"]["code"], "journal-request-failed") << forged;
    }
  }
  EXPECT_THAT(changesSinceBefore(*machine, kept), IsEmpty());
  EXPECT_TRUE(machine->exists(std::string(kQuarantine) + "/" + id));
}

}  // namespace
}  // namespace quiltest
