// A whole served run on the journaling services, by the helper's own code
// in this process as the helper runs it, on the demo machine: two editor
// copies of two tracks, a viewer copy and Office. Restored, the machine is
// as it was before the run, the logs and the quarantine apart; also when
// the run stopped at several points of its journal. The plan of the run
// says how much its quarantine takes, and a run without that room does not
// start.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "cleaner-helper/journal/QuarantineSpace.h"
#include "cleaner-helper/journal/RunJournal.h"
#include "cleaner-helper/journal/RunList.h"
#include "cleaner-helper/plan/RemovalPlan.h"
#include "cleaner-helper/service/PrsCleanerHelper.h"
#include "platform/bundle.h"
#include "platform/path.h"
#include "tests/helper/journal_fixture.h"
#include "tests/support/services_with.h"

namespace quiltest {
namespace {

using Stop = StoppingJournalStorage::Stop;
using ::testing::IsEmpty;
using ::testing::Not;

// The request and `toolIdentity` both use this path, so the tool must be installed here before a
// run is served.
constexpr const char* kToolBundle = "/Applications/QuilCleanerTool.app";

// The test process stays root: a served run's end gives up root's rights.
class RootKeepingProcesses final : public platform::Processes {
 public:
  // Keeps a reference, so the real processes must outlive this object. Every call but
  // `dropPrivileges` is handed on unchanged.
  explicit RootKeepingProcesses(platform::Processes& real) : real_(real) {}
  platform::ProcessId currentProcessId() override { return real_.currentProcessId(); }
  platform::ProcessId parentProcessId() override { return real_.parentProcessId(); }
  std::uint32_t currentUserId() override { return real_.currentUserId(); }
  std::map<std::string, std::string> environment() override { return real_.environment(); }
  platform::Result<std::unique_ptr<platform::ChildProcess>> launch(
      std::string_view executable, const std::vector<std::string>& arguments,
      const platform::LaunchOptions& options) override {
    return real_.launch(executable, arguments, options);
  }
  platform::Result<std::unique_ptr<platform::ChildProcess>> launchSatisfying(
      std::string_view executable, const std::vector<std::string>& arguments,
      const platform::CodeRequirement& requirement, const platform::LaunchOptions& options) override {
    return real_.launchSatisfying(executable, arguments, requirement, options);
  }
  platform::Status dropPrivileges(std::uint32_t, std::uint32_t) override {
    // The real call is never made: root given up is gone for the whole process, and the tests that
    // follow run in the same one.
    return platform::Error(platform::ErrorCode::Refused, "drop privileges", {},
                           "The test process stays root.");
  }

 private:
  platform::Processes& real_;
};

// As the helper knows the tool that sent the request: the program of the
// bundle it names.
platform::CodeIdentity toolIdentity(const platform::Services& services) {
  const auto bundle = platform::Bundle::open(services.files, kToolBundle);
  const auto program = bundle->infoString("CFBundleExecutable");
  // The identity is read from the program file itself: with P as the bundle's executable name,
  // that is Contents/MacOS/P below the bundle.
  return services.codeSigning
      .identityOfFile(platform::path::appendingComponent(kToolBundle, "Contents/MacOS/" + *program))
      .value();
}

class JournaledRemoval : public testing::Test {
 protected:
  // The machine is laid out once for the suite. The tests serve their runs on copies of it, so
  // none sees what another removed.
  static void SetUpTestSuite() {
    laid_ = new TestMachine(MachineOptions{});
    laid_->installCleanerTool();
    // The order matters: `request()` and the tests take the first copy as the one to go, while the
    // second stays.
    editors_ = {laid_->installQuillar({.track = "KX", .version = "21.001.20145"}),
                laid_->installQuillar({.track = "Trunk", .version = "24.002.20191"})};
    viewer_ = laid_->installPerusa({.track = "KX", .version = "21.001.20145"});
    for (const auto application :
         {simulator::OfficeApplication::Word, simulator::OfficeApplication::PowerPoint,
          simulator::OfficeApplication::Excel})
      laid_->installOfficeApplication({.application = application, .version = "16.66.1"});
  }
  static void TearDownTestSuite() {
    delete laid_;
    laid_ = nullptr;
  }

  // The first editor copy and the viewer go; the other editor stays and
  // receives the shared components.
  static cleaner::CleanerRequest request() { return {{editors_[0]}, {viewer_}, kToolBundle}; }

