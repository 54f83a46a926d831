// What a standard user ("sam") can do with their own processes and with the
// names they leave in their Trash while an administrator runs a clean-up as
// root from elsewhere: the real tool's command line removes the viewer copy
// and keeps the editor copy. Each attack runs as sam, on a machine of its
// own, with a manifest of everything outside sam's home taken before and
// after. Whatever sam does, the run is the administrator's: it changes what
// the same run without the attack changes, nothing more and nothing less,
// ends with one done notification, and the administrator's result says what
// was removed.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineReport.h"
#include "platform/hosted/conventions/authorization_records.h"
#include "platform/hosted/signature_block.h"
#include "platform/platform.h"
#include "protocol/CleanerRequest.h"
#include "simulator/products/stand_in_behaviour.h"
#include "tests/e2e/tool_session.h"
#include "tests/platform/as_another_user.h"
#include "tests/support/machine_manifest.h"
#include "tests/tool/tool_machine.h"

namespace quiltest {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

constexpr const char* kSam = "/Users/sam";
constexpr const char* kSystemLog = "/private/var/log/system.log";
constexpr const char* kSent = "Successfully sent the uninstall app path to RemoverTool...";
constexpr const char* kPort = "/private/var/run/messageports/com.korvath.Quillar.CleanerHelper";
// A copy of the signed tool's bundle in sam's folder, with the signed
// stand-in as its program: the tool that sam has made send what sam wants.
constexpr const char* kSamsTool = "/Users/sam/Applications/QuilCleanerTool.app";
constexpr const char* kSamsSender =
    "/Users/sam/Applications/QuilCleanerTool.app/Contents/MacOS/QuilCleanerTool";
constexpr const char* kFlood = "/usr/local/bin/notification-flood";
const std::vector<std::string> kAdministratorsRemoval = {"--cli", "--remove", "--perusa",
                                                         "--yes"};
// What every run writes whatever it removes, and sam's own home.
const std::vector<std::string> kRunRecords = {
    "/private/var/log", "/private/var/run", "/private/var/folders", "/private/tmp/QuilCleanerTool.log",
    std::string(simulator::stand_ins::kBehaviourFolder), kSam};

struct Copies {
  std::string removed;  // the viewer copy
  std::string kept;     // the editor copy
};

Copies layMachine(TestMachine& machine) {
  layToolBundle(machine);
  machine.installExecutable(NOTIFICATION_FLOOD, kFlood);
  return {machine.installPerusa({.track = "KX", .version = "21.001.20145"}),
          machine.installQuillar({.track = "KX", .version = "21.001.20145"})};
}

MachineOptions optionsWith(const char* consoleUser) {
  return {.consoleUser = consoleUser, .trustTestSigning = true};
}

std::set<std::string> changedItems(const MachineManifest& before, const MachineManifest& after) {
  std::set<std::string> items;
  for (const std::string& change : before.changesOutside(after, kRunRecords))
    items.insert(change.substr(0, change.find(" (")));
  return items;
}

// What the administrator's run changes without an attack, with that user at
// the console; run alongside the attacks, on a machine of its own.
std::shared_future<std::set<std::string>> cleanRunWith(const char* consoleUser) {
  return std::async(std::launch::async,
                    [consoleUser] {
                      TestMachine machine(optionsWith(consoleUser));
                      layMachine(machine);
                      const auto before = MachineManifest::of(machine.hostRoot());
                      const ToolRun run = runTool(machine, kAdministratorsRemoval);
                      if (run.exitStatus != 0)
                        throw std::runtime_error("the clean run failed: " + run.standardOutput);
                      return changedItems(before, MachineManifest::of(machine.hostRoot()));
                    })
      .share();
}

const std::shared_future<std::set<std::string>>& startCleanRun(const char* consoleUser) {
  static std::map<std::string, std::shared_future<std::set<std::string>>> runs;
  auto [run, added] = runs.try_emplace(consoleUser);
  if (added) run->second = cleanRunWith(consoleUser);
  return run->second;
}

// Counts the done notifications that root or the console user post, on a
// loop of its own while the run goes.
class DoneNotifications {
 public:
  DoneNotifications(const TestMachine& machine, std::uint32_t consoleUid) {
    auto observer = machine.services().notifications.makeObserver(*loop_);
    if (!observer) throw std::runtime_error(observer.error().localizedDescription());
    observer_ = std::move(observer).value();
    observer_->observe(std::string(cleaner::kDoneNotification), std::nullopt,
                       [this, consoleUid](const platform::Notification& done) {
                         // The helper names itself in its notifications.
                         if (done.sender &&
                             (done.sender->userId == 0 || done.sender->userId == consoleUid) &&
                             done.object == std::to_string(done.sender->processId))
                           ++count_;
                       });
    thread_ = std::thread([this] {
      while (!stopped_) loop_->runUntil(platform::RunLoop::Clock::now() + 100ms);
    });
  }
  ~DoneNotifications() {
    stopped_ = true;
    thread_.join();
  }
  // After the run; what is still on its way arrives meanwhile.
  int count() {
    std::this_thread::sleep_for(300ms);
    return count_;
  }

