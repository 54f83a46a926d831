// The removal of the components product copies share: browser plug-ins and
// print components with their uninstall-log lines, the Chrome extension
// files of the console user and the system with their system-log lines,
// and the production extension handed to a user of the beta one.
#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "cleaner-helper/DestroyPath.h"
#include "cleaner-helper/protocol/SharedComponentPaths.h"
#include "platform/string_format.h"
#include "tests/helper/remover_fixture.h"

namespace {

namespace components = shared_components;
using quiltest::RemoverTest;
using quiltest::TestMachine;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::Matcher;
using testing::MatchesRegex;

// Held as a std::string so that the expected log lines can be joined with "+".
const std::string kSystemProductionJson(components::kProductionExtensionJson);
const std::string kAliceExtensions =
    "/Users/alice/Library/Application Support/Google/Chrome/External Extensions";
// Built from the constant above it, which must stay first: within one file, globals are
// initialised from top to bottom.
const std::string kAliceProductionJson =
    kAliceExtensions + "/hkgmcpbnaldoefjipmkcnbahgolfjedi.json";
const std::string kAliceBetaJson = kAliceExtensions + "/ncjofgalhpmkbiedkhfanpogcjmledib.json";
const std::string kAliceWebCapturePreferences =
    "/Users/alice/Library/Preferences/com.korvath.quillar_webcapture.plist";

// Puts a user name where the table's path has its placeholder. A system path has none and comes
// back as it is, so callers can pass entries of both kinds.
std::string forUser(std::string_view item, std::string_view user) {
  return platform::replacingOccurrences(item, components::kCurrentUserNamePlaceholder, user);
}

// Neither the home nor the console names anybody.
void forgetTheUser(TestMachine& machine) {
  ::unsetenv("HOME");
  // Both sources have to go, as the name can come from the home folder or from the console. The
  // fixture's constructor sets HOME, so this must run after it.
  machine.clearConsoleUser();
}

class SharedComponentsTest : public RemoverTest {
 protected:
  // As the helper runs: its home is root's, so the console names the user.
  // The name is kept for the process, as ctest runs each case in its own.
  SharedComponentsTest() { ::setenv("HOME", "/var/root", 1); }