  // Serves the request on a journaled run as the helper does; answers the
  // run's id.
  std::string serveJournaled(TestMachine& machine, platform::JournalStorage& storage) {
    // Declared before the run and the helper because both work through it and must be destroyed
    // first.
    RootKeepingProcesses processes(machine.services().processes);
    const platform::Services real = withProcesses(machine.services(), processes);
    auto run = journal::JournaledRun::start(real, storage, {editors_[0], viewer_}, {});
    if (!run) throw std::runtime_error(run.error().localizedDescription());
    {
      // The helper works on the run's services, so the block ends it while the run still exists.
      // The three calls follow the order of a served run: remove, finish, then leave launchd.
      PrsCleanerHelper helper((*run)->services(), {});
      helper.removeRequestedCopies(request(), toolIdentity(machine.services()));
      helper.finishServedRun();
      helper.removePrivilegedHelperFromLaunchd();
    }
    // Programs started during the run may still be at work, and a manifest taken too early would
    // miss what they change.
    waitForTheMachinesPrograms(machine);
    return (*run)->id();
  }

  inline static TestMachine* laid_ = nullptr;
  inline static std::vector<std::string> editors_;
  inline static std::string viewer_;
  // Shared by the manifests of one test through the pointer they are given; each test starts with
  // a fresh one.
  FileDigests digests_;
};

TEST_F(JournaledRemoval, RestoredGivesBackTheMachineAsItWas) {
  const auto machine = TestMachine::copyOf(*laid_);
  // Taken before the run starts, as the state that the restored machine is compared with.
  const MachineManifest before = MachineManifest::of(machine->hostRoot(), &digests_);
  const auto storage = journalStorageOf(*machine);
  const std::string id = serveJournaled(*machine, *storage);

  const MachineManifest removed = MachineManifest::of(machine->hostRoot(), &digests_);
  EXPECT_FALSE(removed.holds(editors_[0]));
  EXPECT_FALSE(removed.holds(viewer_));
  // Without this check a run that removed almost nothing would pass, since restoring it would
  // trivially give the same machine.
  EXPECT_GT(before.goneIn(removed).size(), 20u) << "a removal of next to nothing";

  // The restore gets the machine and the id but not the run's objects, so it has to work from what
  // the run left on disk.
  const journal::RestoreReport report = restoreRun(*machine, id);
  EXPECT_THAT(placesLeft(report), IsEmpty());
  EXPECT_THAT(
      changesBesideTheRunsRecords(before, MachineManifest::of(machine->hostRoot(), &digests_)),
      IsEmpty());
}

TEST_F(JournaledRemoval, StoppedAtSeveralPointsIsRestoredUpToThere) {
  std::size_t appends = 0;
  {
    const auto machine = TestMachine::copyOf(*laid_);
    const auto real = journalStorageOf(*machine);
    // A first run that never stops counts the journal's appends, from which the stopping points
    // below are worked out.
    StoppingJournalStorage counted(*real, StoppingJournalStorage::kNever, Stop::BeforeWriting);
    serveJournaled(*machine, counted);
    appends = counted.appends();
  }
  // Keeps the five points apart and above zero: with 101 appends they are 10, 33, 50, 75 and 100.
  ASSERT_GT(appends, 100u);
  for (const std::size_t stopAt :
       {appends / 10, appends / 3, appends / 2, appends * 3 / 4, appends - 1}) {
    // Each point is tried with the append it stops at lost and with it written, because a restore
    // can meet a journal that ends either way.
    for (const Stop stop : {Stop::BeforeWriting, Stop::AfterWriting}) {
      SCOPED_TRACE(std::to_string(stopAt) + " of " + std::to_string(appends) +
                   (stop == Stop::AfterWriting ? ", written" : ""));
      // Each of the ten cases needs its own copy, as a stopped run leaves the machine half
      // changed.
      const auto machine = TestMachine::copyOf(*laid_);
      const MachineManifest before = MachineManifest::of(machine->hostRoot(), &digests_);
      const auto real = journalStorageOf(*machine);
      StoppingJournalStorage storage(*real, stopAt, stop);
      const std::string id = serveJournaled(*machine, storage);
      // Even the earliest stop must have changed something, or the restore after it would prove
      // nothing.
      ASSERT_THAT(
          changesBesideTheRunsRecords(before, MachineManifest::of(machine->hostRoot(), &digests_)),
          Not(IsEmpty()));

      const journal::RestoreReport report = restoreRun(*machine, id);
      EXPECT_THAT(placesLeft(report), IsEmpty());
      EXPECT_THAT(
          changesBesideTheRunsRecords(before, MachineManifest::of(machine->hostRoot(), &digests_)),
          IsEmpty());
    }
  }
}

// What the journal says the run copied into its quarantine (receipts,
// preference files, files written over), as against moved there.
std::uint64_t copiedBytes(const journal::RunRecord& run) {
  using Kind = platform::journaling::JournalEntry::Kind;
  std::uint64_t bytes = 0;
  for (const auto& entry : run.entries) {
    const bool copied = entry.kind == Kind::Receipt || entry.kind == Kind::Preferences ||
                        entry.kind == Kind::Replaced;
    // An entry counts if it names a kept file and knows the state before; the size is the one the
    // file had then. A receipt of 500 bytes with nothing kept adds 0.
    if (copied && !entry.kept.empty() && entry.before) bytes += entry.before->size;
  }
  return bytes;
}

TEST_F(JournaledRemoval, ThePlanSaysHowMuchTheQuarantineTakes) {
  const auto machine = TestMachine::copyOf(*laid_);
  const auto storage = journalStorageOf(*machine);
  // Planned before the run is served, since afterwards the files to be measured are gone.
  const RemovalPlan plan = PlanRemoval(machine->services(), request());
  // The steps at the end of the run belong to no copy, so they are added to those of the copies;
  // the upper limit below allows log bytes for each item.
  std::uint64_t items = plan.endOfRun.items.size();
  for (const PlannedSteps& steps : plan.copies) items += steps.items.size();
  const journal::QuarantineSpace space =
      journal::QuarantineSpaceOf(plan, machine->files(), *storage);
  const std::string id = serveJournaled(*machine, *storage);

  const std::string runFolder = "/Library/Application Support/QuilCleaner/Quarantine/" + id;
  const std::uint64_t journalBytes = std::filesystem::file_size(machine->host(runFolder + "/journal"));
  // The journal is taken off because the limits below are for what the run keeps; its bytes are
  // checked with the written ones at the end.
  const std::uint64_t kept = journal::RunBytes(machine->files(), id).value() - journalBytes;
  const auto run = journal::ReadRun(machine->files(), id).value();
  EXPECT_GE(space.bytes, kept) << "the plan never says less than the run takes";
  // With 1000 bytes kept and 3 items, the plan may say from 1000 up to 2000 plus three log
  // allowances.
  EXPECT_LE(space.bytes, 2 * kept + items * journal::kLogBytesPerItem)
      << "nor counts what it takes twice";
  ASSERT_EQ(space.writtenByVolume.size(), 1u) << "one volume";
  // Moved files need no new room, so the copies and the journal are what the planned bytes for “/”
  // must cover.
  EXPECT_GE(space.writtenByVolume.at("/"), copiedBytes(run) + journalBytes);
}

// A volume with this much room and no more.
class RoomOf final : public ForwardingJournalStorage {
 public:
  RoomOf(platform::JournalStorage& real, std::uint64_t bytes)
      : ForwardingJournalStorage(real), bytes_(bytes) {}
  // Gives the same room for every path, so one number decides whether a run may start; the rest
  // goes to the real storage.
  platform::Result<std::uint64_t> availableBytes(std::string_view) override { return bytes_; }