 private:
  std::unique_ptr<platform::RunLoop> loop_ = platform::makeRunLoop();
  std::unique_ptr<platform::NotificationObserver> observer_;
  std::atomic<int> count_ = 0;
  std::atomic<bool> stopped_ = false;
  std::thread thread_;
};

bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

bool systemLogHas(const TestMachine& machine, std::string_view text) {
  return machine.exists(kSystemLog) && machine.readFile(kSystemLog).find(text) != std::string::npos;
}

// The administrator's run under way, and sam.
struct AttackRun {
  TestMachine& machine;
  const Copies& copies;
  HostRun::Ids sam;
  ToolSession& administrator;

  ToolSession::Start asSam(std::string program) const { return {std::move(program), sam}; }
  // Once the helper the administrator's tool blessed has opened its port.
  void awaitTheHelper() const {
    ASSERT_TRUE(waitFor([&] { return machine.exists(kPort); })) << "the helper never started";
  }
  // Once the administrator's request is in.
  void awaitTheAdministratorsRequest() const {
    ASSERT_TRUE(waitFor([&] { return systemLogHas(machine, kSent); })) << "it was never sent";
  }
  // sam's tool, asking the helper to remove the copy the administrator keeps.
  std::vector<std::string> requestForTheKeptCopy(std::vector<std::string> options) const {
    options.insert(options.end(), {"--quillar", copies.kept, "--cleaner", kSamsTool});
    return options;
  }
};

struct Attack {
  const char* name;
  // Who is at the console: for an attack through the user's own tool, sam.
  const char* consoleUser;
  // What sam leaves before the run, beside their copy of the signed tool.
  std::function<void(TestMachine&)> plant;
  // What sam does while the run goes.
  std::function<void(AttackRun&)> during;
  // What the administrator's run, by the tool's process `tool`, says of it.
  std::function<void(const TestMachine&, const ToolRun& administrator, pid_t tool)> check;
};

void PrintTo(const Attack& attack, std::ostream* out) { *out << attack.name; }

void giveToSam(TestMachine& machine, const std::string& macPath) {
  const auto sam = machine.user("sam");
  ASSERT_EQ(::lchown(machine.host(macPath).c_str(), sam.uid, sam.gid), 0);
  if (!std::filesystem::is_directory(machine.host(macPath))) return;
  for (auto it = std::filesystem::recursive_directory_iterator(machine.host(macPath));
       it != std::filesystem::recursive_directory_iterator(); ++it)
    ASSERT_EQ(::lchown(it->path().c_str(), sam.uid, sam.gid), 0) << it->path();
}

void laySamsTool(TestMachine& machine) {
  machine.installExecutable(QUIL_SIGNED_SENDER, kSamsSender);
  machine.writeFile(std::string(kSamsTool) + "/Contents/Info.plist",
                    machine.readFile(std::string(kToolBundle) + "/Contents/Info.plist"));
  giveToSam(machine, "/Users/sam/Applications");
}

// The signed sender's code, then a hole of 4 GiB, then its genuine
// signature: a program that runs, whose signature would have all of it
// hashed.
void laySparseGiantSender(TestMachine& machine, const std::string& macPath) {
  std::ifstream in(QUIL_SIGNED_SENDER, std::ios::binary);
  const std::string program((std::istreambuf_iterator<char>(in)), {});
  const std::string trailer = program.substr(program.size() - platform::hosted::kSignatureTrailerSize);
  std::uint32_t blockSize = 0;
  for (int i = 0; i < 4; ++i) blockSize = blockSize << 8 | static_cast<unsigned char>(trailer[i]);
  const std::size_t signatureSize = blockSize + platform::hosted::kSignatureTrailerSize;
  machine.installExecutable(QUIL_SIGNED_SENDER, macPath);
  std::filesystem::resize_file(machine.host(macPath), program.size() - signatureSize);
  std::fstream file(machine.host(macPath), std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(program.size() - signatureSize + (std::uint64_t(4) << 30)));
  file << program.substr(program.size() - signatureSize);
  file.close();
  giveToSam(machine, macPath);
}

// Whether sam, in a process of their own, can open the process's memory
// for writing, or write it directly.
bool samCanWriteTheMemoryOf(pid_t process, const HostRun::Ids& sam) {
  const auto opened = checkAsUser(sam.uid, sam.gid, [process] {
    const int memory = ::open(("/proc/" + std::to_string(process) + "/mem").c_str(), O_RDWR);
    char byte = 0;
    iovec local{&byte, 1}, remote{reinterpret_cast<void*>(0x400000), 1};
    const bool written = ::process_vm_writev(process, &local, 1, &remote, 1, 0) == 1;
    return memory >= 0 || written || errno != EPERM;
  });
  return opened.value_or(true);
}

// The helper's own notifications, from sam, all through the run: none
// is taken, none costs a line, and no wait is stretched by them.
void floodTheHelpersNotifications(AttackRun& run) {
  ToolSession flood(run.machine, {run.machine.host("/private/var/run/notifications"), "20"},
                    run.asSam(kFlood));
  ASSERT_TRUE(run.administrator.waitForOutput("Done!", 1, 120s)) << run.administrator.output();
}

void oneLineAboutTheFlood(const TestMachine& machine, const ToolRun&, pid_t tool) {
  const std::vector<std::string> toolsLines = systemLogOf(machine, tool);
  EXPECT_LE(toolsLines.size(), 10u) << "the tool's own lines, and one about the flood";
  int aboutTheFlood = 0;
  for (const std::string& line : toolsLines) aboutTheFlood += line.starts_with("Ignored ");
  EXPECT_EQ(aboutTheFlood, 1);
}

const Attack kAttacks[] = {
    // The attack itself, as far as sam gets: the signed tool sam started
    // waits at its question, and its memory stays out of sam's reach.
    {"TheSignedToolAtItsPromptIsOutOfItsUsersReach",
     "sam",
     {},
     [](AttackRun& run) {
       ToolSession samsTool(run.machine, {"--cli", "--remove", "--quillar"},
                            run.asSam(kToolProgram));
       ASSERT_TRUE(samsTool.waitForOutput("Are you sure")) << samsTool.output();
       EXPECT_FALSE(samCanWriteTheMemoryOf(samsTool.processId(), run.sam));
       samsTool.type("n");
       EXPECT_EQ(samsTool.finish().exitStatus, kExitDeclined);
     },
     {}},
    // Had sam's code got into it anyway: its request after the
    // administrator's, and before it, without the right sam cannot have.
    {"ItsRequestAfterTheAdministratorsIsNotServed", "sam", laySamsTool,
     [](AttackRun& run) {
       ToolSession sender(run.machine, run.requestForTheKeptCopy({"--when-told"}),
                          run.asSam(kSamsSender));
       run.awaitTheAdministratorsRequest();
       sender.type("now");
       EXPECT_EQ(sender.finish().exitStatus, 0) << "the port took it";
     },
     [](const TestMachine& machine, const ToolRun&, pid_t) {
       EXPECT_THAT(machine.readFile(kSystemLog), ::testing::ContainsRegex(
                                                     "Ignored a request from process [0-9]+: the "
                                                     "request of process [0-9]+ is served"));
     }},
    {"ItsRequestBeforeTheAdministratorsIsNotServed", "sam", laySamsTool,
     [](AttackRun& run) {
       run.awaitTheHelper();
       ToolSession sender(run.machine, run.requestForTheKeptCopy({"--delay", "0.3"}),
                          run.asSam(kSamsSender));
       EXPECT_EQ(sender.finish().exitStatus, 0) << "the port took it";
     },
     [](const TestMachine& machine, const ToolRun&, pid_t) {
       EXPECT_THAT(machine.readFile(kSystemLog), HasSubstr("which holds no authorization"));
     }},
    {"ARequestWithAnotherProcessesAuthorizationIsNotServed", "sam", laySamsTool,
     [](AttackRun& run) {
       platform::Authorization& authorization = run.machine.services().authorization;
       const auto borrowed = authorization.createExternalForm(cleaner::kRemoveRight);
       ASSERT_EQ(borrowed.status, platform::kAuthorizationSuccess);
       run.awaitTheHelper();
       ToolSession sender(
           run.machine,
           run.requestForTheKeptCopy(
               {"--delay", "0.3", "--authorization",
                platform::hosted::conventions::hexOfExternalForm(borrowed.externalForm)}),
           run.asSam(kSamsSender));
       EXPECT_EQ(sender.finish().exitStatus, 0) << "the port took it";
       authorization.destroyExternalForm(borrowed.externalForm);
     },
     [](const TestMachine& machine, const ToolRun&, pid_t) {
       EXPECT_THAT(machine.readFile(kSystemLog),
                   HasSubstr("whose authorization does not hold: The authorization was granted "
                             "to another process"));
     }},
    {"TheUsersOwnToolIsNotGrantedTheRight",
     "sam",
     {},
     [](AttackRun& run) {
       ToolSession samsTool(run.machine, {"--cli", "--remove", "--quillar", "--yes"},
                            run.asSam(kToolProgram));
       const ToolRun refused = samsTool.finish();
       EXPECT_NE(refused.exitStatus, 0);
       EXPECT_THAT(refused.standardOutput + refused.standardError, HasSubstr("denied"));
     },
     {}},
    // Judged from its size: hashing it would hold the helper past its window.
    {"ASenderWhoseImageIsASparseGiant", "alice",
     [](TestMachine& machine) { laySparseGiantSender(machine, "/Users/sam/giant"); },
     [](AttackRun& run) {
       run.awaitTheHelper();
       ToolSession giant(run.machine,
                         {"--delay", "0.3", "--quillar", run.copies.kept, "--cleaner", kToolBundle},
                         run.asSam("/Users/sam/giant"));
       EXPECT_EQ(giant.finish().exitStatus, 0) << "the port took it";
     },
     [](const TestMachine& machine, const ToolRun&, pid_t) {
       EXPECT_THAT(machine.readFile(kSystemLog), HasSubstr("which is not the cleaner tool"));
     }},
    {"AFloodOfTheHelpersNotifications",
     "alice",
     {},
     floodTheHelpersNotifications,
     oneLineAboutTheFlood},
    // From the user at the console, whom the helper becomes at the end of
    // its run: their done must not end the wait while the helper works.
    {"AFloodOfTheHelpersNotificationsFromTheConsole",
     "sam",
     {},
     floodTheHelpersNotifications,
     oneLineAboutTheFlood},
    // Names the helper would not take are left out of the request, which
    // then holds the administrator's copy.
    {"ANameThatIsNotUtf8InTheTrash",
     "alice",
     [](TestMachine& machine) {
       machine.writeFile("/Users/sam/.Trash/Korvath\xff Perusa.app/Contents/Info.plist",
                         machine.readFile("/Applications/Korvath Perusa.app/Contents/Info.plist"));
       giveToSam(machine, "/Users/sam/.Trash");
     },
     {},
     [](const TestMachine& machine, const ToolRun&, pid_t) {
       EXPECT_TRUE(machine.exists("/Users/sam/.Trash/Korvath\xff Perusa.app"));
       EXPECT_THAT(machine.readFile(kSystemLog),
                   HasSubstr("Left out 1 of the items found as copies of com.korvath.Perusa, the "
                             "first [/Users/sam/.Trash/Korvath\\xff Perusa.app]: the path is not "
                             "valid UTF-8"));
     }},
    {"ThousandsOfLongMatchingNamesInTheTrash",
     "alice",
     [](TestMachine& machine) {
       for (int i = 0; i < 3000; ++i)
         machine.makeFolder("/Users/sam/.Trash/Korvath " + std::string(200, 'x') + " Perusa " +
                            std::to_string(i) + ".app");
       giveToSam(machine, "/Users/sam/.Trash");
     },
     {},
     [](const TestMachine& machine, const ToolRun&, pid_t) {
       EXPECT_THAT(machine.readFile(kSystemLog),
                   HasSubstr("Left out 3000 of the items found as copies of com.korvath.Perusa"));
     }},
};

class StandardUserProcessAttackTest : public ::testing::TestWithParam<Attack> {};

TEST_P(StandardUserProcessAttackTest, TheAdministratorsRunIsServedAndNothingElseChanges) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as the machine's users needs root";
  const Attack& attack = GetParam();
  const auto& cleanRun = startCleanRun(attack.consoleUser);
  TestMachine machine(optionsWith(attack.consoleUser));
  const Copies copies = layMachine(machine);
  if (attack.plant) attack.plant(machine);
  const auto before = MachineManifest::of(machine.hostRoot());
  const auto sam = machine.user("sam");
  DoneNotifications done(machine, machine.user(attack.consoleUser).uid);

