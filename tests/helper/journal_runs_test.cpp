// The runs a machine keeps: listed oldest first with what their quarantine
// holds, purged one by one or by age, on every volume they kept something
// on; and the room a plan's items take, moved or copied.
#include <sys/stat.h>

#include <filesystem>

#include "cleaner-helper/journal/QuarantineSpace.h"
#include "cleaner-helper/journal/RunList.h"
#include "cleaner-helper/journal/RunPurge.h"
#include "tests/helper/journal_fixture.h"
#include "tests/support/injected_faults.h"
#include "tests/support/scoped_mount.h"
#include "tests/support/services_with.h"

namespace quiltest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A run that takes something from another volume keeps it at this same path below that volume.
constexpr const char* kQuarantine = "/Library/Application Support/QuilCleaner/Quarantine";
constexpr std::int64_t kDay = 24 * 60 * 60;
// 2025-03-01 00:00:00 UTC.
constexpr std::int64_t kFirstDay = 1740787200;

// Set `seconds` before a run starts or before a purge by age, since both read the time from here.
class SettableClock final : public platform::Clock {
 public:
  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
  }
  // The date is the same whatever time is passed in, so a run id beginning with 20250304 must
  // follow `now()`.
  platform::CalendarDate localDate(std::chrono::system_clock::time_point) const override {
    return {2025, 3, 1, 0, 0, 0, 6};
  }
  std::int64_t seconds = kFirstDay;
};

// What the folder holds, counted from outside.
std::uint64_t bytesBelow(const std::string& hostFolder) {
  std::uint64_t bytes = 0;
  // The walk does not enter linked folders, but `is_regular_file()` follows a link to its target,
  // so links are left out by the second test.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(hostFolder))
    if (entry.is_regular_file() && !entry.is_symlink()) bytes += entry.file_size();
  return bytes;
}

class KeptRuns : public testing::Test {
 protected:
  // A run started `day` days after the first that removes `path`, a file
  // of `size` bytes.
  std::string runRemoving(int day, const std::string& path, std::size_t size) {
    machine_.writeFile(path, std::string(size, 'x'));
    // Must come before the start, which takes the run's id and time from the clock: day 3 gives
    // 1740787200 + 3 * 86400 = 1741046400, midnight on 4 March.
    clock_.seconds = kFirstDay + day * kDay;
    const platform::Services services = withClock(machine_.services(), clock_);
    auto run = journal::JournaledRun::start(services, *storage_, {path}, {});
    if (!run) throw std::runtime_error(run.error().localizedDescription());
    // Removed through the run's services, not the machine's, so that the file goes into the run's
    // quarantine.
    EXPECT_TRUE((*run)->services().files.removeItem(path).ok());
    return (*run)->id();
  }

  std::string runFolder(const std::string& id, const std::string& volume = "") const {
    return volume + kQuarantine + "/" + id;
  }

  TestMachine machine_;
  // Built from `machine_`, so it has to stay declared after it: members are initialised in this
  // order and destroyed in reverse.
  std::unique_ptr<platform::JournalStorage> storage_ = journalStorageOf(machine_);
  SettableClock clock_;
};

TEST_F(KeptRuns, AreListedOldestFirstWithWhatTheyHold) {
  // The later run is made first, so a listing in order of creation would fail here.
  const std::string later = runRemoving(3, "/Library/Logs/b.log", 3000);
  const std::string earlier = runRemoving(1, "/Library/Logs/a.log", 1000);
  EXPECT_TRUE(later.starts_with("20250304-000000-")) << later;

  const auto runs = journal::ListRuns(machine_.files());
  ASSERT_TRUE(runs.ok());
  ASSERT_EQ(runs->size(), 2u);
  EXPECT_EQ((*runs)[0], (journal::RunSummary{earlier, kFirstDay + kDay, {"/Library/Logs/a.log"},
                                            bytesBelow(machine_.host(runFolder(earlier)))}));
  EXPECT_EQ((*runs)[1].id, later);
  EXPECT_EQ((*runs)[1].bytes, bytesBelow(machine_.host(runFolder(later))));
  // More than the 3000 bytes of the log, because the run's folder also holds its journal.
  EXPECT_GT((*runs)[1].bytes, 3000u);
}

