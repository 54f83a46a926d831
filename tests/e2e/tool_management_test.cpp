// The real tool's command line as a management tool runs it: as root, in a
// job of its own with no terminal, standard input closed and no environment
// but the machine's root. Every exit status of the table, each with its one
// JSON document; and the example scripts of docs/examples as they stand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "platform/hosted/conventions/authorization_rules.h"
#include "tests/e2e/root_job.h"
#include "tests/support/injected_faults.h"
#include "tests/tool/tool_machine.h"
#include "tests/upd/running_application.h"

namespace quiltest {
namespace {

using nlohmann::json;
using platform::hosted::conventions::AuthorizationRule;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The right whose rule two rows of the table change: Cancel must end the run with status 4, Deny
// with status 6.
constexpr const char* kBlessRight = "com.apple.ServiceManagement.blesshelper";
// A path inside the test machine, not on the host. The document of the job script must name it as
// it stands, and readFile takes the same form.
constexpr const char* kJobLog = "/Library/Logs/QuilCleanerTool.log";

// Runs the tool as a root job with the machine root as its one variable. An empty hostRoot stands
// for the machine's own root. The program path comes from the real machine either way, so the tool
// still starts when the root it is given does not exist.
ToolRun runJob(const TestMachine& machine, const std::vector<std::string>& arguments,
               std::string_view hostRoot = {}) {
  return runAsRootJob(machine.host(kToolProgram), arguments,
                      {"QUIL_SYSROOT=" + std::string(hostRoot.empty() ? machine.hostRoot() : hostRoot)});
}

// The whole standard output is one JSON document with the envelope, and its
// status is the process's.
json documentOf(const ToolRun& run, std::string_view command) {
  // Stays null when the output does not parse. The parser accepts one document and nothing after
  // it, so a progress line or a second document on standard output fails the test here.
  json document;
  try {
    document = json::parse(run.standardOutput);
  } catch (const json::exception& error) {
    ADD_FAILURE() << "not one JSON document: " << error.what() << "\n" << run.standardOutput;
    return document;
  }
  // A document without the member gives 0 here, so the comparison fails instead of throwing.
  EXPECT_EQ(document.value("schemaVersion", 0), 1);
  // The document is not const, so looking up an absent member adds it as null, and the comparison
  // then fails in the ordinary way.
  EXPECT_EQ(document["command"], command);
  EXPECT_EQ(document["exitStatus"], run.exitStatus);
  if (run.exitStatus == 0) {
    EXPECT_TRUE(document["error"].is_null()) << document["error"].dump();
  } else {
    // A null error turns into an object with a null code at this lookup, so a failed run that
    // gives no reason is reported here as a failed expectation.
    EXPECT_TRUE(document["error"]["code"].is_string()) << document.dump();
    EXPECT_TRUE(document["error"]["message"].is_string()) << document.dump();
  }
  return document;
}

// Gives an empty string for a null error, which is what the rows that end with status 0 hold as
// their code. One comparison therefore serves both successful and failed runs.
std::string errorCodeOf(const json& document) {
  return document["error"].is_object() ? document["error"].value("code", "") : "";
}

// A machine with one editor and one viewer, both at the same version. The two strings are paths
// inside the machine, and `machine.host()` turns them into host paths. The user bob is needed by
// the plan check, which puts a copy in his Trash.
struct Machine {
  TestMachine machine{MachineOptions{.users = {{"alice"}, {"bob"}}, .trustTestSigning = true}};
  std::string editor, viewer;
  Machine() {
    layToolBundle(machine);
    editor = machine.installQuillar({.track = "KX", .version = "21.001.20145"});
    viewer = machine.installPerusa({.track = "KX", .version = "21.001.20145"});
  }
};

// One way a run can end: the condition to lay, the arguments to give, and the status and error
// code that must come of it.
struct StatusRow {
  const char* name;
  // GoogleTest finds this by its name and prints the row's name in messages; otherwise it would
  // print the bytes of the struct.
  friend void PrintTo(const StatusRow& row, std::ostream* out) { *out << row.name; }
  // Lays the row's condition; what it returns lasts for the run.
  std::function<std::shared_ptr<void>(Machine&)> arrange;
  std::vector<std::string> arguments;
  int exitStatus;
  const char* code;  // empty: done
  // A machine root that is not there.
  bool rootMissing = false;
};

// The base of most rows. Defined before kRows, whose initialization copies it. NobodyToConfirm
// spells out its own list without --yes, and with standard input closed that run must end as
// declined.
const std::vector<std::string> kRemoveAll = {"--cli", "--remove", "--all", "--yes", "--json"};

std::shared_ptr<void> nothing(Machine&) { return nullptr; }

// Takes the list by value, so kRemoveAll itself stays as it is when a row adds options to it.
std::vector<std::string> with(std::vector<std::string> arguments,
                              std::initializer_list<std::string> more) {
  arguments.insert(arguments.end(), more);
  return arguments;
}

const StatusRow kRows[] = {
    {"Done", nothing, kRemoveAll, 0, ""},
    {"NothingInstalled",
     [](Machine& m) {
       // With both copies gone there is nothing to remove, which still counts as done: status 0
       // and no error.
       for (const auto& copy : {m.editor, m.viewer})
         std::filesystem::remove_all(m.machine.host(copy));
       return nullptr;
     },
     kRemoveAll, 0, ""},
    {"HelperRefused",
     [](Machine& m) {
       // Alters the helper inside the bundle after the bundle was laid. The run must then end with
       // status 1, before anything is reported as processed.
       editOneByte(m.machine.host(std::string(kToolBundle) + "/" + kHelperInBundle));
       return nullptr;
     },
     kRemoveAll, 1, "helper-not-started"},
    {"UnknownOption", nothing, with(kRemoveAll, {"--frob"}), 2, "usage"},
    {"NoProduct", nothing, {"--cli", "--remove", "--yes", "--json"}, 2, "usage"},
    {"UnknownExclusion", nothing, with(kRemoveAll, {"--exclude", "/Applications/X.app"}), 2,
     "unknown-exclusion"},
    {"ProductRunning",
     [](Machine& m) -> std::shared_ptr<void> {
       // The application is held by the returned pointer, so it is still there when the tool looks
       // for running products.
       return std::make_shared<RunningApplication>(m.machine, m.viewer);
     },
     kRemoveAll, 3, "product-running"},
    {"NobodyToConfirm", nothing, {"--cli", "--remove", "--all", "--json"}, 4, "declined"},
    {"AuthorizationCanceled",
     [](Machine& m) {
       m.machine.setAuthorizationRule(kBlessRight, AuthorizationRule::Cancel);
       return nullptr;
     },
     kRemoveAll, 4, "authorization-canceled"},
    {"AnItemStays",
     [](Machine& m) -> std::shared_ptr<void> {
       // Holds one file of the editor in place. The editor must then be the one copy listed as
       // still installed, which shows that the viewer went all the same.
       auto item = std::make_shared<ImmutableItem>(m.machine.host(m.editor + "/Contents/Info.plist"));
       // If the item could not be made immutable, the run might remove it and end with 0. Throwing
       // fails the row at its cause instead.
       if (!item->failure().empty()) throw std::runtime_error(item->failure());
       return item;
     },
     kRemoveAll, 5, "done-with-failures"},
    {"AuthorizationDenied",
     [](Machine& m) {
       m.machine.setAuthorizationRule(kBlessRight, AuthorizationRule::Deny);
       return nullptr;
     },
     kRemoveAll, 6, "not-authorized"},
    {"LaunchServicesUnreadable",
     [](Machine& m) {
       // Content that cannot be read as registrations must end the run with 7; it must not pass
       // for a machine where nothing is registered.
       m.machine.writeFile("/private/var/db/lsregister/registrations.plist", "not a list");
       return nullptr;
     },
     kRemoveAll, 7, "machine-unreadable"},
    {"MachineRootMissing", nothing, kRemoveAll, 7, "machine-unreadable", true},
};

class ExitStatusTable : public ::testing::TestWithParam<StatusRow> {};

// Lays a fresh machine for the row, adds its condition, runs the tool once and compares status,
// code and document. The blocks after that apply to particular statuses.
TEST_P(ExitStatusTable, EachRowEndsWithItsStatusAndOneDocumentThatSaysWhy) {
  if (::geteuid() != 0) GTEST_SKIP() << "a management tool's job runs as root";
  const StatusRow& row = GetParam();
  Machine laid;
  // Declared after `laid`, so it is destroyed first, while the machine it was laid on still
  // exists.
  const auto condition = row.arrange(laid);
  const ToolRun run =
      runJob(laid.machine, row.arguments, row.rootMissing ? laid.machine.hostRoot() + "-gone" : "");

  ASSERT_EQ(run.exitStatus, row.exitStatus) << run.standardOutput << run.standardError;
  const json document = documentOf(run, "remove");
  EXPECT_EQ(errorCodeOf(document), row.code);
  // These four are arrays in the document of a refused run too, for example after a usage error
  // with status 2.
  for (const char* member : {"copies", "kept", "stillInstalled", "running"})
    EXPECT_TRUE(document[member].is_array()) << member << ": " << run.standardOutput;
  EXPECT_THAT(run.standardOutput, ::testing::Not(HasSubstr("Processing")))
      << "progress goes to standard error";

  // ProductRunning starts the viewer alone, so one entry is expected, with the product's short
  // name apart from the name the application shows.
  if (row.exitStatus == 3) {
    ASSERT_EQ(document["running"].size(), 1u) << document.dump();
    EXPECT_EQ(document["running"][0]["product"], "Perusa");
    EXPECT_EQ(document["running"][0]["name"], "Korvath Perusa");
  }
  if (row.exitStatus == 5) {
    EXPECT_EQ(document["stillInstalled"], json::array({laid.editor}));
  }
  // NothingInstalled ends with 0 as well but has no copies to list, so the status alone does not
  // pick the row.
  if (row.exitStatus == 0 && std::string(row.name) == "Done") {
    EXPECT_THAT(document["stillInstalled"], IsEmpty());
    ASSERT_EQ(document["copies"].size(), 2u);
    // The editor comes first in the list, as it was installed first and as the options name it
    // elsewhere.
    EXPECT_EQ(document["copies"][0]["path"], laid.editor);
    EXPECT_EQ(document["copies"][0]["track"], "KX");
    EXPECT_EQ(document["copies"][0]["version"], "21.001.20145");
    EXPECT_EQ(document["copies"][0]["found"], "registered");
    EXPECT_FALSE(document["copies"][0]["removed"].empty());
    EXPECT_THAT(run.standardError, HasSubstr("Processed (2/2)\nDone!\n"));

    // Removal is idempotent: the next run on the same machine is done too.
    const ToolRun second = runJob(laid.machine, row.arguments);
    EXPECT_EQ(second.exitStatus, 0) << second.standardOutput << second.standardError;
    EXPECT_THAT(documentOf(second, "remove")["copies"], IsEmpty());
  }
  // Nothing said it was done when the helper never reported done.
  if (row.exitStatus != 0 && row.exitStatus != 5) {
    // Status 5 is left out of this check because there the helper did finish, with an item left
    // behind.
    EXPECT_THAT(run.standardError, ::testing::Not(HasSubstr("Done!")));
    EXPECT_THAT(run.standardError, ::testing::Not(HasSubstr("Processed")));
  }
}

// The row names become parts of test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Rows, ExitStatusTable, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// --list and --plan end the same way: a document for every run.
TEST(ManagementToolDocuments, ListPlanAndVersionAnswerWithTheirEnvelope) {
  if (::geteuid() != 0) GTEST_SKIP() << "a management tool's job runs as root";
  Machine laid;
  // None of these commands removes anything, so one machine serves all the cases in turn.
  const struct {
    std::vector<std::string> arguments;
    const char* command;
    int exitStatus;
    const char* code;
  } cases[] = {
      {{"--cli", "--list", "--all", "--json"}, "list", 0, ""},
      {{"--cli", "--list", "--json", "--log", "/l"}, "list", 2, "usage"},
      {{"--cli", "--plan", "--all", "--json"}, "plan", 0, ""},
      {{"--cli", "--plan", "--quillar", "--json", "--exclude", "/Nowhere.app"},
       "plan", 2, "unknown-exclusion"},
      {{"--version", "--json"}, "version", 0, ""},
  };
  for (const auto& test : cases) {
    const ToolRun run = runJob(laid.machine, test.arguments);
    // A wrong status ends the whole test, and the cases after it do not run.
    ASSERT_EQ(run.exitStatus, test.exitStatus) << run.standardOutput << run.standardError;
    const json document = documentOf(run, test.command);
    EXPECT_EQ(errorCodeOf(document), test.code) << run.standardOutput;
    // The version document shares the envelope but is not asked for copies.
    if (std::string_view(test.command) == "version") {
      EXPECT_EQ(document["version"], "2.0");
      EXPECT_EQ(document["build"], "2.0");
    } else {
      EXPECT_TRUE(document["copies"].is_array()) << run.standardOutput;
    }
  }
}

// The scripts as committed, with the tool's path on this machine: on a Mac
// the default path is the tool's.
ToolRun runScript(const TestMachine& machine, const char* script,
                  std::vector<std::string> environment = {}) {
  // The caller's variables come first and the fixed ones after them. PATH is given because the job
  // starts with no environment, and the script has to find its commands.
  environment.insert(environment.end(),
                     {"PATH=/usr/bin:/bin:/usr/sbin:/sbin", "QUIL_SYSROOT=" + machine.hostRoot(),
                      "QUILCLEANER_TOOL=" + machine.host(kToolProgram)});
  return runAsRootJob("/bin/sh", {std::string(QUIL_SOURCE_DIR) + "/docs/examples/" + script},
                      environment);
}

// Runs the same script twice on one machine: the first run removes both copies and leaves a log,
// the second finds nothing and must still succeed.
TEST(ExampleScripts, TheRootJobRemovesKeepsTheLogWhereItSaysAndIsDoneTheSecondTime) {
  if (::geteuid() != 0) GTEST_SKIP() << "a management tool's job runs as root";
  Machine laid;
  const ToolRun first = runScript(laid.machine, "remove-as-root-job.sh");
  ASSERT_EQ(first.exitStatus, 0) << first.standardOutput << first.standardError;
  EXPECT_THAT(first.standardError, HasSubstr("QuilCleaner: done; the log is at " +
                                              std::string(kJobLog)));
  const json document = documentOf(first, "remove");
  // Compares the whole object, so a log that could not be copied, or any further member, fails
  // here.
  EXPECT_EQ(document["logCopy"], json({{"path", kJobLog}, {"error", nullptr}}));
  EXPECT_THAT(laid.machine.readFile(kJobLog),
              HasSubstr("CleanerHelper: Cleaner AppPath = /Applications/QuilCleanerTool.app"));
  EXPECT_FALSE(laid.machine.exists(laid.editor));

  const ToolRun second = runScript(laid.machine, "remove-as-root-job.sh");
  EXPECT_EQ(second.exitStatus, 0) << second.standardOutput << second.standardError;
  EXPECT_THAT(documentOf(second, "remove")["copies"], IsEmpty());
}

TEST(ExampleScripts, ThePlanCheckStopsAtACopyInATrashAndRemovesWhereTheFolderIsAllowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "a management tool's job runs as root";
  Machine laid;
  // A third copy, outside /Applications, which is what the script has to stop at.
  const std::string trashed = laid.machine.installQuillar(
      {.track = "Trunk", .version = "24.002.20191", .trashedBy = "bob"});
  const ToolRun stopped = runScript(laid.machine, "plan-then-remove.sh");
  // The script's own status: the tool's table above ends at 7, so a caller can tell the two apart.
  EXPECT_EQ(stopped.exitStatus, 10) << stopped.standardOutput << stopped.standardError;
  EXPECT_THAT(stopped.standardError, HasSubstr("lie outside /Applications/:\n" + trashed + "\n"));
  EXPECT_TRUE(laid.machine.exists(laid.editor)) << "nothing removed";
  // The removal never ran, so there is no document; the reason is on standard error alone.
  EXPECT_THAT(stopped.standardOutput, IsEmpty());

  // Every absolute path lies under "/", so the copy in the Trash no longer stops the script.
  const ToolRun removed =
      runScript(laid.machine, "plan-then-remove.sh", {"QUILCLEANER_ALLOWED_FOLDER=/"});
  ASSERT_EQ(removed.exitStatus, 0) << removed.standardOutput << removed.standardError;
  // Three are the editor, the viewer and the copy in bob's Trash.
  EXPECT_THAT(removed.standardError, HasSubstr("Removing 3 copies, "));
  EXPECT_EQ(documentOf(removed, "remove")["stillInstalled"], json::array());
  for (const auto& copy : {laid.editor, laid.viewer, trashed})
    EXPECT_FALSE(laid.machine.exists(copy)) << copy;
}

}  // namespace
}  // namespace quiltest