 private:
  const std::uint64_t bytes_;
};

TEST_F(JournaledRemoval, ARunWithoutRoomForItsQuarantineDoesNotStart) {
  const auto machine = TestMachine::copyOf(*laid_);
  const auto real = journalStorageOf(*machine);
  const journal::QuarantineSpace space = journal::QuarantineSpaceOf(
      PlanRemoval(machine->services(), request()), machine->files(), *real);
  const std::uint64_t needed = space.writtenByVolume.at("/");

  // One byte short is refused and the exact amount is accepted below, which fixes the limit: a run
  // may fill the room completely.
  RoomOf tooLittle(*real, needed - 1);
  const auto refused = journal::JournaledRun::start(machine->services(), tooLittle, {}, space);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code(), platform::ErrorCode::TooLarge);
  EXPECT_THAT(refused.error().localizedDescription(),
              testing::HasSubstr(std::to_string(needed) + " bytes"));
  // The check comes before anything is created: even the folder above the quarantine is missing
  // after a refusal. The second start can therefore use the same machine.
  EXPECT_FALSE(machine->exists("/Library/Application Support/QuilCleaner"));

  RoomOf enough(*real, needed);
  EXPECT_TRUE(journal::JournaledRun::start(machine->services(), enough, {}, space).ok());
}

}  // namespace
}  // namespace quiltest