TEST_F(KeptRuns, APurgedRunIsGoneAndTheOthersStay) {
  const std::string first = runRemoving(0, "/Library/Logs/a.log", 10);
  const std::string second = runRemoving(1, "/Library/Logs/b.log", 10);

  ASSERT_TRUE(journal::PurgeRun(machine_.files(), first).ok());
  EXPECT_FALSE(machine_.exists(runFolder(first)));
  // Items are numbered within their own run, so the second run's file is also number 1.
  EXPECT_EQ(machine_.readFile(runFolder(second) + "/items/1"), std::string(10, 'x'));
  const auto runs = journal::ListRuns(machine_.files());
  ASSERT_EQ(runs->size(), 1u);
  EXPECT_EQ((*runs)[0].id, second);

  // An id of the right form whose run is gone gives NotFound; a name that is no id gives
  // InvalidArgument, below.
  EXPECT_EQ(journal::PurgeRun(machine_.files(), first).error().code(),
            platform::ErrorCode::NotFound);
  // Joined to the quarantine's path, the first two would lead out of it and the empty one would
  // name the quarantine itself. The third looks like an id but for the capitals at its end.
  for (const char* notAnId : {"..", "../../../Users", "20250301-000000-ABCDEF", ""})
    EXPECT_EQ(journal::PurgeRun(machine_.files(), notAnId).error().code(),
              platform::ErrorCode::InvalidArgument)
        << notAnId;
  EXPECT_TRUE(machine_.exists("/Users"));
}

TEST_F(KeptRuns, OlderThanSomeDaysArePurgedWithWhatAStoppedPurgeLeft) {
  const std::string old = runRemoving(0, "/Library/Logs/a.log", 10);
  const std::string recent = runRemoving(25, "/Library/Logs/b.log", 10);
  machine_.makeFolder(std::string(kQuarantine) + "/.purging-20240101-000000-000000", 0700);
  // On day 40 the runs are 40 and 15 days old, so a limit of 30 days takes the first and leaves
  // the second.
  clock_.seconds = kFirstDay + 40 * kDay;

  const auto purged = journal::PurgeRunsOlderThan(machine_.files(), clock_, 30);
  ASSERT_TRUE(purged.ok());
  // The answer names the purged run and not the leftover folder, although the listing below shows
  // that both are gone.
  EXPECT_THAT(*purged, ElementsAre(old));
  EXPECT_THAT(machine_.files().listDirectory(kQuarantine).value(), ElementsAre(recent));
  // A negative age would put the limit a day ahead of now, where every run counts as older.
  EXPECT_FALSE(journal::PurgeRunsOlderThan(machine_.files(), clock_, -1).ok());
}

TEST_F(KeptRuns, ARunKeepsWhatItTakesOnTheItemsOwnVolumeAndIsPurgedThereToo) {
  const std::string volume = machine_.addVolume("Data");
  machine_.makeFolder(volume + "/Library/Application Support", 0755);
  const std::string id = runRemoving(0, volume + "/Projects/report.pdf", 2000);

  const std::string kept = runFolder(id, volume) + "/items/1";
  EXPECT_EQ(machine_.readFile(kept), std::string(2000, 'x'));
  EXPECT_EQ(machine_.fileMode(runFolder(id, volume)), 0700u);
  const auto runs = journal::ListRuns(machine_.files());
  ASSERT_EQ(runs->size(), 1u);
  // The listed size is the sum of both folders: the run's own on the startup volume and the one
  // holding the item on its volume.
  EXPECT_EQ((*runs)[0].bytes, bytesBelow(machine_.host(runFolder(id))) +
                                  bytesBelow(machine_.host(runFolder(id, volume))));

  ASSERT_TRUE(journal::PurgeRun(machine_.files(), id).ok());
  EXPECT_FALSE(machine_.exists(runFolder(id, volume)));
  EXPECT_FALSE(machine_.exists(runFolder(id)));
}

// --- The room a plan's items take

PlannedItem removal(const std::string& path) {
  return {PlannedItem::Action::Remove, path, platform::recording::Presence::Present, {}};
}

