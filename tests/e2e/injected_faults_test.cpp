// Faults injected into a throw-away machine while the real tool and helper
// run on it: full disks, read-only and unreadable folders, an item that
// cannot be removed, the maker's programs hanging or crashing and the
// helper killed mid-run. Whatever the fault, the run ends and says how, each
// failure has its line in a log, nothing but what a clean run removes goes,
// and a second run, the fault lifted, leaves the machine as a clean run does
// or, where no copy is left for it to find, says so.
#include "tests/support/injected_faults.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineReport.h"
#include "protocol/EditorInstallation.h"
#include "simulator/products/stand_in_behaviour.h"
#include "tests/e2e/tool_session.h"
#include "tests/support/machine_manifest.h"
#include "tests/tool/tool_machine.h"

namespace quiltest {
namespace {

using ::testing::HasSubstr;
namespace stand_ins = simulator::stand_ins;

constexpr const char* kSharedLog = "/private/tmp/QuilCleanerTool.log";
constexpr const char* kSystemLog = "/private/var/log/system.log";
constexpr const char* kSucceeded = "All selected applications were removed succssfully.";
constexpr const char* kNotEverything =
    "The removal has finished, but not everything could be removed.";
constexpr const char* kNotDone =
    "The helper did not report done within 900 seconds; it may still be working.";
// What every run writes whatever it removes: the logs and the records of
// the running programs and of the stand-ins.
const std::vector<std::string> kRunRecords = {"/private/var/log", "/private/var/run",
                                              "/private/var/folders", kSharedLog,
                                              std::string(stand_ins::kBehaviourFolder)};

// The product whose copy a run removes.
enum class Product { Editor, Viewer };

std::vector<std::string> removalOf(Product product) {
  return {"--cli", "--remove", product == Product::Editor ? "--quillar" : "--perusa", "--yes"};
}

// The copy's own remover tool as it is laid: it runs and leaves the copy,
// so that the helper's own removal does the whole work, on every run alike.
constexpr stand_ins::ProgramBehaviour kLeavesTheCopy{.removes = false};

// A copy of `product` (an editor copy with its own remover tool), and the
// updater, on a machine with two users and the tool's bundle (with `helper`
// in it when given).
std::string layMachine(TestMachine& machine, Product product, const char* helper = nullptr) {
  layToolBundle(machine, helper);
  if (product == Product::Viewer)
    return machine.installPerusa({.track = "KX", .version = "21.001.20145"});
  return machine.installQuillar(
      {.track = "KX",
       .version = "21.001.20145",
       .removerTool = simulator::RemoverToolSpec{.behaviour = kLeavesTheCopy}});
}

// The items that differ, each as "gone: ", "changed: " or "new: " and its
// path: what they became depends on the run, where they are does not.
std::set<std::string> changedItems(const MachineManifest& before, const MachineManifest& after) {
  std::set<std::string> items;
  for (const std::string& change : before.changesOutside(after, kRunRecords))
    items.insert(change.substr(0, change.find(" (")));
  return items;
}

// What a run without a fault changes on the same machine: run on a machine
// of its own, alongside the test's runs, as its waits are the shipped ones.
std::shared_future<std::set<std::string>> cleanRunOf(Product product) {
  return std::async(std::launch::async,
                    [product] {
                      TestMachine machine(
                          MachineOptions{.users = {{"alice"}, {"bob"}}, .trustTestSigning = true});
                      layMachine(machine, product);
                      const auto before = MachineManifest::of(machine.hostRoot());
                      const ToolRun run = runTool(machine, removalOf(product));
                      if (run.exitStatus != 0)
                        throw std::runtime_error("the clean run failed: " + run.standardOutput +
                                                 run.standardError);
                      return changedItems(before, MachineManifest::of(machine.hostRoot()));
                    })
      .share();
}

// Only the product's own: a run nobody waits for would still be running
// when the program ends, and hash files while the libraries are torn down.
const std::shared_future<std::set<std::string>>& startCleanRun(Product product) {
  if (product == Product::Editor) {
    static const std::shared_future<std::set<std::string>> editor = cleanRunOf(Product::Editor);
    return editor;
  }
  static const std::shared_future<std::set<std::string>> viewer = cleanRunOf(Product::Viewer);
  return viewer;
}

const std::set<std::string>& cleanRunChanges(Product product) {
  return startCleanRun(product).get();
}

std::string logText(const TestMachine& machine, const char* log) {
  return machine.exists(log) ? machine.readFile(log) : std::string();
}

std::vector<std::string> notIn(const std::set<std::string>& items,
                               const std::set<std::string>& allowed) {
  std::vector<std::string> outside;
  for (const auto& item : items)
    if (!allowed.contains(item)) outside.push_back(item);
  return outside;
}

std::string pathOf(const std::string& change) { return change.substr(change.find(": ") + 2); }

// The paths of the items that went or changed.
std::set<std::string> touchedPaths(const std::set<std::string>& changes) {
  std::set<std::string> paths;
  for (const auto& change : changes)
    if (!change.starts_with("new: ")) paths.insert(pathOf(change));
  return paths;
}

// What a second run, the fault lifted, does.
enum class SecondRun {
  // It leaves the machine as a clean run does.
  Finishes,
  // The copy stayed through the faulty run, which handed the shared
  // components over to it; the second run removes it as a clean run does,
  // and what the hand-over put down is all it may leave beside.
  FinishesBesideTheHandOver,
  // The faulty run removed the copy but not all of its leftovers: no later
  // run finds a copy to start from.
  FindsNoCopy,
};

// After the faulty run, the fault lifted, nothing was lost that a clean run
// keeps; the second run then leaves the machine as a clean run does.
void expectASecondRunFinishes(TestMachine& machine, Product product, const MachineManifest& before,
                              SecondRun expected) {
  const auto& clean = cleanRunChanges(product);
  const auto afterFirst = changedItems(before, MachineManifest::of(machine.hostRoot()));
  EXPECT_THAT(notIn(touchedPaths(afterFirst), touchedPaths(clean)), ::testing::IsEmpty())
      << "lost in the faulty run, and kept by a clean one";
  const ToolRun second = runTool(machine, removalOf(product));
  const auto after = changedItems(before, MachineManifest::of(machine.hostRoot()));
  EXPECT_THAT(notIn(clean, after), ::testing::IsEmpty())
      << "left by the second run\n"
      << second.standardOutput << second.standardError;
  std::vector<std::string> unexplained = notIn(after, clean);
  if (expected == SecondRun::FinishesBesideTheHandOver) {
    std::set<std::string> handedOver;
    for (const auto& change : afterFirst)
      if (change.starts_with("new: ")) handedOver.insert(pathOf(change));
    std::erase_if(unexplained,
                  [&](const std::string& change) { return handedOver.contains(pathOf(change)); });
  }
  EXPECT_THAT(unexplained, ::testing::IsEmpty()) << "changed by no clean run";
}

// The second run says that no copy is installed and changes nothing.
void expectASecondRunFindsNoCopy(TestMachine& machine, Product product,
                                 const MachineManifest& before) {
  const auto afterFirst = MachineManifest::of(machine.hostRoot());
  EXPECT_THAT(
      notIn(touchedPaths(changedItems(before, afterFirst)), touchedPaths(cleanRunChanges(product))),
      ::testing::IsEmpty())
      << "lost in the faulty run, and kept by a clean one";
  const ToolRun second = runTool(machine, removalOf(product));
  EXPECT_THAT(second.standardError + second.standardOutput,
              HasSubstr("The selected product is not found installed on this machine."));
  EXPECT_THAT(changedItems(afterFirst, MachineManifest::of(machine.hostRoot())),
              ::testing::IsEmpty());
}

using Lines = std::vector<std::string>;

struct FaultCase {
  const char* name;
  // Put in place once the machine is laid, before the run.
  std::function<std::unique_ptr<InjectedFault>(TestMachine&, const std::string& copy)> inject;
  ExitStatus exitStatus;
  // How the tool's output says the run ended.
  const char* toolSays;
  // The failure's lines, and the log that holds them.
  const char* log;
  std::function<Lines(const std::string& copy)> failureLines;
  // The helper in the bundle; none: the real one.
  const char* helper = nullptr;
  SecondRun secondRun = SecondRun::Finishes;
  Product product = Product::Editor;
};

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

// A stand-in's behaviour set as a fault, back to `laid` when lifted.
class MisbehavingProgram final : public InjectedFault {
 public:
  using Set = std::function<platform::Status(const stand_ins::ProgramBehaviour&)>;
  MisbehavingProgram(Set set, const stand_ins::ProgramBehaviour& behaviour,
                     const stand_ins::ProgramBehaviour& laid)
      : set_(std::move(set)), laid_(laid) {
    if (auto status = set_(behaviour); !status) failure_ = status.error().localizedDescription();
  }
  const std::string& failure() const override { return failure_; }
  void lift() override { static_cast<void>(set_(laid_)); }

