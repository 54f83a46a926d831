// The maker's programs as root runs them: only the signed file, and only for
// so long.
#include <signal.h>

#include <cerrno>

#include "cleaner-helper/remover/MakersProgram.h"
#include "protocol/EditorInstallation.h"
#include "protocol/MakersCode.h"
#include "tests/helper/editor_removal_fixture.h"
#include "tests/support/services_with.h"

namespace {

using quiltest::AdvancingClock;
using quiltest::EditorRemovalTest;
using simulator::RemoverToolSpec;
using Outcome = MakersProgramRun::Outcome;
using testing::ElementsAre;
using testing::HasSubstr;

class MakersProgramTest : public EditorRemovalTest {
 protected:
  // A copy whose remover tool behaves as `behaviour` says; answers the tool.
  std::string installTool(const simulator::stand_ins::ProgramBehaviour& behaviour) {
    app_ = machine.installQuillar({.track = "KX",
                                   .version = "21.001.20145",
                                   .removerTool = RemoverToolSpec{.behaviour = behaviour}});
    return app_ + "/" + std::string(cleaner::kUninstallerApp) + "/Contents/MacOS/RemoverTool";
  }
  MakersProgramRun run(const platform::Services& services, const std::string& tool,
                       const RunDeadline& runDeadline = {}) {
    // The default, empty deadline leaves just the tool's own time limit in force, which is why the
    // time-limit case expects TimedOut and not CutShort.
    return RunMakersProgram(services, tool, {"Uninstall", app_}, RemoverToolRequirement(),
                            kRemoverToolTimeLimit, runDeadline);
  }

  std::string app_;
};

TEST_F(MakersProgramTest, TheMakersProgramRunsAsItsCallerAndItsEndIsReported) {
  const std::string tool = installTool({.exitStatus = 3, .removes = false});
  const MakersProgramRun ended = run(machine.services(), tool);
  ASSERT_EQ(ended.outcome, Outcome::Ended) << ended.description;
  EXPECT_EQ(ended.termination.reason, platform::TerminationReason::Exit);
  // A non-zero status still counts as Ended: the outcome says how the run finished, and the tool's
  // own 3 travels separately in termination.
  EXPECT_EQ(ended.termination.status, 3);
  const auto runs = runsOf("RemoverTool");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_THAT(runs[0].arguments, ElementsAre("Uninstall", app_));
  EXPECT_EQ(runs[0].userId, ::geteuid());
}

TEST_F(MakersProgramTest, ProgramsThatAreNotTheMakersAreNotRun) {
  for (const Forgery forgery : kForgeries) {
    SCOPED_TRACE(signatureOf(forgery));
    const std::string tool = installTool({});
    forge(forgery, tool);
    const MakersProgramRun refused = run(machine.services(), tool);
    EXPECT_EQ(refused.outcome, Outcome::Refused);
    EXPECT_THAT(refused.description, HasSubstr(tool));
    EXPECT_THAT(refused.description, HasSubstr(signatureOf(forgery)));
    EXPECT_TRUE(machine.exists(app_));
  }
  // The maker's, but another of its programs.
  const std::string tool = installTool({});
  // Signed by the maker but not the remover tool, so a check of the signer alone would accept it;
  // the requirement has to tell the programs apart.
  rewrite(tool, machine.readFile(cleaner::kUpdaterUninstallerPath));
  EXPECT_EQ(run(machine.services(), tool).outcome, Outcome::Refused);
  EXPECT_TRUE(runsOf("RemoverTool").empty());
}

// Time passes by the services' clock: here every reading is 20 s later, so
// the limit of the shipped program is reached within a few polls.
TEST_F(MakersProgramTest, AProgramStillRunningAtTheTimeLimitIsEnded) {
  const AdvancingClock clock(std::chrono::seconds(20));
  const platform::Services services = quiltest::withClock(machine.services(), clock);

  const std::string tool = installTool({.neverEnds = true});
  EXPECT_EQ(run(services, tool).outcome, Outcome::TimedOut);
  const auto runs = runsOf("RemoverTool");
  ASSERT_EQ(runs.size(), 1u);
  // Signal 0 sends nothing and just asks whether the process exists. A killed but unreaped child
  // would still be found, so ESRCH proves both steps.
  EXPECT_EQ(::kill(runs[0].processId, 0), -1);
  EXPECT_EQ(errno, ESRCH) << "the program was ended and reaped";

  const std::string quick = installTool({});
  EXPECT_EQ(run(services, quick).outcome, Outcome::Ended) << "one that ends in time is waited for";
}

// The run's deadline, when it comes before the program's own limit, ends
// the program; once it has passed, no program starts.
TEST_F(MakersProgramTest, TheRunsDeadlineCutsAProgramShortOrKeepsItFromStarting) {
  const AdvancingClock clock(std::chrono::seconds(20));
  const platform::Services services = quiltest::withClock(machine.services(), clock);
  const struct Case {
    const char* what;
    std::chrono::seconds deadlineFromNow;
    std::size_t runs;
  } cases[] = {{"a deadline within the program's limit", std::chrono::seconds(200), 1},
               {"a deadline that has passed", std::chrono::seconds(-1), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tool = installTool({.neverEnds = true});
    // Runs add up over the cases: the first leaves one on record, so the second starts with 1 and
    // must end with 1 + 0.
    const auto before = runsOf("RemoverTool").size();
    EXPECT_EQ(run(services, tool, clock.now() + c.deadlineFromNow).outcome, Outcome::CutShort);
    const auto runs = runsOf("RemoverTool");
    ASSERT_EQ(runs.size(), before + c.runs);
    // Without a new run, back() would be the previous case's process, and the probe would prove
    // nothing.
    if (c.runs == 0) continue;
    EXPECT_EQ(::kill(runs.back().processId, 0), -1);
    EXPECT_EQ(errno, ESRCH) << "the program was ended and reaped";
  }
}

}  // namespace
