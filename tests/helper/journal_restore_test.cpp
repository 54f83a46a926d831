// Each kind of change a journaled run makes, made through its services and
// put back by a restore: the machine is as it was, the quarantine and the
// logs apart, also when the run stopped at any append of its journal. And
// what a restore must not do: replace what appeared at a place since, go
// through a link a user planted, or take anything from outside the run's
// quarantine.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "cleaner-helper/journal/RunJournal.h"
#include "platform/plist.h"
#include "protocol/MakersCode.h"
#include "tests/helper/journal_fixture.h"
#include "tests/platform/as_another_user.h"
#include "tests/support/scoped_mount.h"

namespace quiltest {
namespace {

namespace plist = platform::plist;
using Stop = StoppingJournalStorage::Stop;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr const char* kAliceSupport = "/Users/alice/Library/Application Support/Korvath";
// Has no .plist extension because defaults is given the path without it; where the file itself is
// meant, the code appends the extension.
constexpr const char* kAlicePreferences = "/Users/alice/Library/Preferences/com.korvath.Quillar";
constexpr const char* kSystemPreferences = "/Library/Preferences/com.korvath.Shared.plist";
constexpr const char* kLsregister =
    "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/"
    "Support/lsregister";

std::string binaryPlist(const plist::Dictionary& dictionary) {
  return plist::serialize(plist::Value(dictionary), plist::Format::Binary).value();
}

// A small tree with the things a restore can get wrong: a closed folder, a nested file of 5000
// bytes, a link with a relative target, and modes that differ from item to item. It returns void
// because the ASSERT below needs that, and a failed ASSERT leaves just this function, not its
// caller.
void layAliceSupport(TestMachine& machine) {
  machine.makeFolder(kAliceSupport, 0700, "alice");
  machine.writeFile(std::string(kAliceSupport) + "/state.dat", "state", "alice");
  machine.makeFolder(std::string(kAliceSupport) + "/Cache", 0755, "alice");
  machine.writeFile(std::string(kAliceSupport) + "/Cache/blob", std::string(5000, 'b'), "alice");
  machine.makeLink(std::string(kAliceSupport) + "/current", "Cache/blob");
  ASSERT_EQ(::chmod(machine.host(std::string(kAliceSupport) + "/state.dat").c_str(), 0600), 0);
}

// Alice's two files hold a key to delete beside one that must stay, so losing the neighbour shows
// as a difference. The Powerpoint key contains backslashes, which the shell keeps as they are
// inside the double quotes of the su command.
void layPreferences(TestMachine& machine) {
  machine.writeFile(std::string(kAlicePreferences) + ".plist",
                    binaryPlist({{"KX", plist::Dictionary{{"a", 1}}}, {"Other", "stays"}}),
                    "alice");
  machine.writeFile(kSystemPreferences, binaryPlist({{"Path", "/Applications/Old.app"}}));
  machine.writeFile("/Users/alice/Library/Preferences/com.microsoft.Powerpoint.plist",
                    binaryPlist({{"14\\AddIns\\Save", "x"}, {"Kept", true}}), "alice");
}

void layBundle(TestMachine& machine) {
  machine.writeFile("/Applications/Keep.app/Contents/Info.plist", "<plist/>");
  machine.writeFile("/Applications/Keep.app/Contents/PlugIns/Viewer.plugin/Contents/Info.plist",
                    "plugin");
  machine.writeFile("/Library/Internet Plug-Ins/Old.plugin/Contents/Info.plist", "old");
}

// The lay step works on the machine directly and is not journaled; the change step gets just the
// run's services, so what it does goes through the journal. A change has to behave alike on each
// copy of the machine, because the appends counted in one run set the stops for the following
// ones.
struct ChangeCase {
  const char* name;
  std::function<void(TestMachine&)> lay;
  std::function<void(const platform::Services&)> change;
};

void PrintTo(const ChangeCase& test, std::ostream* out) { *out << test.name; }

// Their outcomes are not looked at: a stopped run fails every change after
// the stop, as the helper's steps then log.
const ChangeCase kChanges[] = {
    {"ItemsRemoved", layAliceSupport,
     [](const platform::Services& run) {
       (void)run.files.removeItem(std::string(kAliceSupport) + "/current");
       (void)run.files.removeItem(kAliceSupport);
       (void)run.files.removeItem("/Library/Preferences/.GlobalPreferences.plist");
     }},
    {"DestroyedAndIconCleared",
     [](TestMachine& machine) {
       machine.writeFile("/Applications/Korvath Quillar/Icon\r", "icon");
       machine.writeFile("/Applications/Korvath Quillar/Read Me.pdf", "pdf");
     },
     [](const platform::Services& run) {
       (void)run.workspace.clearFolderIcon("/Applications/Korvath Quillar");
       (void)run.workspace.destroyFile("/Applications/Korvath Quillar/Read Me.pdf");
     }},
    {"HandedOverIntoNewFolders", layBundle,
     [](const platform::Services& run) {
       (void)run.files.removeItem("/Library/Internet Plug-Ins/Old.plugin");
       (void)run.files.createDirectories("/Library/Automator/Korvath/Actions", 0755);
       (void)run.files.copyItem("/Applications/Keep.app/Contents/PlugIns/Viewer.plugin",
                                "/Library/Internet Plug-Ins/Viewer.plugin");
     }},
    {"BackedUpThenReplaced", layBundle,
     [](const platform::Services& run) {
       // The old plug-in moves aside and a new one takes its path, so a restore must undo the
       // steps backwards: the copy has to leave before the backup can return to the same place.
       const std::string installed = "/Library/Internet Plug-Ins/Old.plugin";
       (void)run.files.moveItem(installed, installed + ".backup");
       (void)run.files.copyItem("/Applications/Keep.app/Contents/PlugIns/Viewer.plugin", installed);
     }},
    {"WrittenOverAppendedAndMade", layPreferences,
     [](const platform::Services& run) {
       // The file gets new contents, a new mode and new ids in two steps, and the three have to
       // come back together.
       const std::string file = std::string(kAlicePreferences) + ".plist";
       (void)run.files.writeAtomically(file, "new", 0600);
       (void)run.files.setOwnerIds(file, 501, 20);
       if (auto appended = run.files.openForAppending(kSystemPreferences, 0644))
         (void)appended->stream->write("more");
       (void)run.files.writeNewFile("/Library/Preferences/com.korvath.New.plist", "made");
     }},
    {"ModesAndOwnersGiven", layAliceSupport,
     [](const platform::Services& run) {
       (void)run.files.setPermissions(std::string(kAliceSupport) + "/state.dat", 0644);
       (void)run.files.setOwner(std::string(kAliceSupport) + "/Cache", "sam", "staff");
       (void)run.processes.run("/usr/sbin/chown",
                               {"-h", "sam:staff", std::string(kAliceSupport) + "/current"});
     }},
    {"PreferenceKeysDeletedAndWritten", layPreferences,
     [](const platform::Services& run) {
       (void)run.processes.run("/usr/bin/sudo", {"-u", "alice", "/usr/bin/defaults", "delete",
                                                 kAlicePreferences, "KX"});
       (void)run.processes.run("/usr/bin/defaults",
                               {"write", kSystemPreferences, "Path", "/Applications/New.app"});
       (void)run.processes.run(
           "/usr/bin/su",
           {"alice", "-c", "defaults delete \"com.microsoft.Powerpoint\" \"14\\AddIns\\Save\""});
     }},
    {"ReceiptsForgotten",
     [](TestMachine& machine) {
       // The pattern escapes its dots and ends in a dot and anything, so it matches these two and
       // leaves com.other.app, which must come through both the change and the restore.
       machine.addReceipt("com.korvath.quillar.app");
       machine.addReceipt("com.korvath.quillar.support");
       machine.addReceipt("com.other.app");
     },
     [](const platform::Services& run) {
       (void)run.processes.run("/usr/sbin/pkgutil",
                               {"--regexp", "--forget", "com\\.korvath\\.quillar\\..*"});
     }},
    {"RegistrationDropped",
     [](TestMachine& machine) {
       // Registers through the machine's own services, before the run exists, so the journal knows
       // nothing of it. First.app stays registered and gives the registry an entry that must
       // outlast both the change and its restore.
       for (const char* bundle : {"/Applications/First.app", "/Applications/Second.app"}) {
         machine.writeFile(std::string(bundle) + "/Contents/Info.plist", "<plist/>");
         if (!machine.services().launchServices.registerBundle(bundle))
           throw std::runtime_error("could not register");
       }
     },
     [](const platform::Services& run) {
       (void)run.launchServices.unregisterBundle("/Applications/Second.app");
       (void)run.files.removeItem("/Applications/Second.app");
     }},
};

// Runs a change on copies of one laid machine, so no run sees what another left and the laid one
// stays as the reference.
class RestoredChange : public testing::TestWithParam<ChangeCase> {
 protected:
  RestoredChange() { GetParam().lay(*laid_); }

