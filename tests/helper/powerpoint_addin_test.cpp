// The PowerPoint add-in: the one PowerPoint that decides, the install with
// its script track gate, the blank replacement, and Office 2011's preference
// entries deleted as the console user.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "cleaner-helper/office/QuilInstallPageSmithPowerpointAddIn.h"
#include "platform/file_url.h"
#include "platform/plist.h"
#include "tests/helper/office_fixture.h"

namespace {

namespace plist = platform::plist;
using quiltest::kAliceScripts;
using quiltest::kAliceUserContent;
using quiltest::kStartup;
using quiltest::OfficeTest;
using quiltest::payload;
using simulator::OfficeApplication;
using testing::Contains;
using testing::ElementsAre;
using testing::IsSupersetOf;
using testing::Not;
using testing::StartsWith;

// The machine-wide place, outside any home folder. This is the copy that gets replaced by a blank
// rather than deleted.
const std::string kAddIn = std::string(kStartup) + "/Powerpoint/SaveAsKorvathPDF.ppam";
// This and the next path are older places inside alice's group container. They are treated
// differently: an install clears both, a removal visits just the Startup one.
const std::string kOldAddIns = std::string(kAliceUserContent) + "/Add-Ins/SaveAsKorvathPDF.ppam";
const std::string kOldStartup =
    std::string(kAliceUserContent) + "/Startup.localized/Powerpoint/SaveAsKorvathPDF.ppam";
const std::string kScript =
    std::string(kAliceScripts) + "/com.microsoft.Powerpoint/QuillarUtils.scpt";
const std::string kPreferences = "/Users/alice/Library/Preferences/com.microsoft.Powerpoint.plist";
// The doubled backslashes are C++ escapes for single ones. The string is one flat key of the
// preference dictionary, not a path through nested dictionaries.
const std::string kPathKey = "14\\AddIns\\AddIns\\SaveAsKorvathPDF";
// Starts with kPathKey but is an entry of its own, so deleting the one leaves the other and two
// deletions are needed.
const std::string kAutoLoadKey = "14\\AddIns\\AddIns\\SaveAsKorvathPDF\\AutoLoad";

class PowerpointAddIn : public OfficeTest {
 protected:
  using OfficeTest::OfficeTest;
  // Returns a new object on each call, so nothing held in a previous object can carry over: what
  // one call leaves for the next is on the machine.
  QuilInstallPageSmithPowerpointAddIn powerpoint() {
    return QuilInstallPageSmithPowerpointAddIn(machine.services());
  }
  // A track folder of the payload with the add-in and the script.
  std::string payloadOfTrack(const std::string& track) {
    // The track is the name of the folder that holds the add-in. The tests hand over just the
    // add-in's path, so the installer has to read the track from it.
    const std::string folder = "/Library/Application Support/Korvath/MACPGSM/" + track;
    machine.writeFile(folder + "/SaveAsKorvathPDF.ppam", track + " add-in");
    machine.writeFile(folder + "/QuillarUtils.scpt", track + " script");
    return folder + "/SaveAsKorvathPDF.ppam";
  }
  // "Other" is a control entry: of the three, a correct deletion leaves exactly that one.
  void registerAddInWithOffice2011() {
    machine.setUserPref("alice", "com.microsoft.Powerpoint", kPathKey, plist::Value("/x"));
    machine.setUserPref("alice", "com.microsoft.Powerpoint", kAutoLoadKey, plist::Value(true));
    machine.setUserPref("alice", "com.microsoft.Powerpoint", "Other", plist::Value(1));
  }
  // Dereferences without a check, so the file has to exist and hold a dictionary when this is
  // called.
  plist::Dictionary preferences() const {
    return *machine.readPlist(kPreferences).value.asDictionary();
  }
};

struct DecidingCase {
  const char* name;
  // The order is part of the case: when no copy is in /Applications, the last one found decides.
  std::vector<std::pair<const char*, const char*>> copies;  // version, place; in order
  std::optional<const char*> decides;                       // the place
  // Describes the deciding copy alone, not whether a 64-bit copy exists somewhere on the machine.
  bool is64Bit;
  friend void PrintTo(const DecidingCase& test, std::ostream* out) { *out << test.name; }
};

class DecidingPowerpoint : public PowerpointAddIn,
                           public testing::WithParamInterface<DecidingCase> {};

// Both queries run on the same set of copies, so the case also shows that the 64-bit answer
// follows from the copy that was chosen.
TEST_P(DecidingPowerpoint, IsTheFirstInApplicationsElseTheLastOf2016OrLater) {
  for (const auto& [version, place] : GetParam().copies)
    installOffice(OfficeApplication::PowerPoint, version, place);
  const auto decides = powerpoint().findPowerpoint2016AppPath();
  if (GetParam().decides)
    EXPECT_EQ(decides, platform::fileUrlForPath(
                           std::string(*GetParam().decides) + "/Microsoft PowerPoint.app", true));
  else
    EXPECT_EQ(decides, std::nullopt);
  EXPECT_EQ(powerpoint().is64BitPowerpointAppInstalled(), GetParam().is64Bit);
}

// With 15.20 in /Applications and 16.0 in a home folder, the former decides and the 64-bit answer
// is false, in either install order. 14.7.7 is ignored even in /Applications, so 16.1 elsewhere
// wins there, and on its own it yields no path at all.
INSTANTIATE_TEST_SUITE_P(
    Copies, DecidingPowerpoint,
    testing::Values(DecidingCase{"OldOneInApplicationsWins",
                                 {{"16.0", "/Users/alice/Apps"}, {"15.20", "/Applications"}},
                                 "/Applications",
                                 false},
                    DecidingCase{"OldOneInApplicationsWinsFirst",
                                 {{"15.20", "/Applications"}, {"16.0", "/Users/alice/Apps"}},
                                 "/Applications",
                                 false},
                    DecidingCase{"LastElsewhere",
                                 {{"15.20", "/Users/alice/Apps"}, {"16.0", "/Users/bob/Apps"}},
                                 "/Users/bob/Apps",
                                 true},
                    DecidingCase{"Office2011DoesNotCount",
                                 {{"16.1", "/Users/alice/Apps"}, {"14.7.7", "/Applications"}},
                                 "/Users/alice/Apps",
                                 true},
                    DecidingCase{"None", {{"14.7.7", "/Applications"}}, std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

// 15.20 in /Applications decides, so the 16.0 copy in alice's folder does not help and the install
// returns -1. The failure path still does work: it deletes the Office 2011 entries and overwrites
// the installed add-in with the blank.
TEST_F(PowerpointAddIn, WithoutThe64BitOneTheHandOverTakesTheAddInOut) {
  installOffice(OfficeApplication::PowerPoint, "15.20", "/Applications");
  installOffice(OfficeApplication::PowerPoint, "16.0", "/Users/alice/Apps");
  registerAddInWithOffice2011();
  machine.writeFile(kAddIn, "installed add-in");
  // Cleared after the set-up so that the expectations see just what the call under test logs.
  clearLog();

  EXPECT_EQ(powerpoint().installPowerpointAddIn(payload("SaveAsKorvathPDF.ppam")), -1);

  EXPECT_EQ(preferences(), (plist::Dictionary{{"Other", 1}}));
  // Without root the test cannot act as another user, so the owner would say nothing about who ran
  // the deletion.
  if (isRoot()) {
    EXPECT_EQ(machine.ownerName(kPreferences), "alice") << "deleted as alice";
  }
  EXPECT_EQ(machine.readFile(kAddIn), "Blank SaveAsKorvathPDF.ppam\n");
  // A superset match leaves the order and any additional lines open; just these two have to be
  // present.
  EXPECT_THAT(
      loggedAboutAddIns(),
      IsSupersetOf({std::string("Failed to install the powerpoint addin for office 2016. "
                                "No 64-bit powerpoint app found installed on this "
                                "machine."),
                    "Successfully copied blank Powerpoint Addin at path [" + kAddIn + "]"}));
}

struct ScriptTrackCase {
  const char* track;
  bool scriptInstalled;
  friend void PrintTo(const ScriptTrackCase& test, std::ostream* out) { *out << test.track; }
};

class ScriptTrack : public PowerpointAddIn, public testing::WithParamInterface<ScriptTrackCase> {};

// The result is 0 and the add-in is copied for each track, so a skipped script does not count as a
// failed install.
TEST_P(ScriptTrack, DecidesTheScriptButNeverTheAddIn) {
  installOffice(OfficeApplication::PowerPoint, "16.80.1");
  const std::string source = payloadOfTrack(GetParam().track);
  clearLog();

  EXPECT_EQ(powerpoint().installPowerpointAddIn(source), 0);

  EXPECT_EQ(machine.readFile(kAddIn), std::string(GetParam().track) + " add-in");
  EXPECT_EQ(machine.exists(kScript), GetParam().scriptInstalled);
  // The message quotes the track as it is spelled in the folder's name, which makes the expected
  // line depend on the parameter.
  const std::string skipped = "Skip installing QuillarUtils.scpt file. Track [" +
                              std::string(GetParam().track) + "] is not supported yet.";
  if (GetParam().scriptInstalled) {
    EXPECT_EQ(machine.readFile(kScript), std::string(GetParam().track) + " script");
    EXPECT_THAT(loggedAboutAddIns(), Not(Contains(skipped)));
  } else {
    EXPECT_THAT(loggedAboutAddIns(), Contains(skipped));
  }
}

// "kx" beside "KX" shows that the comparison ignores case. "2015" and "Preview" are not in the
// accepted set and take the skip branch.
INSTANTIATE_TEST_SUITE_P(Tracks, ScriptTrack,
                         testing::Values(ScriptTrackCase{"KX", true}, ScriptTrackCase{"kx", true},
                                         ScriptTrackCase{"Classic", true},
                                         ScriptTrackCase{"2015", false},
                                         ScriptTrackCase{"Preview", false}),
                         [](const auto& info) { return std::string(info.param.track); });

TEST_F(PowerpointAddIn, AnExistingScriptFolderKeepsItsOwner) {
  if (!isRoot()) GTEST_SKIP() << "owners need root";
  installOffice(OfficeApplication::PowerPoint, "16.80.1");
  const std::string folder = std::string(kAliceScripts) + "/com.microsoft.Powerpoint";
  // The folder is dropped and made again by the test process, which is root here. That gives it an
  // owner and mode that would visibly change if the installer adjusted an existing folder.
  removeFromMachine(folder);
  machine.makeFolder(folder, 0700);

  EXPECT_EQ(powerpoint().installPowerpointAddIn(payload("SaveAsKorvathPDF.ppam")), 0);

  EXPECT_EQ(machine.ownerName(folder), "root");
  EXPECT_EQ(machine.fileMode(folder), 0700u);
  // The script is written by root and keeps that owner, although it lies in alice's home.
  EXPECT_EQ(machine.ownerName(kScript), "root") << "no attributes on PowerPoint's script";
}

struct MacOSCase {
  const char* version;
  // True from macOS 15 on, where the older copies in the group container have to survive.
  bool groupContainerLeftAlone;
  friend void PrintTo(const MacOSCase& test, std::ostream* out) { *out << test.version; }
};

class PowerpointOnMacOS : public PowerpointAddIn, public testing::WithParamInterface<MacOSCase> {
 protected:
  // The first argument says that there is a console user, the second sets the macOS version.
  // GetParam() may be used here because GoogleTest sets the parameter before it constructs the
  // fixture.
  PowerpointOnMacOS() : PowerpointAddIn(true, GetParam().version) {}
  void plantOlderCopies() {
    machine.writeFile(kOldAddIns, "older", "alice");
    machine.writeFile(kOldStartup, "older", "alice");
  }
};

TEST_P(PowerpointOnMacOS, TheInstallLeavesBothOlderFoldersFrom15On) {
  installOffice(OfficeApplication::PowerPoint, "16.80.1");
  plantOlderCopies();
  // An assertion rather than an expectation: a failed install would go through the removal path,
  // which treats the older folders differently, and the checks below would then mean nothing.
  ASSERT_EQ(powerpoint().installPowerpointAddIn(payload("SaveAsKorvathPDF.ppam")), 0);
  EXPECT_EQ(machine.exists(kOldAddIns), GetParam().groupContainerLeftAlone);
  EXPECT_EQ(machine.exists(kOldStartup), GetParam().groupContainerLeftAlone);
}

// 15.11 is too old for the add-in, so the install returns -1 and runs the removal. On 14.7 that
// deletes the older Startup copy; on 15.0 it does not. The Add-Ins copy stays on both.
TEST_P(PowerpointOnMacOS, TheRemovalOfAFailedInstallLeavesTheGroupContainerFrom15On) {
  installOffice(OfficeApplication::PowerPoint, "15.11");
  plantOlderCopies();
  EXPECT_EQ(powerpoint().installPowerpointAddIn(payload("SaveAsKorvathPDF.ppam")), -1);
  EXPECT_EQ(machine.exists(kOldStartup), GetParam().groupContainerLeftAlone);
  EXPECT_TRUE(machine.exists(kOldAddIns)) << "the removal never visits Add-Ins";
}

// One version on each side of the boundary at 15.
INSTANTIATE_TEST_SUITE_P(Versions, PowerpointOnMacOS,
                         testing::Values(MacOSCase{"14.7", false}, MacOSCase{"15.0", true}),
                         [](const auto& info) {
                           std::string name = info.param.version;
                           // Test names may not contain dots, so "14.7" becomes "macOS14_7".
                           std::replace(name.begin(), name.end(), '.', '_');
                           return "macOS" + name;
                         });

// With no preference file the method logs one line and returns. The exact match proves that
// neither deletion was tried, since each of them would have logged its failure.
TEST_F(PowerpointAddIn, Office2011WithoutPreferencesStartsNothing) {
  clearLog();
  powerpoint().deletePageSmithPowerpointAddInForOffice2011();
  EXPECT_THAT(loggedAboutAddIns(),
              ElementsAre("Expected plist not found at [" + kPreferences +
                          "]. Won't be able to remove entry for PageSmith AddIn from it."));
}

TEST_F(PowerpointAddIn, AFailingFirstDeletionDoesNotStopTheSecond) {
  if (!isRoot()) GTEST_SKIP() << "su needs root";
  // Just the second key is planted. Deleting kPathKey then fails and is logged, while kAutoLoadKey
  // is still deleted, which leaves an empty dictionary. A successful deletion adds no line.
  machine.setUserPref("alice", "com.microsoft.Powerpoint", kAutoLoadKey, plist::Value(true));
  clearLog();

  powerpoint().deletePageSmithPowerpointAddInForOffice2011();

  EXPECT_EQ(preferences(), plist::Dictionary{});
  EXPECT_THAT(loggedAboutAddIns(),
              ElementsAre("Could not update " + kPathKey + " inside plist file: " + kPreferences));
}

// The commands run as alice: her link leads them only where she may write.
TEST_F(PowerpointAddIn, Office2011PreferencesBehindALinkAreOnlyTheUsersReach) {
  if (!isRoot()) GTEST_SKIP() << "links of another user need root";
  // A file owned by root, outside alice's home and not writable for her, to which her preference
  // path will point.
  const std::string roots = "/Library/Preferences/com.microsoft.Powerpoint.plist";
  // Holds just kPathKey, so the two deletions have different outcomes that can be told apart in
  // the log.
  machine.writeFile(roots, *plist::serialize(plist::Value(plist::Dictionary{{kPathKey, "/x"}}),
                                             plist::Format::Xml));
  const std::string before = machine.readFile(roots);
  plantLink(kPreferences, roots, "alice");
  clearLog();

  powerpoint().deletePageSmithPowerpointAddInForOffice2011();

  EXPECT_EQ(machine.readFile(roots), before);
  EXPECT_EQ(machine.ownerName(roots), "root");
  EXPECT_EQ(machine.ownerName(kPreferences), "alice");
  EXPECT_EQ(preferences(), plist::Dictionary{}) << "her own file took the link's place";
  // The first deletion reads kPathKey through the link and writes the result as alice's own file,
  // so it succeeds without a line. The second then works on that new, empty file, finds no
  // kAutoLoadKey and logs the failure.
  EXPECT_THAT(loggedAboutAddIns(), ElementsAre("Could not update " + kAutoLoadKey +
                                               " inside plist file: " + kPreferences));
}

// kAddIn is deliberately not written. Its absence is logged, and the older copy and the script are
// removed all the same.
TEST_F(PowerpointAddIn, TheRemovalGoesOnWithoutAnInstalledAddIn) {
  installOffice(OfficeApplication::PowerPoint, "16.80.1");
  machine.writeFile(kOldStartup, "older", "alice");
  machine.writeFile(kScript, "script", "alice");
  clearLog();

  powerpoint().deletePageSmithPowerpointAddInForOffice2016("KX", false);

  EXPECT_FALSE(machine.exists(kOldStartup));
  EXPECT_FALSE(machine.exists(kScript));
  // An exact match in order: installed add-in, older Startup copy, script. The older Add-Ins
  // folder gets no line because the removal does not look there.
  EXPECT_THAT(
      loggedAboutAddIns(),
      ElementsAre("Couldn't find Powerpoint Addin at path [" + kAddIn + "]",
                  "Successfully removed the Powerpoint Addin at path [" + kOldStartup + "]",
                  "Power point Add-in script file successfully removed from path " + kScript));
}

// Two separate reasons keep the add-in in place: no blank to put there, and no known track.
// Deleting it instead is not an option in either case.
TEST_F(PowerpointAddIn, WithoutItsBlankTheInstalledAddInStays) {
  installOffice(OfficeApplication::PowerPoint, "16.80.1");
  machine.writeFile(kAddIn, "installed add-in");
  removeFromMachine(payload("BlankAddin/SaveAsKorvathPDF.ppam"));
  clearLog();

  powerpoint().deletePageSmithPowerpointAddInForOffice2016("KX", false);
  // The blank is missing for this call too, yet the log has to name the unknown track.
  powerpoint().deletePageSmithPowerpointAddInForOffice2016(std::nullopt, false);

  EXPECT_EQ(machine.readFile(kAddIn), "installed add-in");
  EXPECT_THAT(loggedAboutAddIns(),
              IsSupersetOf({"Couldn't find blank Powerpoint Addin at path [" +
                                payload("BlankAddin/SaveAsKorvathPDF.ppam") + "]",
                            "Unable to determine the track of the removed copy, not replacing the "
                            "add-in at path [" +
                                kAddIn + "]"}));
}

class PowerpointAddInWithoutConsoleUser : public PowerpointAddIn {
 protected:
  // Passing false leaves the machine without a console user, while alice's home and files can
  // still be planted.
  PowerpointAddInWithoutConsoleUser() : PowerpointAddIn(false) {}
};

// 15.11 makes the install fail and start the removal. Steps that need a user are left out, but the
// machine-wide add-in is still replaced, since its path does not depend on who is logged in.
TEST_F(PowerpointAddInWithoutConsoleUser, StartsNoCommandAndTouchesNoHome) {
  installOffice(OfficeApplication::PowerPoint, "15.11");
  registerAddInWithOffice2011();
  machine.writeFile(kAddIn, "installed add-in");
  machine.writeFile(kOldStartup, "older", "alice");

  EXPECT_EQ(powerpoint().installPowerpointAddIn(payload("SaveAsKorvathPDF.ppam")), -1);

  // Both add-in entries and "Other" are still there, so no deletion ran.
  EXPECT_EQ(preferences().size(), 3u);
  EXPECT_TRUE(machine.exists(kOldStartup));
  EXPECT_EQ(machine.readFile(kAddIn), "Blank SaveAsKorvathPDF.ppam\n")
      << "the machine's is blanked";
  // The placeholder in the path is literal log text: with no user name to fill in, the message
  // shows the pattern itself.
  EXPECT_THAT(loggedAboutAddIns(),
              Contains("Unable to determine the console user, not using [/Users/<currentUserName>/"
                       "Library/Preferences/com.microsoft.Powerpoint.plist]"));
}

}  // namespace