 private:
  Set set_;
  stand_ins::ProgramBehaviour laid_;
  std::string failure_;
};

std::unique_ptr<InjectedFault> removerTool(TestMachine& machine, const std::string& copy,
                                           const stand_ins::ProgramBehaviour& behaviour) {
  return std::make_unique<MisbehavingProgram>(
      [&machine, copy](const stand_ins::ProgramBehaviour& chosen) {
        return stand_ins::setRemoverToolBehaviour(machine.files(), copy, chosen);
      },
      behaviour, kLeavesTheCopy);
}

std::unique_ptr<InjectedFault> updaterUninstaller(TestMachine& machine,
                                                  const stand_ins::ProgramBehaviour& behaviour) {
  return std::make_unique<MisbehavingProgram>(
      [&machine](const stand_ins::ProgramBehaviour& chosen) {
        return stand_ins::setUpdaterUninstallerBehaviour(machine.files(), chosen);
      },
      behaviour, stand_ins::ProgramBehaviour{});
}

std::string removerToolOf(const std::string& copy) {
  return copy + "/" + std::string(cleaner::kUninstallerApp) + "/" +
         std::string(cleaner::kRemoverToolCandidates[0]);
}

std::string updaterLine(std::string_view says) {
  return "UPD uninstaller at path [" + std::string(cleaner::kUpdaterUninstallerPath) + "] " +
         std::string(says);
}

const FaultCase kFaults[] = {
    {"UninstallLogOnAFullDisk",
     [](TestMachine& machine, const std::string&) {
       return std::make_unique<InjectedMount>(
           InjectedMount::fullDisk(machine.host("/private/var/folders/0/T")));
     },
     kExitDone, kSucceeded, kSystemLog,
     [](const std::string&) -> Lines {
       return {"CleanerHelper: Could not write the uninstall log "};
     }},
    {"SharedLogOnAFullDisk",
     [](TestMachine& machine, const std::string&) {
       return std::make_unique<InjectedMount>(
           InjectedMount::fullDisk(machine.host("/private/tmp")));
     },
     kExitDone, kSucceeded, kSystemLog,
     [](const std::string&) -> Lines {
       return {std::string("CleanerHelper: Could not write the log ") + kSharedLog};
     }},
    {"ReadOnlyLibrary",
     [](TestMachine& machine, const std::string&) {
       return std::make_unique<InjectedMount>(InjectedMount::readOnly(machine.host("/Library")));
     },
     kExitFailed, "The helper could not be started or given the request: ", kSystemLog,
     [](const std::string&) -> Lines { return {"Failed to submit the job to launchd."}; }},
    {"ReadOnlyLibraryApplicationSupport",
     [](TestMachine& machine, const std::string&) {
       return std::make_unique<InjectedMount>(
           InjectedMount::readOnly(machine.host("/Library/Application Support")));
     },
     kExitDoneWithFailures, kNotEverything, kSharedLog,
     [](const std::string&) -> Lines {
       return {
           "CleanerHelper: Error removing file [/Library/Application Support/Korvath/Quillar]. "
           "Error=["};
     },
     nullptr, SecondRun::FindsNoCopy},
    {"AnItemThatCannotBeRemoved",
     [](TestMachine& machine, const std::string& copy) {
       return std::make_unique<ImmutableItem>(machine.host(copy + "/Contents/Info.plist"));
     },
     kExitDoneWithFailures, "Yet the copy is still installed", kSharedLog,
     [](const std::string& copy) -> Lines { return {"Could not remove " + copy + ", error: "}; },
     nullptr, SecondRun::FinishesBesideTheHandOver},
    {"UnreadableUsers",
     [](TestMachine& machine, const std::string&) {
       return std::make_unique<InjectedMount>(InjectedMount::disconnected(machine.host("/Users")));
     },
     kExitDone, kSucceeded, kSharedLog,
     [](const std::string&) -> Lines {
       return {"Could not list the users in /Users: ", "; their preferences are left.",
               "CleanerHelper: Could not list the users in /Users: ", "; their leftovers stay"};
     },
     nullptr, SecondRun::FindsNoCopy},
    {"RemoverToolHangs",
     [](TestMachine& machine, const std::string& copy) {
       return removerTool(machine, copy, {.neverEnds = true});
     },
     kExitDone, kSucceeded, kSharedLog,
     [](const std::string& copy) -> Lines {
       return {"RemoverTool [" + removerToolOf(copy) + "] did not end within 300 seconds"};
     },
     HELPER_WITH_FAST_CLOCK},
    {"RemoverToolCrashes",
     [](TestMachine& machine, const std::string& copy) {
       return removerTool(machine, copy, {.crashes = true});
     },
     kExitDone, kSucceeded, kSharedLog,
     [](const std::string& copy) -> Lines {
       return {"Launch of RemoverTool [" + removerToolOf(copy) + "] terminated unexpectedly."};
     }},
    {"UpdaterUninstallerHangs",
     [](TestMachine& machine, const std::string&) {
       return updaterUninstaller(machine, {.neverEnds = true});
     },
     kExitDone, kSucceeded, kSharedLog,
     [](const std::string&) -> Lines { return {updaterLine("did not end within 120 seconds")}; },
     HELPER_WITH_FAST_CLOCK},
    {"UpdaterUninstallerCrashes",
     [](TestMachine& machine, const std::string&) {
       return updaterUninstaller(machine, {.crashes = true});
     },
     kExitDone, kSucceeded, kSharedLog,
     [](const std::string&) -> Lines { return {updaterLine("ended by signal")}; }},
    {"ViewerWithUnreadableUsers",
     [](TestMachine& machine, const std::string&) {
       return std::make_unique<InjectedMount>(InjectedMount::disconnected(machine.host("/Users")));
     },
     kExitDone, kSucceeded, kSharedLog,
     [](const std::string&) -> Lines {
       return {"; their viewer preferences and support folders stay", "; their leftovers stay"};
     },
     nullptr, SecondRun::FindsNoCopy, Product::Viewer},
    {"ViewerUpdaterUninstallerCrashes",
     [](TestMachine& machine, const std::string&) {
       return updaterUninstaller(machine, {.crashes = true});
     },
     kExitDone, kSucceeded, kSharedLog,
     [](const std::string&) -> Lines {
       return {"CleanerHelper: " + updaterLine("ended by signal")};
     },
     nullptr, SecondRun::Finishes, Product::Viewer},
};

class InjectedFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(InjectedFaultTest, TheRunEndsSaysHowLogsTheFailureAndLosesNothingElse) {
  const FaultCase& fault = GetParam();
  startCleanRun(fault.product);
  TestMachine machine(MachineOptions{.users = {{"alice"}, {"bob"}}, .trustTestSigning = true});
  const std::string copy = layMachine(machine, fault.product, fault.helper);
  const auto before = MachineManifest::of(machine.hostRoot());