TEST(QuarantineSpaceTest, WhatIsMovedTakesNoNewRoomAndWhatIsCopiedDoes) {
  TestMachine machine;
  const auto storage = journalStorageOf(machine);
  const std::string caches = "/Users/alice/Library/Caches";
  // Mounted before cache.db is written, so that the file lies on the other volume and not hidden
  // beneath the mount.
  const ScopedMount otherVolume("tmpfs", machine.host(caches));
  if (!otherVolume.mounted()) GTEST_SKIP() << otherVolume.failure();
  machine.writeFile("/Applications/Korvath Quillar/A.app/Contents/one", std::string(4000, '1'));
  machine.writeFile("/Applications/Korvath Quillar/A.app/Contents/two", std::string(1000, '2'));
  machine.writeFile(caches + "/cache.db", std::string(7000, 'c'));
  machine.writeFile("/Library/Preferences/com.korvath.plist", std::string(300, 'p'));
  machine.addReceipt("com.korvath.a");

  RemovalPlan plan;
  // The first item lies inside the second, and its 4000 bytes must be counted once: the app adds
  // 5000, not 9000. The last item names receipts by a pattern, which com.korvath.a matches.
  plan.copies.push_back({"/Applications/Korvath Quillar/A.app",
                         {removal("/Applications/Korvath Quillar/A.app/Contents/one"),
                          removal("/Applications/Korvath Quillar/A.app"),
                          removal(caches + "/cache.db"),
                          {PlannedItem::Action::Change, "/Library/Preferences/com.korvath.plist",
                           platform::recording::Presence::Present, "the key deleted"},
                          {PlannedItem::Action::Forget, "com\\.korvath\\..*", std::nullopt, {}}}});
  const journal::QuarantineSpace space =
      journal::QuarantineSpaceOf(plan, machine.files(), *storage);

  const std::uint64_t receipts =
      std::filesystem::file_size(machine.host("/private/var/db/receipts/com.korvath.a.plist")) +
      std::filesystem::file_size(machine.host("/private/var/db/receipts/com.korvath.a.bom"));
  // Each planned item has its allowance in the log and the journal, the nested file and the
  // pattern included.
  const std::uint64_t items = 5;
  EXPECT_EQ(space.bytes, 4000 + 1000 + 7000 + 300 + receipts + items * journal::kLogBytesPerItem);
  // The app's 5000 bytes are missing because a rename takes them. The cache's 7000 are charged to
  // “/”, since they are copied there from their own mount.
  EXPECT_EQ(space.writtenByVolume,
            (std::map<std::string, std::uint64_t>{
                {"/", 7000 + 300 + receipts + items * journal::kJournalBytesPerItem}}));
  // A run's check of its room needs no walk of what a rename takes, and
  // finds the same.
  EXPECT_EQ(journal::QuarantineSpaceOf(plan, machine.files(), *storage, journal::Count::WrittenOnly)
                .writtenByVolume,
            space.writtenByVolume);
}

TEST(QuarantineSpaceTest, AVolumeWithoutRoomIsRefusedAndSaysSo) {
  TestMachine machine;
  const auto storage = journalStorageOf(machine);
  const std::string volume = machine.addVolume("Data");
  const std::string home = volume + "/Library/Application Support";
  // The full disk sits on the folder that would hold the volume's quarantine, so the room has to
  // be measured there and not at the volume's root.
  const InjectedMount full = InjectedMount::fullDisk(machine.host(home));
  if (!full.failure().empty()) GTEST_SKIP() << full.failure();

  // The total is left at 0, so a refusal can come from the bytes per volume alone.
  const auto checked = [&](std::map<std::string, std::uint64_t> written) {
    return journal::CheckQuarantineRoom({0, std::move(written)}, machine.files(), *storage);
  };
  // Passing with “/” alone shows that the refusal below is owed to the full volume; one such
  // volume is enough to refuse the whole.
  EXPECT_TRUE(checked({{"/", 1}}).ok());
  const platform::Status onTheFullVolume = checked({{"/", 1}, {volume, 4096}});
  ASSERT_FALSE(onTheFullVolume.ok());
  EXPECT_EQ(onTheFullVolume.error().code(), platform::ErrorCode::TooLarge);
  EXPECT_THAT(onTheFullVolume.error().localizedDescription(),
              testing::HasSubstr("“" + volume + "” needs 4096 bytes"));
  // 2^62 bytes is about 4.6 * 10^18, more than the disk can have free, so “/” is measured as well.
  EXPECT_FALSE(checked({{"/", std::uint64_t(1) << 62}}).ok());
}

}  // namespace
}  // namespace quiltest
