// The removal of the components product copies share: browser plug-ins and
// print components with their uninstall-log lines, the Chrome extension
// files of the system and of every entry of /Users with their system-log
// lines, and the production extension handed to each user of the beta one.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "cleaner-helper/primitives/DestroyPath.h"
#include "platform/string_format.h"
#include "products/SharedComponentPaths.h"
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

const std::string kSystemProductionJson(components::kProductionExtensionJson);
const std::string kAliceExtensions =
    "/Users/alice/Library/Application Support/Google/Chrome/External Extensions";
// Written out in full instead of being taken from the shared path table, so a table entry that no
// longer leads to this file makes the tests below fail.
const std::string kAliceProductionJson =
    kAliceExtensions + "/hkgmcpbnaldoefjipmkcnbahgolfjedi.json";
const std::string kAliceBetaJson = kAliceExtensions + "/ncjofgalhpmkbiedkhfanpogcjmledib.json";
const std::string kAliceWebCapturePreferences =
    "/Users/alice/Library/Preferences/com.korvath.quillar_webcapture.plist";

// An item without the placeholder comes back unchanged, so system paths and per-user paths can go
// through the same loop.
std::string forUser(std::string_view item, std::string_view user) {
  return platform::replacingOccurrences(item, components::kUserNamePlaceholder, user);
}

// The entries of /Users on the machines of these tests, in listing order.
const std::vector<std::string> kUsersEntries = {"Shared", "alice", "bob"};

// "Could not remove file at  ..." for each of `items` that is missing, a
// per-user one for each entry of /Users but `present`.
template <std::size_t N>
std::vector<std::string> missingLines(const std::array<components::Item, N>& items,
                                      const std::vector<std::string>& present = {}) {
  // The lines follow the table's order and, within a per-user item, the listing order of /Users.
  // The tests compare whole sequences, so this order matters. An item for the system gives one
  // line, a per-user item one for each entry of /Users.
  std::vector<std::string> lines;
  for (const auto& item : items) {
    // A path below /Users/ marks a per-user item, whose placeholder still has to be filled in.
    // Other paths are logged as they stand.
    if (!item.path.starts_with("/Users/")) {
      lines.push_back("Could not remove file at  " + std::string(item.path));
      continue;
    }
    for (const std::string& user : kUsersEntries)
      if (std::find(present.begin(), present.end(), user) == present.end())
        lines.push_back("Could not remove file at  " + forUser(item.path, user));
  }
  return lines;
}