  std::unique_ptr<InjectedFault> injected = fault.inject(machine, copy);
  ASSERT_EQ(injected->failure(), "");
  const ToolRun run = runTool(machine, removalOf(fault.product));
  const std::string log = logText(machine, fault.log);
  injected->lift();

  EXPECT_EQ(run.exitStatus, fault.exitStatus) << run.standardOutput << run.standardError;
  EXPECT_THAT(run.standardOutput, HasSubstr(fault.toolSays)) << run.standardError;
  for (const std::string& line : fault.failureLines(copy)) EXPECT_THAT(log, HasSubstr(line));
  if (fault.secondRun == SecondRun::FindsNoCopy) {
    expectASecondRunFindsNoCopy(machine, fault.product, before);
  } else {
    expectASecondRunFinishes(machine, fault.product, before, fault.secondRun);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, InjectedFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// Three editor copies whose remover tools never end would hold a served run
// past the tool's wait: the run's one deadline ends the tool under way,
// leaves the copy after it, and the end of the run is still done, with its
// one done notification, so that the tool reports what stayed.
TEST(ServedRunDeadlineTest, HangingRemoverToolsAreCutShortAndTheRunStillEnds) {
  TestMachine machine(MachineOptions{.users = {{"alice"}, {"bob"}}, .trustTestSigning = true});
  layToolBundle(machine, HELPER_WITH_FAST_CLOCK);
  std::vector<std::string> copies;
  for (const char* track : {"KX", "Beta", "Trunk"}) {
    copies.push_back(machine.installQuillar(
        {.track = track,
         .version = "21.001.20145",
         .removerTool = simulator::RemoverToolSpec{.behaviour = {.neverEnds = true}}}));
  }

  const ToolRun run = runTool(machine, removalOf(Product::Editor));
  const std::string log = logText(machine, kSharedLog);

  EXPECT_EQ(run.exitStatus, kExitDoneWithFailures) << run.standardOutput << run.standardError;
  EXPECT_THAT(run.standardOutput, HasSubstr("Done!"));
  EXPECT_THAT(run.standardOutput, HasSubstr("Still installed:\n  " + copies[2]));
  EXPECT_THAT(log, HasSubstr("RemoverTool [" + removerToolOf(copies[0]) +
                             "] did not end within 300 seconds"));
  EXPECT_THAT(log, HasSubstr("RemoverTool [" + removerToolOf(copies[1]) +
                             "] was cut short: the run's 600 seconds were up"));
  EXPECT_THAT(log, HasSubstr("Skipped [" + copies[2] + "]: the run's 600 seconds were up"));
  EXPECT_THAT(run.standardOutput, HasSubstr(copies[2] + " (the run's 600 seconds were up)"));
  EXPECT_THAT(log, HasSubstr("CleanerHelper: Unable to remove the privileged helper"))
      << "the end of the run was done";
  EXPECT_TRUE(machine.exists(copies[2]));
  for (const auto& started : stand_ins::recordedRuns(machine.files())) {
    if (started.program != "RemoverTool") continue;
    EXPECT_EQ(::kill(started.processId, 0), -1) << "a remover tool still runs";
  }
}

// The recorded run of `program`, once it started; none within 30 s.
std::optional<stand_ins::Run> waitForRun(const TestMachine& machine, std::string_view program) {
  for (int tries = 0; tries < 300; ++tries) {
    for (const auto& run : stand_ins::recordedRuns(machine.files()))
      if (run.program == program) return run;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

pid_t parentOf(pid_t child) {
  std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The name in parentheses may hold spaces; the state and the parent follow it.
  std::istringstream rest(text.substr(text.rfind(')') + 1));
  char state = 0;
  pid_t parent = -1;
  rest >> state >> parent;
  return parent;
}

// The helper is killed while the copy's own remover tool holds it in the
// removal; the tool, whose 900 s wait the test lets pass, says that no done
// came, and the next run removes the copy.
TEST(HelperKilledTest, TheToolSaysNoDoneCameAndASecondRunFinishes) {
  TestMachine machine(MachineOptions{.users = {{"alice"}, {"bob"}}, .trustTestSigning = true});
  const std::string copy = layMachine(machine, Product::Editor);
  machine.installExecutable(TOOL_WITH_SKIPPABLE_WAITS, kToolProgram);
  machine.sealBundle(kToolBundle);
  startCleanRun(Product::Editor);
  const auto before = MachineManifest::of(machine.hostRoot());
  const auto holding = removerTool(machine, copy, {.neverEnds = true});
  ASSERT_EQ(holding->failure(), "");

  ToolSession session(machine, removalOf(Product::Editor));
  const auto tool = waitForRun(machine, "RemoverTool");
  ASSERT_TRUE(tool) << "the remover tool never ran";
  const pid_t helper = parentOf(tool->processId);
  ASSERT_THAT(std::filesystem::read_symlink("/proc/" + std::to_string(helper) + "/exe").string(),
              ::testing::EndsWith("/com.korvath.Perusa.CleanerHelper"));
  ASSERT_EQ(::kill(helper, SIGKILL), 0);
  ::kill(tool->processId, SIGKILL);
  holding->lift();
  ASSERT_EQ(::kill(session.processId(), SIGUSR1), 0);
  const ToolRun run = session.finish();

  EXPECT_EQ(run.exitStatus, kExitFailed) << run.standardOutput << run.standardError;
  EXPECT_THAT(run.standardOutput, HasSubstr(kNotDone));
  EXPECT_THAT(run.standardOutput, ::testing::Not(HasSubstr(kSucceeded)));
  expectASecondRunFinishes(machine, Product::Editor, before, SecondRun::Finishes);
}

}  // namespace
}  // namespace quiltest
