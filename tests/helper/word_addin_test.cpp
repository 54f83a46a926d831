// The Word add-in and its script: the Office lookup, Word 2011's removal,
// the install for Office 2016 and later, and what root leaves alone in the
// console user's folders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "cleaner-helper/office/QuilInstallPageSmithWordAddIn.h"
#include "platform/file_url.h"
#include "platform/files.h"
#include "tests/helper/office_fixture.h"

namespace {

using quiltest::kAliceScripts;
using quiltest::kAliceUserContent;
using quiltest::kStartup;
using quiltest::OfficeTest;
using quiltest::payload;
using simulator::OfficeApplication;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

// The machine-wide copy. Its folder belongs to the machine, so installs and removals here don't
// depend on a console user, unlike the two paths below that lie in alice's folders.
const std::string kAddIn = std::string(kStartup) + "/Word/linkCreation.dotm";
const std::string kGroupContainerAddIn =
    std::string(kAliceUserContent) + "/Startup.localized/Word/linkCreation.dotm";
const std::string kScriptFolder = std::string(kAliceScripts) + "/com.microsoft.Word";
const std::string kScript = kScriptFolder + "/QuillarUtils.scpt";
// Word 2011's add-in sits beside the application, not inside it: from "/Applications/Microsoft
// Office 2011/Microsoft Word.app" the code appends "/../Office/Startup/Word/linkCreation.dotm",
// and ".." cancels the application's own name, which leaves this path.
const std::string kWord2011AddIn =
    "/Applications/Microsoft Office 2011/Office/Startup/Word/linkCreation.dotm";

// The lookups answer with file URLs instead of paths, so expected paths go through the same
// conversion before they are compared.
std::string url(const std::string& path) { return platform::fileUrlForPath(path, true); }

// Inheriting the constructors lets derived fixtures choose the machine: one passes false for no
// console user, another passes true with a macOS version. Tests that use this class directly get
// the defaults, which are a console user, alice, and a macOS before 15.0.
class WordAddIn : public OfficeTest {
 protected:
  using OfficeTest::OfficeTest;
  // Each call builds a new object over the same machine services, so whatever one call leaves for
  // the next is in the simulated machine and its log, not in the object.
  QuilInstallPageSmithWordAddIn word() { return QuilInstallPageSmithWordAddIn(machine.services()); }
};

TEST_F(WordAddIn, FindsEveryWordThroughATemporaryDocument) {
  const std::string word2011 = installOffice(OfficeApplication::Word, "14.7.7");
  // PowerPoint is there to be passed over: a lookup that returned every Office application would
  // fail the exact match below.
  installOffice(OfficeApplication::PowerPoint, "16.80.1");
  const std::string word16 = installOffice(OfficeApplication::Word, "16.80.1", "/Users/alice/Apps");

  // ElementsAre fixes the order as well as the contents: the copies come back in the order they
  // were installed, and a copy under a user's folder counts like one in /Applications.
  EXPECT_THAT(word().findWordAppPaths(), ElementsAre(url(word2011), url(word16)));

  const std::string document = machine.files().temporaryDirectory() + "TempFileForWordAddIn.docx";
  // The whole log is compared, so the lookup may write these two lines and no others. The document
  // has to be gone afterwards, since each lookup uses the same fixed name.
  EXPECT_THAT(logged(), ElementsAre("url for temp-doc_file: " + document,
                                    "Remove item at path {" + document + "} returned 1"));
  EXPECT_FALSE(machine.exists(document));
}

TEST_F(WordAddIn, ReusesADocumentLeftInTheTemporaryFolder) {
  installOffice(OfficeApplication::Word, "16.80.1");
  const std::string document = machine.files().temporaryDirectory() + "TempFileForWordAddIn.docx";
  // A file already under the temporary name must not stop the lookup, and it is removed at the end
  // although this lookup didn't create it.
  machine.writeFile(document, "left behind");
  EXPECT_THAT(word().findWordAppPaths(), ElementsAre(url("/Applications/Microsoft Word.app")));
  EXPECT_FALSE(machine.exists(document));
}

struct Word2011Case {
  const char* name;
  std::vector<const char*> places;  // in registration order
  // The folder holding the expected copy; the test appends "/Microsoft Word.app" before comparing.
  const char* chosen;
  // GoogleTest finds this overload through the argument's type and prints the case's name in
  // failures, where it would otherwise dump the struct's bytes.
  friend void PrintTo(const Word2011Case& test, std::ostream* out) { *out << test.name; }
};

class Word2011Choice : public WordAddIn, public testing::WithParamInterface<Word2011Case> {};

TEST_P(Word2011Choice, PrefersTheApplicationsFolderElseTakesTheLastFound) {
  // A later Word directly in /Applications, registered first. It must never be chosen, so the
  // version is checked before the preference for that folder applies.
  installOffice(OfficeApplication::Word, "16.80.1");
  // The order of these installs is the input under test, because the fallback takes the last copy
  // found.
  for (const char* place : GetParam().places)
    installOffice(OfficeApplication::Word, "14.7.7", place);
  EXPECT_EQ(word().findWord2011AppPath(),
            url(std::string(GetParam().chosen) + "/Microsoft Word.app"));
}

// The first two rows hold the same folders in opposite orders and expect the same answer, so the
// preference for /Applications beats the order. In BothElsewhere neither copy is under
// /Applications, so the later one, "/Users/bob/Office B", wins.
INSTANTIATE_TEST_SUITE_P(
    Orders, Word2011Choice,
    testing::Values(
        Word2011Case{"ApplicationsLast",
                     {"/Users/alice/Office 2011", "/Applications/Microsoft Office 2011"},
                     "/Applications/Microsoft Office 2011"},
        Word2011Case{"ApplicationsFirst",
                     {"/Applications/Microsoft Office 2011", "/Users/alice/Office 2011"},
                     "/Applications/Microsoft Office 2011"},
        Word2011Case{"BothElsewhere",
                     {"/Users/alice/Office A", "/Users/bob/Office B"},
                     "/Users/bob/Office B"},
        // A folder whose name merely begins the same is elsewhere.
        Word2011Case{"LookAlikeFolder",
                     {"/ApplicationsOld/Office 2011", "/Users/alice/Office 2011"},
                     "/Users/alice/Office 2011"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WordAddIn, NoWord2011AmongLaterOnes) {
  // Version 15.11 falls between the two questions: too new to be Word 2011 and too old to be
  // 64-bit, so both lookups must turn it down.
  installOffice(OfficeApplication::Word, "15.11");
  EXPECT_EQ(word().findWord2011AppPath(), std::nullopt);
  EXPECT_FALSE(word().is64BitMSWordInstalled()) << "15.11 is a 32-bit Word";
  // The 32-bit copy stays installed, so the answer flips because of one suitable copy, not because
  // the unsuitable one went away.
  installOffice(OfficeApplication::Word, "16.80.1", "/Users/alice/Apps");
  EXPECT_TRUE(word().is64BitMSWordInstalled()) << "any copy counts";
}

// The add-in beside Word 2011 is removed without a look first: a missing
// one is a failed removal, and its line says why.
TEST_F(WordAddIn, Office2011LosesTheAddInBesideWordOrSaysWhyNot) {
  installOffice(OfficeApplication::Word, "14.7.7");
  const std::string word2011 = "/Applications/Microsoft Office 2011/Microsoft Word.app";
  // Both cases run on one machine. The Missing case relies on the file being absent, which holds
  // because the Present case before it has just had the add-in removed.
  const struct Case {
    const char* name;
    bool present;
    testing::Matcher<std::string> outcome;
  } cases[] = {
      {"Present", true,
       testing::Eq("Word Add-in successfully removed from path " + kWord2011AddIn)},
      {"Missing", false,
       testing::Eq("error in removing word add-in from path " + kWord2011AddIn +
                   ", err = \u201clinkCreation.dotm\u201d couldn\u2019t be removed because it "
                   "doesn\u2019t exist.")},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    if (test.present) machine.writeFile(kWord2011AddIn, "2011 add-in");
    // Drops the lines of the setup and of the previous case. Without this, the Missing case would
    // still see the success line of the Present case and fail the negative check at the end of the
    // loop.
    clearLog();

    word().deletePageSmithWordAddInForOffice2011(kWord2011AddInSuffix);

    EXPECT_FALSE(machine.exists(kWord2011AddIn));
    // The explicit matcher type gives every element of the list the one type that test.outcome
    // already has. The superset match ignores order and allows further lines, such as those of the
    // lookup.
    EXPECT_THAT(loggedAboutAddIns(),
                testing::IsSupersetOf({
                    testing::Matcher<std::string>("Word Application path is " + word2011),
                    testing::Matcher<std::string>("Word Add-in path is " + word2011 +
                                                  "/../Office/Startup/Word/linkCreation.dotm"),
                    testing::Matcher<std::string>("Word Add-in Install path is " + kWord2011AddIn),
                    test.outcome,
                }));
    // The superset match above would also pass if both outcomes were logged, so the opposite
    // outcome is ruled out separately.
    EXPECT_THAT(loggedAboutAddIns(), Not(Contains(StartsWith(test.present ? "error in removing"
                                                                          : "Word Add-in "
                                                                            "successfully"))));
  }
}

TEST_F(WordAddIn, Office2011RemovalWithoutWord2011StopsAtOnce) {
  installOffice(OfficeApplication::Word, "16.80.1");
  clearLog();
  word().deletePageSmithWordAddInForOffice2011(kWord2011AddInSuffix);
  EXPECT_THAT(loggedAboutAddIns(),
              Contains("Unable to determine Word Application path, not uninstalling"));
  // The prefix covers the path lines as well as the success line, so this shows that the removal
  // stopped before it worked out any add-in path.
  EXPECT_THAT(loggedAboutAddIns(), Not(Contains(StartsWith("Word Add-in"))));
}

TEST_F(WordAddIn, InstallsTheAddInAndHandsTheScriptToTheConsoleUser) {
  installOffice2016();
  // Only the add-in's path is passed in, yet the script must arrive too, as the checks below show.
  ASSERT_EQ(word().installWordAddIn(payload("linkCreation.dotm")), 0);

  EXPECT_EQ(machine.readFile(kAddIn), "linkCreation.dotm of track KX\n");
  EXPECT_EQ(machine.readFile(kScript), "QuillarUtils.scpt of track KX\n");
  // Giving a file to another user needs root, so the owners are checked only then; contents and
  // mode are checked in either case.
  if (isRoot()) {
    EXPECT_EQ(machine.ownerName(kScript), "alice");
    EXPECT_EQ(machine.ownerName(kAddIn), "root");
  }
  EXPECT_EQ(machine.fileMode(kScript), 0755u);
  EXPECT_THAT(
      loggedAboutAddIns(),
      testing::IsSupersetOf({"Word Add-in Install path is " + kAddIn,
                             "Word Add-in successfully copied to path " + kAddIn,
                             "Word Add-in script file install path is " + kScript,
                             "Word Add-in script file successfully copied to path " + kScript}));
}

TEST_F(WordAddIn, MakesTheStartupAndScriptFoldersWhenMissing) {
  if (!isRoot()) GTEST_SKIP() << "owners need root";
  installOffice2016();
  removeFromMachine((std::string(kStartup) + "/Word"));
  // Takes away the parent of the script folder too, so the install has two levels to create in
  // alice's Library.
  removeFromMachine((kAliceScripts));

  ASSERT_EQ(word().installWordAddIn(payload("linkCreation.dotm")), 0);

  EXPECT_EQ(machine.ownerName(std::string(kStartup) + "/Word"), "root");
  EXPECT_EQ(machine.fileMode(std::string(kStartup) + "/Word"), 0755u);
  // Both new levels must be alice's, not just the innermost. Mode 0755 lets only the owner write,
  // so a parent left to root would shut her out of her own scripts folder.
  for (const std::string& made : {std::string(kAliceScripts), kScriptFolder}) {
    EXPECT_EQ(machine.ownerName(made), "alice") << made;
    EXPECT_EQ(machine.fileMode(made), 0755u) << made;
  }
}

TEST_F(WordAddIn, AReplacedAddInLeavesNoBackup) {
  installOffice2016();
  machine.writeFile(kAddIn, "earlier add-in");
  machine.writeFile(kScript, "earlier script", "alice");

  ASSERT_EQ(word().installWordAddInForOffice2016(payload("linkCreation.dotm")), 0);

  EXPECT_EQ(machine.readFile(kAddIn), "linkCreation.dotm of track KX\n");
  EXPECT_EQ(machine.readFile(kScript), "QuillarUtils.scpt of track KX\n");
  // An earlier file is kept under its name plus ".tmp" while the new one is copied; once the copy
  // has succeeded, neither backup may remain.
  EXPECT_FALSE(machine.exists(kAddIn + ".tmp"));
  EXPECT_FALSE(machine.exists(kScript + ".tmp"));
}

TEST_F(WordAddIn, AFailedCopyPutsTheEarlierAddInBack) {
  installOffice2016();
  machine.writeFile(kAddIn, "earlier add-in");
  // With the source gone the copy has to fail, which is what forces the earlier add-in to be
  // restored.
  removeFromMachine((payload("linkCreation.dotm")));
  clearLog();

  EXPECT_EQ(word().installWordAddInForOffice2016(payload("linkCreation.dotm")), -1);

  EXPECT_EQ(machine.readFile(kAddIn), "earlier add-in");
  EXPECT_FALSE(machine.exists(kAddIn + ".tmp"));
  // The add-in is copied before the script, and a failure there ends the install, so the script
  // must not appear on its own.
  EXPECT_FALSE(machine.exists(kScript)) << "nothing after the failed copy";
  EXPECT_THAT(loggedAboutAddIns(),
              Contains(StartsWith("Error in copying word add-in from " +
                                  payload("linkCreation.dotm") + " to " + kAddIn + ", err = ")));
}

TEST_F(WordAddIn, TheFolder2015InstallsNothingButOffice2011StillLosesTheAddIn) {
  installOffice2016();
  installOffice(OfficeApplication::Word, "14.7.7");
  machine.writeFile(kWord2011AddIn, "2011 add-in");
  // The source really exists and a 64-bit Word is installed, so the -1 can come only from the
  // folder 2015 in the path. The removal for Office 2011 runs regardless of that refusal.
  const std::string source = "/Library/Application Support/Korvath/MACPGSM/2015/linkCreation.dotm";
  machine.writeFile(source, "2015 add-in");

  EXPECT_EQ(word().installWordAddIn(source), -1);

  EXPECT_FALSE(machine.exists(kWord2011AddIn));
  EXPECT_FALSE(machine.exists(kAddIn));
}

TEST_F(WordAddIn, AnEmptySourceDoesNothingAtAll) {
  installOffice2016();
  installOffice(OfficeApplication::Word, "14.7.7");
  machine.writeFile(kWord2011AddIn, "2011 add-in");
  clearLog();
  // Unlike a source in the 2015 folder, an empty one is turned down before the removal for Office
  // 2011, so the 2011 add-in survives.
  EXPECT_EQ(word().installWordAddIn(""), -1);
  EXPECT_TRUE(machine.exists(kWord2011AddIn));
  EXPECT_THAT(logged(), IsEmpty()) << "not even the lookup ran";
}

TEST_F(WordAddIn, WithoutA64BitWordTheOffice2016AddInsAreRemoved) {
  // 15.24.9 still counts as a 32-bit Word. Asked to install, the code then removes the add-ins and
  // the script instead and returns -1.
  installOffice(OfficeApplication::Word, "15.24.9");
  machine.writeFile(kAddIn, "earlier add-in");
  machine.writeFile(kGroupContainerAddIn, "older add-in", "alice");
  machine.writeFile(kScript, "script", "alice");

  EXPECT_EQ(word().installWordAddIn(payload("linkCreation.dotm")), -1);

  EXPECT_FALSE(machine.exists(kAddIn));
  EXPECT_FALSE(machine.exists(kGroupContainerAddIn)) << "before macOS 15.0";
  EXPECT_FALSE(machine.exists(kScript));
}

struct MacOSCase {
  const char* version;
  // The expected result: true when the add-in in alice's group container must still exist
  // afterwards.
  bool groupContainerLeftAlone;
  friend void PrintTo(const MacOSCase& test, std::ostream* out) { *out << test.version; }
};

class WordOnMacOS : public WordAddIn, public testing::WithParamInterface<MacOSCase> {
 protected:
  // GetParam() can be used here because GoogleTest sets the parameter before it constructs the
  // fixture.
  WordOnMacOS() : WordAddIn(true, GetParam().version) {}
};

TEST_P(WordOnMacOS, LeavesTheGroupContainerFrom15On) {
  installOffice2016();
  machine.writeFile(kGroupContainerAddIn, "older add-in", "alice");

  ASSERT_EQ(word().installWordAddInForOffice2016(payload("linkCreation.dotm")), 0);

  // From 15.0 on the older add-in stays and the install still returns 0, so leaving it alone isn't
  // treated as a failure.
  EXPECT_EQ(machine.exists(kGroupContainerAddIn), GetParam().groupContainerLeftAlone);
  EXPECT_THAT(loggedAboutAddIns(),
              Contains(GetParam().groupContainerLeftAlone
                           ? "MacOS is atleast 15.0 , will not delete Word add-in from older "
                             "location"
                           : "Successfully removed the Word Addin at old path [" +
                                 kGroupContainerAddIn + "]"));
}

TEST_P(WordOnMacOS, TheRemovalForAMissing64BitWordLeavesItFrom15On) {
  // Also below the 64-bit versions, so this install turns into a removal. The machine-wide add-in
  // goes on every macOS version here, while the group container follows the same limit at 15.0 as
  // in a successful install.
  installOffice(OfficeApplication::Word, "15.25.16081800");
  machine.writeFile(kAddIn, "earlier add-in");
  machine.writeFile(kGroupContainerAddIn, "older add-in", "alice");

  EXPECT_EQ(word().installWordAddIn(payload("linkCreation.dotm")), -1);

  EXPECT_FALSE(machine.exists(kAddIn));
  EXPECT_EQ(machine.exists(kGroupContainerAddIn), GetParam().groupContainerLeftAlone);
}

INSTANTIATE_TEST_SUITE_P(Versions, WordOnMacOS,
                         testing::Values(MacOSCase{"14.7", false}, MacOSCase{"15.0", true},
                                         MacOSCase{"15.1", true}),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "14.7" becomes "macOS14_7".
                           std::string name = info.param.version;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return "macOS" + name;
                         });

struct ScriptFolderCase {
  const char* name;
  std::optional<const char*> owner;  // none: root
  // Owner and mode before the install; the two fields after it hold what the folder must have once
  // the script is in place.
  std::uint32_t mode;
  const char* ownerAfter;
  std::uint32_t modeAfter;
  friend void PrintTo(const ScriptFolderCase& test, std::ostream* out) { *out << test.name; }
};

class ScriptFolder : public WordAddIn, public testing::WithParamInterface<ScriptFolderCase> {};

TEST_P(ScriptFolder, GoesToTheConsoleUserOnlyWhenRootHasIt) {
  if (!isRoot()) GTEST_SKIP() << "owners need root";
  installOffice2016();
  // The folder is removed first so that makeFolder creates it with exactly the owner and mode of
  // the case.
  removeFromMachine((kScriptFolder));
  machine.makeFolder(
      kScriptFolder, GetParam().mode,
      GetParam().owner ? std::optional<std::string>(*GetParam().owner) : std::nullopt);

  // The result is not checked, because this test is about the folder's owner and mode alone.
  word().installWordAddInForOffice2016(payload("linkCreation.dotm"));

  EXPECT_EQ(machine.ownerName(kScriptFolder), GetParam().ownerAfter);
  EXPECT_EQ(machine.fileMode(kScriptFolder), GetParam().modeAfter);
  struct stat status;
  // lstat reads the folder entry itself without following a link, and host() gives the real
  // location behind the simulated path.
  ASSERT_EQ(::lstat(machine.host(kScriptFolder).c_str(), &status), 0);
  // The group is checked only where the folder changes hands, in the case that starts with root as
  // owner.
  if (!GetParam().owner) {
    EXPECT_EQ(status.st_gid, 20u) << "staff";
  }
}

// Only root's folder changes, from 0700 to alice's 0755. Bob's stays his at 0700, and alice's own
// keeps 0750, so a mode she chose is not widened.
INSTANTIATE_TEST_SUITE_P(Owners, ScriptFolder,
                         testing::Values(ScriptFolderCase{"Roots", std::nullopt, 0700, "alice",
                                                          0755},
                                         ScriptFolderCase{"Bobs", "bob", 0700, "bob", 0700},
                                         ScriptFolderCase{"Alices", "alice", 0750, "alice", 0750}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WordAddIn, RemovesTheAddInsAndTheScriptPassingOverWhatIsMissing) {
  installOffice2016();
  machine.writeFile(kAddIn, "add-in");
  machine.writeFile(kScript, "script", "alice");
  clearLog();

  word().deletePageSmithWordAddInForOffice2016(false);

  EXPECT_FALSE(machine.exists(kAddIn));
  EXPECT_FALSE(machine.exists(kScript));
  // No add-in was put in the group container, and the exact match shows that its absence is passed
  // over without a line, whereas the removal for Office 2011 logs an error for a missing file.
  EXPECT_THAT(loggedAboutAddIns(),
              ElementsAre("Word Add-in successfully removed from path " + kAddIn,
                          "Word Add-in script file successfully removed from path " + kScript));
}

// Root in alice's folders never goes through what she planted.
class WordAddInPlantedLinks : public WordAddIn {
 protected:
  void SetUp() override {
    WordAddIn::SetUp();
    // GTEST_SKIP returns only from the function it stands in, so a skip in the base SetUp has to
    // be checked for before going on.
    if (IsSkipped()) return;
    if (!isRoot()) GTEST_SKIP() << "links of another user need root";
    installOffice2016();
    // A file of root's outside alice's folders, which the planted links lead to; its contents and
    // owner show whether root followed one.
    machine.writeFile("/Library/Preferences/com.korvath.Root.plist", "root's");
  }
};

TEST_F(WordAddInPlantedLinks, AScriptFolderLinkIsRefusedAndSaysSo) {
  removeFromMachine((kScriptFolder));
  // The link takes the place of the whole script folder. If it were followed, the script would
  // land in /Library/Preferences, and handing the folder to the console user would make that
  // system folder alice's.
  plantLink(kScriptFolder, "/Library/Preferences", "alice");
  clearLog();

  EXPECT_EQ(word().installWordAddInForOffice2016(payload("linkCreation.dotm")), -1);

  EXPECT_FALSE(machine.exists("/Library/Preferences/QuillarUtils.scpt"));
  EXPECT_EQ(machine.ownerName("/Library/Preferences"), "root");
  EXPECT_THAT(loggedAboutAddIns(),
              Contains(AllOf(StartsWith("error in copying word add-in script file from "),
                             HasSubstr("a symbolic link that another user made"))));
}

TEST_F(WordAddInPlantedLinks, AScriptLinkIsReplacedAndItsTargetKept) {
  // Here the link stands at the script's own path, inside a real folder. Replacing the link itself
  // is harmless, so the install succeeds, where a linked folder makes it fail.
  plantLink(kScript, "/Library/Preferences/com.korvath.Root.plist", "alice");

  EXPECT_EQ(word().installWordAddInForOffice2016(payload("linkCreation.dotm")), 0);

  EXPECT_EQ(machine.readFile("/Library/Preferences/com.korvath.Root.plist"), "root's");
  EXPECT_EQ(machine.ownerName("/Library/Preferences/com.korvath.Root.plist"), "root");
  EXPECT_EQ(machine.readFile(kScript), "QuillarUtils.scpt of track KX\n");
  // The link that was replaced must not linger under the backup name either.
  EXPECT_FALSE(machine.exists(kScript + ".tmp"));
}

TEST_F(WordAddInPlantedLinks, AGroupContainerLinkIsNotRemovedThrough) {
  const std::string wordFolder = std::string(kAliceUserContent) + "/Startup.localized/Word";
  removeFromMachine((wordFolder));
  // The target has the same file name as the add-in, so a removal that went through the link would
  // find root's file and delete it.
  machine.writeFile("/Library/Preferences/Word/linkCreation.dotm", "root's");
  plantLink(wordFolder, "/Library/Preferences/Word", "alice");
  clearLog();

  word().deletePageSmithWordAddInForOffice2016(false);

  EXPECT_EQ(machine.readFile("/Library/Preferences/Word/linkCreation.dotm"), "root's");
  EXPECT_THAT(loggedAboutAddIns(),
              Contains(AllOf(StartsWith("Error in removing word add-in from path " +
                                        kGroupContainerAddIn + ", err = "),
                             HasSubstr("a symbolic link that another user made"))));
}

class WordAddInWithoutConsoleUser : public WordAddIn {
 protected:
  WordAddInWithoutConsoleUser() : WordAddIn(false) {}
};

TEST_F(WordAddInWithoutConsoleUser, InstallsForTheMachineOnlyAndFails) {
  installOffice2016();
  machine.writeFile(kGroupContainerAddIn, "older add-in", "alice");

  // The machine-wide add-in goes in first and stays although the call returns -1: without a
  // console user there is nowhere to put the script, and a partial install is not undone.
  EXPECT_EQ(word().installWordAddIn(payload("linkCreation.dotm")), -1);

  EXPECT_EQ(machine.readFile(kAddIn), "linkCreation.dotm of track KX\n");
  // On this macOS version an install with a console user would have removed this add-in; without
  // one, alice's folders are left alone.
  EXPECT_TRUE(machine.exists(kGroupContainerAddIn));
  EXPECT_FALSE(machine.exists(kScript));
  // Root must not stand in for the missing console user, which would create a home folder under
  // /Users for it.
  EXPECT_FALSE(machine.exists("/Users/root"));
  EXPECT_THAT(loggedAboutAddIns(),
              testing::IsSupersetOf(
                  {"Unable to determine the console user, not using [/Users/<currentUserName>/"
                   "Library/Application Scripts/com.microsoft.Word/]",
                   "Failed to install the word addin for office 2016"}));
}

TEST_F(WordAddInWithoutConsoleUser, RemovesOnlyTheMachinesAddIn) {
  installOffice2016();
  machine.writeFile(kAddIn, "add-in");
  machine.writeFile(kScript, "script", "alice");

  word().deletePageSmithWordAddInForOffice2016(false);

  EXPECT_FALSE(machine.exists(kAddIn));
  // The script remains because its path depends on the console user, while the machine-wide add-in
  // is removed without one.
  EXPECT_TRUE(machine.exists(kScript));
}

}  // namespace