// Neither the home nor the console names anybody.
void forgetTheUser(TestMachine& machine) {
  ::unsetenv("HOME");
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
    // Reads the whole log each time it is called, so a second call repeats the earlier messages
    // together with the new ones.
    std::istringstream log(systemLog());
    std::vector<std::string> messages;
    for (std::string line; std::getline(log, line);) {
      // Drops the prefix up to and including the first "]: ", three characters long, so "x[1]:
      // Will copy" becomes "Will copy". A line without that mark is kept whole.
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

TEST_F(SharedComponentsTest, PluginsAndPrintComponentsLogEachItemRemovedThenMissing) {
  machine.installQuillar({.track = "KX", .version = "21.0.1"});
  // A neighbour in the same folder that belongs to no shared component. It has to outlast both
  // rounds.
  machine.makeFolder("/Library/Internet Plug-Ins/Other.plugin/Contents");

  // The first round finds the files and removes them, the second finds them gone. The plug-in
  // removal answers true both times, so a missing file does not count as a failure.
  for (int run = 0; run < 2; ++run) {
    EXPECT_TRUE(remover.deleteBrowserPlugins());
    remover.deletePrintComponents();
  }

  EXPECT_TRUE(machine.exists("/Library/Internet Plug-Ins/Other.plugin/Contents"));
  // Built in the order of the calls: for each round first the plug-ins, then the print components.
  // The first round logs "Removed", the second "FileMissing".
  std::string expected;
  for (const char* status : {"Removed", "FileMissing"}) {
    for (const auto& item : components::kBrowserPlugins)
      expected += std::string(status) + " " + std::string(item.path) + ".\n";
    for (const auto& item : components::kPrintComponents)
      expected += std::string(status) + " " + std::string(item.path) + ".\n";
  }
  // Reading the uninstall log closes it first, so this has to come after the last removal that
  // writes to it.
  EXPECT_EQ(uninstallLog(), expected);
}

TEST_F(SharedComponentsTest, TheWorkspaceIsNeverAskedToDestroyAProtectedPath) {
  machine.writeFile("/Library/Automator/Other.action/Contents/Info.plist", "x");
  // Calls the primitive directly, with no remover in between, so the refusal is shown to come from
  // DestroyPath itself.
  const PathRemovalOutcome refused =
      DestroyPath(machine.files(), machine.services().workspace, "/Library/Automator");
  EXPECT_EQ(refused.kind, PathRemovalOutcome::Kind::Protected);
  EXPECT_EQ(refused.description(), "Protected path");
  // The kind alone would not show whether the contents were touched before the refusal, so a file
  // deep inside the folder is checked as well.
  EXPECT_TRUE(machine.exists("/Library/Automator/Other.action/Contents/Info.plist"));
}

// Every person's files go, whoever is at the console; the shared folder,
// which holds none, says so as any missing file does.
TEST_F(SharedComponentsTest, ChromeFilesGoForTheSystemAndEveryUser) {
  machine.installQuillar({.track = "Beta", .version = "23.0.1"});
  // With neither HOME nor a console user to name a person, the files of alice and bob can be found
  // only by going through the entries of /Users.
  forgetTheUser(machine);

  remover.deleteChromeExtensionComponents();
  remover.deleteBetaChromeExtensionComponents();

  for (const char* user : {"alice", "bob"}) {
    // The tables also hold system paths. forUser leaves those unchanged, so this loop checks them
    // too, once for each user.
    for (const auto& item : components::kProductionChromeExtensionFiles)
      EXPECT_FALSE(machine.exists(forUser(item.path, user))) << item.path;
    for (const auto& item : components::kBetaChromeExtensionFiles)
      EXPECT_FALSE(machine.exists(forUser(item.path, user))) << item.path;
  }
  // The installation gave alice, bob and the system their files, so of the full list of missing
  // lines only those for /Users/Shared remain. They keep their place in the list and follow the
  // heading of their own removal.
  std::vector<std::string> expected = {"Will remove Chrome Extension files for Quillar"};
  for (const auto& line : missingLines(components::kProductionChromeExtensionFiles)) {
    if (line.find("/Users/Shared/") != std::string::npos) expected.push_back(line);
  }
  expected.push_back("Will remove Beta Chrome Extension files for Quillar");
  for (const auto& line : missingLines(components::kBetaChromeExtensionFiles)) {
    if (line.find("/Users/Shared/") != std::string::npos) expected.push_back(line);
  }
  EXPECT_THAT(systemLogMessages(), ElementsAreArray(expected));
}

struct MissingChromeFilesCase {
  const char* name;
  bool beta;
  friend void PrintTo(const MissingChromeFilesCase& test, std::ostream* out) { *out << test.name; }
};

// The base is already a testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class MissingChromeFiles : public SharedComponentsTest,
                           public testing::WithParamInterface<MissingChromeFilesCase> {};

// Nothing is installed on this machine, so each item of the chosen table has to be reported, for
// the system and for the three entries of /Users.
TEST_P(MissingChromeFiles, AreEachLoggedInTheSystemLog) {
  std::vector<std::string> expected{GetParam().beta
                                        ? "Will remove Beta Chrome Extension files for Quillar"
                                        : "Will remove Chrome Extension files for Quillar"};
  const auto missing = GetParam().beta ? missingLines(components::kBetaChromeExtensionFiles)
                                       : missingLines(components::kProductionChromeExtensionFiles);
  expected.insert(expected.end(), missing.begin(), missing.end());
  // Production has two system items and two per-user ones, 2 + 2 * 3 = 8 lines. Beta has one of
  // each, 1 + 3 = 4. The count guards the list itself: a table that lost an item would otherwise
  // shorten the expected and the logged lines alike.
  ASSERT_EQ(missing.size(), GetParam().beta ? 1u + 3u : 2u + 2u * 3u);

  if (GetParam().beta)
    remover.deleteBetaChromeExtensionComponents();
  else
    remover.deleteChromeExtensionComponents();

  EXPECT_THAT(systemLogMessages(), ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, MissingChromeFiles,
                         testing::Values(MissingChromeFilesCase{"Production", false},
                                         MissingChromeFilesCase{"Beta", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- copyProdExtensionJson

struct CopyCase {
  const char* name;
  const char* track;
  std::function<void(TestMachine&)> setUp;
  bool productionForAlice;
  // Matchers and not plain strings, because the error line ends in a description whose wording is
  // left open.
  std::vector<Matcher<std::string>> lines;
  // True unless the case says otherwise: the installation lays a production entry for bob, and a
  // copy that passes him over must leave it there.
  bool productionForBob = true;  // whose production entry stays as the copy laid it
  friend void PrintTo(const CopyCase& test, std::ostream* out) { *out << test.name; }
};

class CopyProductionExtension : public SharedComponentsTest,
                                public testing::WithParamInterface<CopyCase> {};

TEST_P(CopyProductionExtension, GoesOnlyToAUserOfTheBetaOne) {
  machine.installQuillar({.track = GetParam().track, .version = "23.0.1"});
  // Runs after the installation, since the cases work by taking away files the installation laid.
  if (GetParam().setUp) GetParam().setUp(machine);

  remover.copyProdExtensionJson();

  // Alice is checked at a path written out in full, bob at the one the shared table gives.
  EXPECT_EQ(machine.exists(kAliceProductionJson), GetParam().productionForAlice);
  EXPECT_EQ(machine.exists(forUser(components::kUserProductionExtensionJson, "bob")),
            GetParam().productionForBob);
  // The list must match as a whole, so an extra line about a person who was passed over fails the
  // case.
  EXPECT_THAT(systemLogMessages(), ElementsAreArray(GetParam().lines));
}

const auto kRemoveAlicesProduction = [](TestMachine& machine) {
  std::filesystem::remove(machine.host(kAliceProductionJson));
};
// Without a beta entry bob is no candidate for the copy, which keeps lines about him out of the
// expected log.
const auto kRemoveBobsBeta = [](TestMachine& machine) {
  std::filesystem::remove(machine.host(forUser(components::kUserBetaExtensionJson, "bob")));
};
const auto kRemoveBothProductions = [](TestMachine& machine) {
  kRemoveAlicesProduction(machine);
  std::filesystem::remove(machine.host(forUser(components::kUserProductionExtensionJson, "bob")));
};
const std::string kWillCopy = "Will copy Production Chrome Extension json";

// The line about skipping stands for the whole run, not for one person: it appears when nobody has
// the beta entry. In ABetaUser bob lacks it but alice has it, and no such line is logged. In
// TheUserHasBoth the copy does not replace alice's existing entry but ends in an error, and her
// file stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyProductionExtension,
    testing::Values(
        // Bob, who had neither, gets none.
        CopyCase{"ABetaUser",
                 "Beta",
                 [](TestMachine& machine) {
                   // Alice keeps her beta entry and loses the production one, so she is the one
                   // person to receive a copy. Bob loses both and must end with neither.
                   kRemoveBothProductions(machine);
                   kRemoveBobsBeta(machine);
                 },
                 true,
                 {kWillCopy},
                 false},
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
                   // Without the source file the operation stops before its usual first line, so
                   // the message about the missing file is the only one.
                   kRemoveAlicesProduction(machine);
                   std::filesystem::remove(machine.host(std::string(kSystemProductionJson)));
                 },
                 false,
                 {"Cannot copy Production Chrome Extension json as it does not exists under " +
                  kSystemProductionJson}},
        CopyCase{"TheUserHasBoth",
                 "Beta",
                 kRemoveBobsBeta,
                 true,
                 {kWillCopy,
                  MatchesRegex("Error in copying chrome extension from " + kSystemProductionJson +
                               " to " + kAliceProductionJson + "\\. Error = \\[.+\\]")}},
        // Whoever is at the console: each person of the beta one gets it.
        CopyCase{"EveryUserOfTheBetaOne",
                 "Beta",
                 [](TestMachine& machine) {
                   // Both people keep their beta entry and nobody is at the console, yet both must
                   // receive the file. Bob's expectation is the default, true.
                   kRemoveBothProductions(machine);
                   forgetTheUser(machine);
                 },
                 true,
                 {kWillCopy}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SharedComponentsTest, ABetaUserKeepsOnlyTheProductionEntry) {
  machine.installQuillar({.track = "Beta", .version = "23.0.1"});
  kRemoveAlicesProduction(machine);

  // The copy has to come first. It goes to people who have the beta entry, and the next call
  // deletes that entry, so in the other order alice would no longer count as a user of the beta
  // one.
  remover.copyProdExtensionJson();
  remover.deleteBetaChromeExtensionComponents();

  // Comparing the contents shows that the file is a true copy and not merely present under the
  // right name.
  EXPECT_EQ(machine.readFile(kAliceProductionJson), machine.readFile(kSystemProductionJson));
  EXPECT_FALSE(machine.exists(kAliceBetaJson));
}

// A console whose user name climbs out of "/Users" leads nowhere: the
// people's files are those of the entries of /Users, and no system file is
// touched.
TEST_F(SharedComponentsTest, AConsoleUserNameOutOfTheUsersFolderNamesNothing) {
  ::setenv("HOME", "/Users/..", 1);
  // HOME now gives a user named "..", and a per-user path for that name, /Users/../Library, would
  // lead to the system's /Library.
  machine.installQuillar({.track = "Beta", .version = "23.0.1"});
  const std::string systemExtensions =
      "/Library/Application Support/Google/Chrome/External Extensions";
  const std::string systemProduction = systemExtensions + "/hkgmcpbnaldoefjipmkcnbahgolfjedi.json";
  const std::string systemBeta = systemExtensions + "/ncjofgalhpmkbiedkhfanpogcjmledib.json";
  const std::string systemPreferences = "/Library/Preferences/com.korvath.quillar_webcapture.plist";
  // With this file in place the user ".." would seem to have the beta extension, so a copy for
  // that name would put the production file into the system folder. Its absence after the copy is
  // what the next check looks for.
  machine.writeFile(systemBeta, "the system's");

  remover.copyProdExtensionJson();
  EXPECT_FALSE(machine.exists(systemProduction));

  // Written only after the check above, which needs the file to be absent. It now stands where a
  // removal for the user ".." would strike.
  machine.writeFile(systemProduction, "the system's");
  machine.writeFile(systemPreferences, "the system's");
  remover.deleteChromeExtensionComponents();
  remover.deleteBetaChromeExtensionComponents();

  for (const std::string& path : {systemProduction, systemBeta, systemPreferences})
    EXPECT_EQ(machine.readFile(path), "the system's") << path;
  // Files left untouched could still hide a failed attempt, so the log is searched for a path
  // built from that name.
  for (const std::string& message : systemLogMessages())
    EXPECT_EQ(message.find("/Users/../"), std::string::npos) << message;
}

// ---- Links a user planted in their Chrome and preference folders

class PlantedChromeLinksTest : public SharedComponentsTest {
 protected:
  void SetUp() override {
    skipUnlessRoot();
    // GTEST_SKIP inside skipUnlessRoot returns only from that helper. Without this check the
    // set-up would carry on after the skip.
    if (IsSkipped()) return;
    machine.installQuillar({.track = "Beta", .version = "23.0.1"});
    // These carry the same names as the files in alice's folder, so an operation that followed her
    // link would find exactly what it looks for.
    machine.writeFile(kRootsExtensions + "/hkgmcpbnaldoefjipmkcnbahgolfjedi.json", "root's");
    machine.writeFile(kRootsExtensions + "/ncjofgalhpmkbiedkhfanpogcjmledib.json", "root's");
  }

  const std::string kRootsExtensions =
      "/Library/Application Support/Google/Chrome/External Extensions";
};

TEST_F(PlantedChromeLinksTest, RemovalsNeverLandBehindThem) {
  // The real folder has to go first, as the link takes its place.
  std::filesystem::remove_all(
      machine.host("/Users/alice/Library/Application Support/Google/Chrome"));
  plantLink("/Users/alice/Library/Application Support/Google/Chrome",
            "/Library/Application Support/Google/Chrome", "alice");
  machine.writeFile("/Library/Preferences/com.korvath.keep.plist", "root's");
  // The second kind of link: here the item to be removed is itself the link, while above it is a
  // folder on the way to the item.
  std::filesystem::remove(machine.host(kAliceWebCapturePreferences));
  plantLink(kAliceWebCapturePreferences, "/Library/Preferences/com.korvath.keep.plist", "alice");

  remover.deleteChromeExtensionComponents();
  remover.deleteBetaChromeExtensionComponents();

  // Root's files are compared by content, so a file that was removed and written anew would show
  // as well.
  EXPECT_EQ(machine.readFile(kRootsExtensions + "/hkgmcpbnaldoefjipmkcnbahgolfjedi.json"),
            "root's");
  EXPECT_EQ(machine.readFile(kRootsExtensions + "/ncjofgalhpmkbiedkhfanpogcjmledib.json"),
            "root's");
  EXPECT_EQ(machine.readFile("/Library/Preferences/com.korvath.keep.plist"), "root's");
  EXPECT_FALSE(machine.exists(kAliceWebCapturePreferences)) << "the link goes, as a link";
  const auto sharedFolders = [](std::string_view item) {
    return "Could not remove file at  " + forUser(item, "Shared");
  };
  // Alice's two extension files count as missing, because the way to them leads through her link.
  // Her preferences have no line, since the link stood there and was removed. Item 3 of the
  // production table is the per-user preferences file, the other line about the shared folder.
  // Shared comes before alice, as in the listing.
  EXPECT_THAT(systemLogMessages(),
              ElementsAre("Will remove Chrome Extension files for Quillar",
                          sharedFolders(components::kUserProductionExtensionJson),
                          "Could not remove file at  " + kAliceProductionJson,
                          sharedFolders(components::kProductionChromeExtensionFiles[3].path),
                          "Will remove Beta Chrome Extension files for Quillar",
                          sharedFolders(components::kUserBetaExtensionJson),
                          "Could not remove file at  " + kAliceBetaJson));
  // One person's links must not stop the removal for the next: bob comes after alice in the
  // listing.
  for (const auto& item : components::kProductionChromeExtensionFiles)
    EXPECT_FALSE(machine.exists(forUser(item.path, "bob"))) << "bob's go as ever";
}

TEST_F(PlantedChromeLinksTest, TheCopyNeverLandsBehindThem) {
  // Here the link replaces the extensions folder itself, so a copy made through it would land
  // directly among root's files.
  std::filesystem::remove_all(machine.host(kAliceExtensions));
  plantLink(kAliceExtensions, kRootsExtensions, "alice");
  // Root's production file is taken away so that a copy through the link would show as a new file.
  // It is not the source of the copy, which lies at kSystemProductionJson. Root's beta file stays,
  // so alice's beta entry can still be seen through her link and the copy is tried for her.
  std::filesystem::remove(
      machine.host(kRootsExtensions + "/hkgmcpbnaldoefjipmkcnbahgolfjedi.json"));
  // Leaves alice as the only candidate, so the log holds one error and nothing about bob.
  std::filesystem::remove(machine.host(forUser(components::kUserBetaExtensionJson, "bob")));

  remover.copyProdExtensionJson();

  EXPECT_FALSE(machine.exists(kRootsExtensions + "/hkgmcpbnaldoefjipmkcnbahgolfjedi.json"));
  // The attempt has to end as an error in the log. A quiet skip would leave the first line alone
  // and fail here.
  EXPECT_THAT(systemLogMessages(),
              ElementsAre(kWillCopy, MatchesRegex("Error in copying chrome extension from .* to " +
                                                  kAliceProductionJson + "\\. Error = \\[.+\\]")));
}

}  // namespace