  ToolSession administrator(machine, kAdministratorsRemoval);
  AttackRun run{machine, copies, {sam.uid, sam.gid}, administrator};
  if (attack.during) attack.during(run);
  const ToolRun result = administrator.finish();

  EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
  EXPECT_THAT(result.standardOutput, HasSubstr("Done!"));
  EXPECT_THAT(result.standardOutput, HasSubstr("Removed:\n  " + copies.removed));
  EXPECT_EQ(done.count(), 1);
  EXPECT_FALSE(machine.exists(copies.removed));
  EXPECT_TRUE(machine.exists(copies.kept + "/Contents/Info.plist"));
  const auto changes = changedItems(before, MachineManifest::of(machine.hostRoot()));
  const auto& clean = cleanRun.get();
  std::vector<std::string> beyond, missed;
  for (const auto& change : changes)
    if (!clean.contains(change)) beyond.push_back(change);
  for (const auto& change : clean)
    if (!changes.contains(change)) missed.push_back(change);
  EXPECT_THAT(beyond, IsEmpty()) << "changed by the attacked run alone";
  EXPECT_THAT(missed, IsEmpty()) << "changed by the run without the attack alone";
  if (attack.check) attack.check(machine, result, administrator.processId());
}

INSTANTIATE_TEST_SUITE_P(BySam, StandardUserProcessAttackTest, ::testing::ValuesIn(kAttacks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quiltest