  // What the operations under test write to the system log, without the
  // lines of the console-user lookup.
  std::vector<std::string> systemLogMessages() const {
    // A line's text starts after the first "]: ", which ends the prefix; a line without one is
    // kept whole. Cutting at the first match leaves a later "]: " in the message alone. The lookup
    // lines are dropped because they would make the exact comparisons depend on how often the user
    // name is asked for.
    std::istringstream log(systemLog());
    std::vector<std::string> messages;
    for (std::string line; std::getline(log, line);) {
      const auto end = line.find("]: ");
      std::string message = end == std::string::npos ? line : line.substr(end + 3);
      if (message.starts_with("Trying to get User name") || message.starts_with("Got User name") ||
          message.starts_with("plist path is already instantiated"))
        continue;
      messages.push_back(std::move(message));
    }
    return messages;
  }
};

// Two identical runs give both outcomes: the first finds the installed items, the second finds
// them gone.
TEST_F(SharedComponentsTest, PluginsAndPrintComponentsLogEachItemRemovedThenMissing) {
  machine.installQuillar({.track = "KX", .version = "21.0.1"});
  // A plug-in of another product in the same folder, which has to outlive both runs.
  machine.makeFolder("/Library/Internet Plug-Ins/Other.plugin/Contents");

  for (int run = 0; run < 2; ++run) {
    // The answer is true in the second run as well, so missing plug-ins do not count as a failure.
    EXPECT_TRUE(remover.deleteBrowserPlugins());
    remover.deletePrintComponents();
  }

  EXPECT_TRUE(machine.exists("/Library/Internet Plug-Ins/Other.plugin/Contents"));
  std::string expected;
  // The outer loop stands for the two runs. Within a run the plug-ins come before the print
  // components, in table order, just as the calls above are made.
  for (const char* status : {"Removed", "FileMissing"}) {
    for (const auto& item : components::kBrowserPlugins)
      expected += std::string(status) + " " + std::string(item.path) + ".\n";
    for (const auto& item : components::kPrintComponents)
      expected += std::string(status) + " " + std::string(item.path) + ".\n";
  }
  EXPECT_EQ(uninstallLog(), expected);
}

// DestroyPath() is called directly, since the remover's own lists do not name this folder. The
// file of another product inside shows that a refusal leaves the contents alone too.
TEST_F(SharedComponentsTest, TheWorkspaceIsNeverAskedToDestroyAProtectedPath) {
  machine.writeFile("/Library/Automator/Other.action/Contents/Info.plist", "x");
  const PathRemovalOutcome refused =
      DestroyPath(machine.files(), machine.services().workspace, "/Library/Automator");
  EXPECT_EQ(refused.kind, PathRemovalOutcome::Kind::Protected);
  EXPECT_EQ(refused.description(), "Protected path");
  EXPECT_TRUE(machine.exists("/Library/Automator/Other.action/Contents/Info.plist"));
}

TEST_F(SharedComponentsTest, ChromeFilesGoForTheSystemAndTheConsoleUserOnly) {
  machine.installQuillar({.track = "Beta", .version = "23.0.1"});

  remover.deleteChromeExtensionComponents();
  remover.deleteBetaChromeExtensionComponents();

  // System entries have no placeholder, so forUser() returns them unchanged and one check covers
  // both kinds. Only entries below /Users have a counterpart for bob, and his must stay.
  for (const auto& item : components::kProductionChromeExtensionFiles) {
    EXPECT_FALSE(machine.exists(forUser(item.path, "alice"))) << item.path;
    if (item.path.starts_with("/Users/"))
      EXPECT_TRUE(machine.exists(forUser(item.path, "bob"))) << item.path;
  }
  for (const auto& item : components::kBetaChromeExtensionFiles)
    EXPECT_FALSE(machine.exists(forUser(item.path, "alice"))) << item.path;
  // Files that were removed get no line of their own; a heading with nothing after it means that
  // all went well.
  EXPECT_THAT(systemLogMessages(),
              ElementsAre("Will remove Chrome Extension files for Quillar",
                          "Will remove Beta Chrome Extension files for Quillar"));
}

// The last number counts the "Could not remove" lines, without the heading.
struct MissingChromeFilesCase {
  const char* name;
  bool beta;
  bool consoleUser;
  std::size_t lines;
  friend void PrintTo(const MissingChromeFilesCase& test, std::ostream* out) { *out << test.name; }
};

// No product is installed in these cases, so the files of the table are all missing.
class MissingChromeFiles : public SharedComponentsTest,
                           public testing::WithParamInterface<MissingChromeFilesCase> {};

TEST_P(MissingChromeFiles, AreEachLoggedInTheSystemLog) {
  if (!GetParam().consoleUser) forgetTheUser(machine);
  const std::vector<std::string> expected = [&] {
    std::vector<std::string> lines{GetParam().beta
                                       ? "Will remove Beta Chrome Extension files for Quillar"
                                       : "Will remove Chrome Extension files for Quillar"};
    // With no user known, entries below /Users are passed over in silence, not logged as missing.
    // The lambda is generic because the two tables differ in length.
    const auto add = [&](const auto& items) {
      for (const auto& item : items)
        if (GetParam().consoleUser || !item.path.starts_with("/Users/"))
          lines.push_back("Could not remove file at  " + forUser(item.path, "alice"));
    };
    if (GetParam().beta)
      add(components::kBetaChromeExtensionFiles);
    else
      add(components::kProductionChromeExtensionFiles);
    return lines;
  }();
  // The expected lines come from the same tables the remover uses, so an entry lost there would go
  // unnoticed without this fixed count. For "Production" it is 4 + 1 = 5.
  ASSERT_EQ(expected.size(), GetParam().lines + 1);

  if (GetParam().beta)
    remover.deleteBetaChromeExtensionComponents();
  else
    remover.deleteChromeExtensionComponents();

  EXPECT_THAT(systemLogMessages(), ElementsAreArray(expected));
}

// Half of each table belongs to the user: production has two user files and two system files, beta
// one of each. That is why the counts fall from 4 to 2 and from 2 to 1 without a user.
INSTANTIATE_TEST_SUITE_P(Cases, MissingChromeFiles,
                         testing::Values(MissingChromeFilesCase{"Production", false, true, 4},
                                         MissingChromeFilesCase{"ProductionNoUser", false, false,
                                                                2},
                                         MissingChromeFilesCase{"Beta", true, true, 2},
                                         MissingChromeFilesCase{"BetaNoUser", true, false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- copyProdExtensionJson

struct CopyCase {
  // The lines are matchers rather than strings, because the description of a failed copy is not
  // fixed word for word.
  const char* name;
  const char* track;
  std::function<void(TestMachine&)> setUp;
  bool productionForAlice;
  std::vector<Matcher<std::string>> lines;
  friend void PrintTo(const CopyCase& test, std::ostream* out) { *out << test.name; }
};

class CopyProductionExtension : public SharedComponentsTest,
                                public testing::WithParamInterface<CopyCase> {};

// The track decides whether alice has the beta extension: a "Beta" installation gives it to her, a
// "KX" one does not.
TEST_P(CopyProductionExtension, GoesOnlyToAUserOfTheBetaOne) {
  machine.installQuillar({.track = GetParam().track, .version = "23.0.1"});
  if (GetParam().setUp) GetParam().setUp(machine);

  remover.copyProdExtensionJson();

  // This tells whether the file is there at the end, not who put it there: in "TheUserHasBoth" it
  // was there before the call.
  EXPECT_EQ(machine.exists(kAliceProductionJson), GetParam().productionForAlice);
  EXPECT_THAT(systemLogMessages(), ElementsAreArray(GetParam().lines));
}

// The installation already gives alice the production file. It has to go first, or a copy could
// not be told from what was there.
const auto kRemoveAlicesProduction = [](TestMachine& machine) {
  std::filesystem::remove(machine.host(kAliceProductionJson));
};
const std::string kWillCopy = "Will copy Production Chrome Extension json";

// The checks run in a fixed order that the lines reveal: first the source file, then the heading,
// then the user, then the user's beta file, and last the copy. An existing production file is not
// overwritten; the copy fails with an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyProductionExtension,
    testing::Values(
        CopyCase{"ABetaUser", "Beta", kRemoveAlicesProduction, true, {kWillCopy}},
        CopyCase{"AUserWithoutTheBeta",
                 "KX",
                 kRemoveAlicesProduction,
                 false,
                 {kWillCopy,
                  "Will skip copying prod chrome extension as beta chrome extension didn't existed "
                  "previously in user's chrome extensions location"}},
        CopyCase{"NoProductCopyOfTheFile",
                 "Beta",
                 [](TestMachine& machine) {
                   // Without the source, the "Cannot copy" line replaces the heading instead of
                   // following it.
                   kRemoveAlicesProduction(machine);
                   std::filesystem::remove(machine.host(std::string(kSystemProductionJson)));
                 },
                 false,
                 {"Cannot copy Production Chrome Extension json as it does not exists under " +
                  kSystemProductionJson}},
        CopyCase{"TheUserHasBoth",
                 "Beta",
                 {},
                 true,
                 {kWillCopy,
                  MatchesRegex("Error in copying chrome extension from " + kSystemProductionJson +
                               " to " + kAliceProductionJson + "\\. Error = \\[.+\\]")}},
        CopyCase{"NoConsoleUser",
                 "Beta",
                 [](TestMachine& machine) {
                   // The heading is written before the user is looked up, so it appears even
                   // though nothing can be copied; the lack of a user adds no line.
                   kRemoveAlicesProduction(machine);
                   forgetTheUser(machine);
                 },
                 false,
                 {kWillCopy}}),
    [](const auto& info) { return std::string(info.param.name); });

// The copy has to come before the beta removal. It takes place only while the user still has the
// beta file, so in the opposite order alice would end up with neither.
TEST_F(SharedComponentsTest, ABetaUserKeepsOnlyTheProductionEntry) {
  machine.installQuillar({.track = "Beta", .version = "23.0.1"});
  kRemoveAlicesProduction(machine);

  remover.copyProdExtensionJson();
  remover.deleteBetaChromeExtensionComponents();

  EXPECT_EQ(machine.readFile(kAliceProductionJson), machine.readFile(kSystemProductionJson));
  EXPECT_FALSE(machine.exists(kAliceBetaJson));
}

// A user name that climbs out of "/Users" reaches no system file.
TEST_F(SharedComponentsTest, AUserNameOutOfTheUsersFolderIsRefused) {
  ::setenv("HOME", "/Users/..", 1);
  // With this home the user name is "..", so "/Users/../Library/..." leads to the system's
  // "/Library/...". The system files below are therefore where a careless copy or removal would
  // land.
  machine.installQuillar({.track = "Beta", .version = "23.0.1"});
  const std::string systemExtensions =
      "/Library/Application Support/Google/Chrome/External Extensions";
  const std::string systemProduction = systemExtensions + "/hkgmcpbnaldoefjipmkcnbahgolfjedi.json";
  const std::string systemBeta = systemExtensions + "/ncjofgalhpmkbiedkhfanpogcjmledib.json";
  const std::string systemPreferences = "/Library/Preferences/com.korvath.quillar_webcapture.plist";
  // The copy looks for the user's beta file, which through the climbing path is this one. Without
  // it the copy would be skipped before its target was ever judged.
  machine.writeFile(systemBeta, "the system's");

  remover.copyProdExtensionJson();
  // Checked before the next line creates the file, while its absence still proves that nothing was
  // copied.
  EXPECT_FALSE(machine.exists(systemProduction));

  // These go in only now, so that the refused copy could not have failed simply because its target
  // existed.
  machine.writeFile(systemProduction, "the system's");
  machine.writeFile(systemPreferences, "the system's");
  remover.deleteChromeExtensionComponents();
  remover.deleteBetaChromeExtensionComponents();

  for (const std::string& path : {systemProduction, systemBeta, systemPreferences})
    EXPECT_EQ(machine.readFile(path), "the system's") << path;
  // The path as the log shows it, with ".." still in place: it is refused as spelled, not resolved
  // first.
  const std::string climbing = forUser(components::kUserProductionExtensionJson, "..");
  // Only the entries with a user name are refused. Two of the production entries and one of the
  // beta entries have one; the system's own are removed without a line. Index 3 picks the second
  // of the production ones, so this depends on the order of the table.
  EXPECT_THAT(
      systemLogMessages(),
      ElementsAre(
          kWillCopy,
          "Error in copying chrome extension from " + kSystemProductionJson + " to " + climbing +
              ". Error = [Protected path]",
          "Will remove Chrome Extension files for Quillar", "Could not remove file at  " + climbing,
          "Could not remove file at  " +
              forUser(components::kProductionChromeExtensionFiles[3].path, ".."),
          "Will remove Beta Chrome Extension files for Quillar",
          "Could not remove file at  " + forUser(components::kUserBetaExtensionJson, "..")));
}

// ---- Links a user planted in their Chrome and preference folders

class PlantedChromeLinksTest : public SharedComponentsTest {
 protected:
  // GTEST_SKIP() returns only from the helper that calls it, so SetUp() has to ask whether the
  // test was skipped and leave by itself.
  void SetUp() override {
    skipUnlessRoot();
    if (IsSkipped()) return;
    machine.installQuillar({.track = "Beta", .version = "23.0.1"});
    // These carry the same names as alice's files, so an operation that followed her link to this
    // folder would hit them.
    machine.writeFile(kRootsExtensions + "/hkgmcpbnaldoefjipmkcnbahgolfjedi.json", "root's");
    machine.writeFile(kRootsExtensions + "/ncjofgalhpmkbiedkhfanpogcjmledib.json", "root's");
  }

  const std::string kRootsExtensions =
      "/Library/Application Support/Google/Chrome/External Extensions";
};

TEST_F(PlantedChromeLinksTest, RemovalsNeverLandBehindThem) {
  // The real folder has to make way before a link can take its place.
  std::filesystem::remove_all(
      machine.host("/Users/alice/Library/Application Support/Google/Chrome"));
  // Here the link is a folder on the way to the file, whereas the preferences link below is the
  // last part of the path. The two are treated differently.
  plantLink("/Users/alice/Library/Application Support/Google/Chrome",
            "/Library/Application Support/Google/Chrome", "alice");
  machine.writeFile("/Library/Preferences/com.korvath.keep.plist", "root's");
  std::filesystem::remove(machine.host(kAliceWebCapturePreferences));
  plantLink(kAliceWebCapturePreferences, "/Library/Preferences/com.korvath.keep.plist", "alice");

  remover.deleteChromeExtensionComponents();
  remover.deleteBetaChromeExtensionComponents();

  EXPECT_EQ(machine.readFile(kRootsExtensions + "/hkgmcpbnaldoefjipmkcnbahgolfjedi.json"),
            "root's");
  EXPECT_EQ(machine.readFile(kRootsExtensions + "/ncjofgalhpmkbiedkhfanpogcjmledib.json"),
            "root's");
  EXPECT_EQ(machine.readFile("/Library/Preferences/com.korvath.keep.plist"), "root's");
  // When the link is the item itself, removing it takes away the link and leaves its target.
  EXPECT_FALSE(machine.exists(kAliceWebCapturePreferences)) << "the link goes, as a link";
  // The two files behind the linked folder are refused and logged. The preferences entry has no
  // line, as removing the link counts as success.
  EXPECT_THAT(systemLogMessages(),
              ElementsAre("Will remove Chrome Extension files for Quillar",
                          "Could not remove file at  " + kAliceProductionJson,
                          "Will remove Beta Chrome Extension files for Quillar",
                          "Could not remove file at  " + kAliceBetaJson));
}

TEST_F(PlantedChromeLinksTest, TheCopyNeverLandsBehindThem) {
  std::filesystem::remove_all(machine.host(kAliceExtensions));
  // The link leads to a folder that holds a beta file, so the copy gets past that check and fails
  // at its target, not before.
  plantLink(kAliceExtensions, kRootsExtensions, "alice");
  // With this file gone, a copy that went through the link would show up as a new file.
  std::filesystem::remove(
      machine.host(kRootsExtensions + "/hkgmcpbnaldoefjipmkcnbahgolfjedi.json"));

  remover.copyProdExtensionJson();

  EXPECT_FALSE(machine.exists(kRootsExtensions + "/hkgmcpbnaldoefjipmkcnbahgolfjedi.json"));
  EXPECT_THAT(systemLogMessages(),
              ElementsAre(kWillCopy, MatchesRegex("Error in copying chrome extension from .* to " +
                                                  kAliceProductionJson + "\\. Error = \\[.+\\]")));
}

}  // namespace