  // The change on a copy of the laid machine, its journal stopped at
  // append `stopAt`, then restored: what is different from before.
  std::vector<std::string> changedAfterRestore(std::size_t stopAt, Stop stop) {
    const auto machine = TestMachine::copyOf(*laid_);
    const MachineManifest before = MachineManifest::of(machine->hostRoot(), &digests_);
    const auto real = journalStorageOf(*machine);
    StoppingJournalStorage storage(*real, stopAt, stop);
    std::string id;
    {
      // The run object ends with this block, before the restore, as a stopped helper is gone by
      // then; the id is copied out because the restore needs it.
      const auto run = startRun(*machine, storage);
      id = run->id();
      GetParam().change(run->services());
    }
    // Left for the caller, which takes the count of an unstopped run as the last place to stop.
    appends_ = storage.appends();
    const journal::RestoreReport report = restoreRun(*machine, id);
    EXPECT_THAT(placesLeft(report), IsEmpty());
    return before.changesOutside(MachineManifest::of(machine->hostRoot(), &digests_),
                                 kRunsOwnRecords);
  }

  std::unique_ptr<TestMachine> laid_ = std::make_unique<TestMachine>();
  FileDigests digests_;
  std::size_t appends_ = 0;
};

TEST_P(RestoredChange, LeavesTheMachineAsItWas) {
  const auto machine = TestMachine::copyOf(*laid_);
  const MachineManifest before = MachineManifest::of(machine->hostRoot());
  const auto storage = journalStorageOf(*machine);
  const auto run = startRun(*machine, *storage);
  GetParam().change(run->services());
  // Guards the test itself: a change that did nothing would make the empty difference after the
  // restore prove nothing.
  ASSERT_THAT(changesSince(before, *machine), Not(IsEmpty())) << "the run changed nothing";

  const journal::RestoreReport report = restoreRun(*machine, run->id());
  EXPECT_THAT(changesSince(before, *machine), IsEmpty());
  EXPECT_THAT(placesLeft(report), IsEmpty());
  EXPECT_THAT(report.restored, Not(IsEmpty()));
}

TEST_P(RestoredChange, StoppedAtAnyAppendIsPutBackUpToThere) {
  // A stop number that no append reaches, so this run goes through to its end and the Stop value
  // does not matter. It gives the number of appends and checks the full restore on the way.
  EXPECT_THAT(changedAfterRestore(StoppingJournalStorage::kNever, Stop::BeforeWriting), IsEmpty());
  const std::size_t appends = appends_;
  ASSERT_GT(appends, 2u);
  // The first append is the journal's own header: a run stopped there has
  // changed nothing.
  for (std::size_t stopAt = 2; stopAt <= appends; ++stopAt) {
    // After a stop with the line written, the journal names a change that did not happen, and the
    // restore must accept that without reporting the place. With six appends the loops would make
    // ten runs: stops 2 to 6, two ways.
    for (const Stop stop : {Stop::BeforeWriting, Stop::AfterWriting}) {
      SCOPED_TRACE(std::to_string(stopAt) + (stop == Stop::AfterWriting ? " written" : ""));
      EXPECT_THAT(changedAfterRestore(stopAt, stop), IsEmpty());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, RestoredChange, testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// --- What a restore leaves alone

constexpr const char* kVictim = "/Library/Application Support/Victim";

// The tests let a run change something, step in as another user would, and then expect the restore
// to leave what they did alone and to name the place in report.left.
class RestoreRefusal : public testing::Test {
 protected:
  RestoreRefusal() {
    layAliceSupport(machine_);
    layPreferences(machine_);
    machine_.writeFile(std::string(kVictim) + "/keep.txt", "root's");
  }

  // A change by the run, then what someone does before the restore.
  journal::RestoreReport runThenRestore(const std::function<void(const platform::Services&)>& change,
                                        const std::function<void()>& since) {
    const auto run = startRun(machine_, *storage_);
    change(run->services());
    // Set before since() is called, because since() may ask for journalPath().
    runId_ = run->id();
    since();
    return restoreRun(machine_, runId_);
  }

  // A link alice plants: it belongs to her.
  void plantAsAlice(const std::string& macPath, const std::string& target) {
    machine_.makeLink(macPath, target);
    const auto alice = machine_.user("alice");
    // lchown changes the link itself, whereas chown would follow it and give alice the target.
    ASSERT_EQ(::lchown(machine_.host(macPath).c_str(), alice.uid, alice.gid), 0);
  }

  std::string journalPath() const {
    return "/Library/Application Support/QuilCleaner/Quarantine/" + runId_ + "/journal";
  }

  TestMachine machine_;
  std::unique_ptr<platform::JournalStorage> storage_ = journalStorageOf(machine_);
  std::string runId_;
};

TEST_F(RestoreRefusal, AFileAUserPutAtAPlaceSinceStaysAndIsReported) {
  const std::string file = std::string(kAliceSupport) + "/state.dat";
  const journal::RestoreReport report = runThenRestore(
      [&](const platform::Services& run) { ASSERT_TRUE(run.files.removeItem(file).ok()); },
      [&] { machine_.writeFile(file, "alice's own", "alice"); });

  EXPECT_EQ(machine_.readFile(file), "alice's own");
  EXPECT_EQ(machine_.ownerName(file), "alice");
  ASSERT_EQ(report.left.size(), 1u);
  EXPECT_EQ(report.left[0].path, file);
  // The run's item is not lost when its place is taken: it stays in the quarantine, with
  // report.left naming where.
  EXPECT_TRUE(journal::IsKeptByRun(report.left[0].kept, runId_)) << report.left[0].kept;
  EXPECT_EQ(machine_.readFile(report.left[0].kept), "state") << "kept for the administrator";
  EXPECT_THAT(report.restored, IsEmpty());
}

TEST_F(RestoreRefusal, ALinkPlantedAtThePlaceIsNotFollowed) {
  const std::string preferences = std::string(kAlicePreferences) + ".plist";
  const std::vector<std::function<void(const platform::Services&)>> changes = {
      [&](const platform::Services& run) { ASSERT_TRUE(run.files.removeItem(preferences).ok()); },
      [&](const platform::Services& run) {
        ASSERT_TRUE(run.processes
                        .run("/usr/bin/sudo", {"-u", "alice", "/usr/bin/defaults", "delete",
                                               kAlicePreferences, "KX"})
                        .ok());
      },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i == 0 ? "removed" : "a key deleted");
    // The first round leaves no preference file, as the run took it and the link was cleared, so
    // it is laid again.
    if (i > 0) layPreferences(machine_);
    const MachineManifest before = MachineManifest::of(machine_.hostRoot());
    const journal::RestoreReport report = runThenRestore(changes[i], [&] {
      // Needed after the key deletion, when the file is still there; after the removal it finds
      // nothing, which is no error.
      std::filesystem::remove(machine_.host(preferences));
      // A restore writing through this link would put alice's preferences into the machine-wide
      // file.
      plantAsAlice(preferences, kSystemPreferences);
    });

    const MachineManifest after = MachineManifest::of(machine_.hostRoot());
    EXPECT_EQ(after.items().at(kSystemPreferences), before.items().at(kSystemPreferences));
    EXPECT_EQ(std::filesystem::read_symlink(machine_.host(preferences)), kSystemPreferences);
    EXPECT_THAT(placesLeft(report), ElementsAre(testing::StartsWith(preferences + ": ")));
    // Cleared so that layPreferences in the next round writes a plain file and not through the
    // link.
    std::filesystem::remove(machine_.host(preferences));
  }
}

TEST_F(RestoreRefusal, ALinkPlantedOnTheWayIsNotFollowed) {
  const std::string cache = std::string(kAliceSupport) + "/Cache";
  const MachineManifest before = MachineManifest::of(machine_.hostRoot());
  const journal::RestoreReport report = runThenRestore(
      [&](const platform::Services& run) {
        ASSERT_TRUE(run.files.removeItem(cache + "/blob").ok());
      },
      [&] {
        // The folder is moved aside and a link takes its name, so the path of blob now runs into
        // the Victim folder. Nothing at the end of the path is a link, so a check of the last part
        // alone would miss it.
        std::filesystem::rename(machine_.host(cache), machine_.host(cache + " moved"));
        plantAsAlice(cache, kVictim);
      });

  EXPECT_FALSE(machine_.exists(std::string(kVictim) + "/blob"));
  const MachineManifest after = MachineManifest::of(machine_.hostRoot());
  // Alice's own folder is left out of the comparison because the move above changed it; the run's
  // quarantine and the system log change in an ordinary run.
  EXPECT_THAT(before.changesOutside(after, {"/Library/Application Support/QuilCleaner",
                                            kAliceSupport, "/private/var/log/system.log"}),
              IsEmpty());
  EXPECT_THAT(placesLeft(report), ElementsAre(testing::StartsWith(cache + "/blob: ")));
}

TEST_F(RestoreRefusal, AnItemPutInPlaceOfOneTheRunGaveAwayKeepsItsOwner) {
  const std::string file = std::string(kAliceSupport) + "/state.dat";
  const journal::RestoreReport report = runThenRestore(
      [&](const platform::Services& run) {
        ASSERT_TRUE(run.files.setOwner(file, "sam", "staff").ok());
      },
      [&] {
        // Removed first, so that a new item and not the old one with new contents lies at the
        // path. Its owner is the one the run had set, so neither path nor owner gives the exchange
        // away, and resetting the owner by path would hand sam's file to alice.
        std::filesystem::remove(machine_.host(file));
        machine_.writeFile(file, "sam's own", "sam");
      });

  EXPECT_EQ(machine_.ownerName(file), "sam");
  EXPECT_EQ(machine_.readFile(file), "sam's own");
  EXPECT_THAT(placesLeft(report), ElementsAre(testing::StartsWith(file + ": ")));
}

TEST_F(RestoreRefusal, APreferenceFileChangedSinceStays) {
  const std::string preferences = std::string(kAlicePreferences) + ".plist";
  const std::string changed = binaryPlist({{"Other", "changed by alice"}});
  const journal::RestoreReport report = runThenRestore(
      [&](const platform::Services& run) {
        ASSERT_TRUE(run.processes
                        .run("/usr/bin/sudo", {"-u", "alice", "/usr/bin/defaults", "delete",
                                               kAlicePreferences, "KX"})
                        .ok());
      },
      [&] { machine_.writeFile(preferences, changed, "alice"); });

  // The file must match byte for byte, so the deleted KX key may not be merged back into it
  // either.
  EXPECT_EQ(machine_.readFile(preferences), changed);
  EXPECT_THAT(placesLeft(report), ElementsAre(testing::StartsWith(preferences + ": ")));
}

TEST_F(RestoreRefusal, NothingOutsideTheRunsQuarantineIsTaken) {
  const std::string file = std::string(kAliceSupport) + "/state.dat";
  const journal::RestoreReport report = runThenRestore(
      [&](const platform::Services& run) { ASSERT_TRUE(run.files.removeItem(file).ok()); },
      [&] {
        // Opened for appending, so the added lines follow the genuine entry instead of replacing
        // it.
        std::ofstream journal(machine_.host(journalPath()), std::ios::app);
        // The first kept path lies plainly elsewhere. The second begins in the run's own items
        // folder and climbs out: its five ".." lead from items through the run's folder,
        // Quarantine, QuilCleaner and Application Support up to /Library, and so to the shared
        // preferences. Comparing the beginning of the path would not catch it. The blank is
        // written as %20 because blanks separate the fields.
        journal << "moved n=90 path=/Users/alice/stolen kept=" << kSystemPreferences << "\n"
                << "moved n=91 path=/Users/alice/stolen2 kept=/Library/Application%20Support/"
                   "QuilCleaner/Quarantine/"
                << runId_ << "/items/../../../../../Preferences/com.korvath.Shared.plist\n";
      });

  EXPECT_TRUE(machine_.exists(kSystemPreferences));
  EXPECT_FALSE(machine_.exists("/Users/alice/stolen"));
  EXPECT_FALSE(machine_.exists("/Users/alice/stolen2"));
  // stolen2 comes first because a restore works from the last entry back.
  EXPECT_THAT(placesLeft(report), ElementsAre(testing::StartsWith("/Users/alice/stolen2: "),
                                              testing::StartsWith("/Users/alice/stolen: ")));
  EXPECT_EQ(machine_.readFile(file), "state") << "what the run took goes back";
}

// --- The journaling services themselves

class JournalingServices : public testing::Test {
 protected:
  // The run has already started when this body lays the files, but they are made through machine_,
  // so the journal holds nothing of them.
  JournalingServices() {
    layAliceSupport(machine_);
    layPreferences(machine_);
  }

  // The order of these members counts: storage_ needs the machine, run_ needs both, and services_
  // refers into run_.
  TestMachine machine_;
  std::unique_ptr<platform::JournalStorage> storage_ = journalStorageOf(machine_);
  std::unique_ptr<journal::JournaledRun> run_ = startRun(machine_, *storage_);
  const platform::Services& services_ = run_->services();
};

TEST_F(JournalingServices, OtherUsersCannotReachWhatARunKeeps) {
  const std::string file = std::string(kAliceSupport) + "/state.dat";
  ASSERT_TRUE(services_.files.removeItem(file).ok());
  ASSERT_TRUE(services_.files.removeItem(kSystemPreferences).ok());
  const std::string quarantine = "/Library/Application Support/QuilCleaner/Quarantine";
  const std::string runFolder = quarantine + "/" + run_->id();
  for (const std::string& folder : {quarantine, runFolder, runFolder + "/items"}) {
    EXPECT_EQ(machine_.fileMode(folder), 0700u) << folder;
    EXPECT_EQ(machine_.ownerName(folder), "root") << folder;
  }
  const std::vector<std::string> kept = {runFolder + "/items/1", runFolder + "/items/2",
                                         runFolder + "/journal"};
  for (const char* name : {"alice", "sam"}) {
    const auto user = machine_.user(name);
    // The lambda demands EACCES and not just a failure, since a mistyped path would fail too, with
    // ENOENT, and prove nothing. The result is empty where the process cannot switch users, and
    // the test is then skipped.
    const auto refused = checkAsUser(user.uid, user.gid, [&] {
      for (const std::string& item : kept)
        if (::open(machine_.host(item).c_str(), O_RDONLY) >= 0 || errno != EACCES) return false;
      return ::opendir(machine_.host(quarantine).c_str()) == nullptr && errno == EACCES;
    });
    if (!refused) GTEST_SKIP() << "needs root to act as another user";
    EXPECT_TRUE(*refused) << name;
  }
  EXPECT_EQ(machine_.readFile(kept[0]), "state") << "kept whole, with its own mode";
  // The folders do the closing off; the item keeps its mode, which it needs when it goes back.
  EXPECT_EQ(machine_.fileMode(kept[0]), 0600u);
}

TEST_F(JournalingServices, NothingInAQuarantineIsChanged) {
  ASSERT_TRUE(services_.files.removeItem(std::string(kAliceSupport) + "/state.dat").ok());
  const std::string kept = "/Library/Application Support/QuilCleaner/Quarantine/" + run_->id() +
                           "/items/1";
  // The second spelling names the run's folder with other letter case and a doubled slash. Mac
  // volumes usually ignore case, so a plain comparison of text would let it through.
  for (const std::string& path :
       {kept, "/library/application support/quilcleaner//QUARANTINE/" + run_->id()}) {
    EXPECT_EQ(services_.files.removeItem(path).error().code(), platform::ErrorCode::Refused)
        << path;
    EXPECT_EQ(services_.files.moveItem(path, "/private/tmp/out").error().code(),
              platform::ErrorCode::Refused);
    // Nothing exists at this path yet, so adding to a quarantine is refused as well as changing
    // it.
    EXPECT_EQ(services_.files.writeAtomically(path + "/x", "x").error().code(),
              platform::ErrorCode::Refused);
  }
  EXPECT_EQ(machine_.readFile(kept), "state");
}

TEST_F(JournalingServices, WhatNoJournalCouldPutBackIsNeitherRunNorLoaded) {
  const MachineManifest before = MachineManifest::of(machine_.hostRoot());
  const std::string link = std::string(kAliceSupport) + "/current";
  // Gives an empty optional for a success, so that a call wrongly let through fails the comparison
  // instead of asking an ok result for its error.
  const auto refusedCode = [](const auto& result) {
    return result.ok() ? std::optional<platform::ErrorCode>() : result.error().code();
  };
  EXPECT_EQ(refusedCode(services_.processes.launchSatisfying(
                "/Applications/A.app/Contents/MacOS/RemoverTool", {}, RemoverToolRequirement(), {})),
            platform::ErrorCode::Refused);
  EXPECT_EQ(refusedCode(services_.processes.run("/usr/bin/open", {"-a", "Quillar", "/a.pdf"})),
            platform::ErrorCode::Refused);
  // With -h, as in ModesAndOwnersGiven, the command changes the link itself, which a restore can
  // put back.
  EXPECT_EQ(refusedCode(services_.processes.run("/usr/sbin/chown", {"sam:staff", link})),
            platform::ErrorCode::Refused)
      << "it would change what the link points to";
  EXPECT_EQ(refusedCode(services_.dynamicLibraries.openSatisfying(
                "/Applications/QuilCleanerTool.app/Contents/Frameworks/KorvathDPL.dylib",
                DeploymentLibraryRequirement())),
            platform::ErrorCode::Unsupported)
      << "not a refusal of the library, which the log then tells apart";
  EXPECT_EQ(refusedCode(services_.launchServices.registerBundle("/Applications/Keep.app")),
            platform::ErrorCode::Refused);
  EXPECT_EQ(refusedCode(services_.serviceManagement.blessHelper("/Applications/QuilCleanerTool.app",
                                                                "com.korvath.Perusa.CleanerHelper")),
            platform::ErrorCode::Refused);
  // A refusal must come before the effect, not after it.
  EXPECT_THAT(changesSince(before, machine_), IsEmpty());
}

TEST_F(JournalingServices, AnItemOnAnotherVolumeIsCopiedThenRemovedAndComesBackWhole) {
  const std::string caches = "/Users/alice/Library/Caches";
  const std::string item = caches + "/Korvath/cache.db";
  // A separate mount makes a plain rename out of this folder impossible, which forces the copy and
  // removal.
  const ScopedMount volume("tmpfs", machine_.host(caches));
  if (!volume.mounted()) GTEST_SKIP() << volume.failure();
  const auto alice = machine_.user("alice");
  // The new volume's root folder does not start out as alice's, so its owner and mode are set to
  // fit a folder in her home.
  ASSERT_EQ(::chown(machine_.host(caches).c_str(), alice.uid, alice.gid), 0);
  ASSERT_EQ(::chmod(machine_.host(caches).c_str(), 0700), 0);
  machine_.makeFolder(caches + "/Korvath", 0750, "alice");
  machine_.writeFile(item, std::string(70000, 'c'), "alice");
  ASSERT_EQ(::chmod(machine_.host(item).c_str(), 0640), 0);
  struct stat original;
  ASSERT_EQ(::lstat(machine_.host(item).c_str(), &original), 0);
  // Made once the volume is mounted and filled, so that the manifest covers what lies on it.
  const MachineManifest before = MachineManifest::of(machine_.hostRoot());

  ASSERT_TRUE(services_.files.removeItem(item).ok());
  EXPECT_FALSE(machine_.exists(item));
  const auto journal = journal::ReadRun(machine_.files(), run_->id());
  ASSERT_TRUE(journal.ok());
  const platform::journaling::JournalEntry& moved = journal->entries.back();
  EXPECT_EQ(moved.path, item);
  EXPECT_TRUE(moved.acrossVolumes);
  EXPECT_TRUE(moved.kept.starts_with("/Library/Application Support/QuilCleaner/")) << moved.kept;
  // A copy gets its own inode and times, so the journal must hold the original's full stamp for
  // the restore to work from.
  ASSERT_TRUE(moved.before.has_value());
  EXPECT_EQ(moved.before->ownerId, original.st_uid);
  EXPECT_EQ(moved.before->groupId, original.st_gid);
  EXPECT_EQ(moved.before->mode, 0640u);
  EXPECT_EQ(moved.before->size, 70000u);
  EXPECT_EQ(moved.before->stamp.modified.seconds, original.st_mtim.tv_sec);
  EXPECT_EQ(moved.before->stamp.modified.nanoseconds, original.st_mtim.tv_nsec);
  EXPECT_EQ(moved.before->stamp.fileId, original.st_ino);

  const journal::RestoreReport report = restoreRun(machine_, run_->id());
  EXPECT_THAT(placesLeft(report), IsEmpty());
  EXPECT_THAT(changesSince(before, machine_), IsEmpty());
  struct stat restored;
  ASSERT_EQ(::lstat(machine_.host(item).c_str(), &restored), 0);
  // Times are compared apart from the manifest, and down to the nanosecond, because the file
  // returns as a copy. Its inode is not compared, as a copy is a new file with a number of its
  // own.
  EXPECT_EQ(restored.st_mtim.tv_sec, original.st_mtim.tv_sec) << "its times come back too";
  EXPECT_EQ(restored.st_mtim.tv_nsec, original.st_mtim.tv_nsec);
}

}  // namespace
}  // namespace quiltest
