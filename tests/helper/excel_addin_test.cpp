// The Excel add-in: installed only from a supported track, its older
// group-container copy blanked before macOS 15.0, and the removal that
// blanks both copies on every version.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "cleaner-helper/office/QuilInstallPageSmithExcelAddIn.h"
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
using testing::IsEmpty;

// Installs and removes the Excel add-in on a simulated machine with Office, then compares the
// files left behind and the lines logged. Three files matter: the add-in in the shared startup
// folder, an older copy in alice's group container, and a script in her scripts folder. A removal
// overwrites the two add-ins with blank ones but deletes the script. Tests that check the log
// clear it just before the call, so that setting up adds no lines.
const std::string kAddIn = std::string(kStartup) + "/Excel/QuillarExcelAddin.xlam";
// Lies in alice's own folders, so it is reached only when she is the console user, and she can put
// links on the way to it.
const std::string kOldAddIn =
    std::string(kAliceUserContent) + "/Startup.localized/Excel/SaveAsKorvathPDF.xlam";
const std::string kScriptFolder = std::string(kAliceScripts) + "/com.microsoft.Excel";
const std::string kScript = kScriptFolder + "/QuillarUtils.scpt";

// Inherits the base constructors so that the derived fixtures can choose whether a console user is
// present and which macOS version runs.
class ExcelAddIn : public OfficeTest {
 protected:
  using OfficeTest::OfficeTest;
  // Gives 0 for success and -1 for a refused or incomplete install. -1 does not mean that nothing
  // was written.
  std::int32_t install(const std::string& source) {
    return QuilInstallPageSmithExcelAddIn(machine.services())
        .installExcelAddInForOffice2016(source);
  }
  // Works with the track passed in, where `install` goes by the folder of its source.
  void remove(const std::optional<std::string>& track = "KX") {
    DeletePageSmithExcelAddInForOffice2016(machine.services(), track);
  }
};

struct TrackCase {
  const char* track;
  bool installs;
  friend void PrintTo(const TrackCase& test, std::ostream* out) { *out << test.track; }
};

class ExcelTrack : public ExcelAddIn, public testing::WithParamInterface<TrackCase> {};

TEST_P(ExcelTrack, DecidesTheWholeInstall) {
  installOffice(OfficeApplication::Excel, "16.80.1");
  // The name of the folder that holds the source is the track. The files are the same in every
  // case, so this name alone decides the outcome.
  const std::string folder =
      "/Library/Application Support/Korvath/MACPGSM/" + std::string(GetParam().track);
  machine.writeFile(folder + "/QuillarExcelAddin.xlam", "add-in");
  machine.writeFile(folder + "/QuillarUtils.scpt", "script");
  clearLog();

  EXPECT_EQ(install(folder + "/QuillarExcelAddin.xlam"), GetParam().installs ? 0 : -1);

  EXPECT_EQ(machine.exists(kAddIn), GetParam().installs);
  EXPECT_EQ(machine.exists(kScript), GetParam().installs);
  // A refused track logs this one line about add-ins and nothing else, which shows that the
  // install stopped before any file work.
  if (!GetParam().installs) {
    EXPECT_THAT(loggedAboutAddIns(),
                ElementsAre("Skip installing Excel Addin. Track [" + std::string(GetParam().track) +
                            "] is not supported yet."));
  }
}

INSTANTIATE_TEST_SUITE_P(Tracks, ExcelTrack,
                         testing::Values(TrackCase{"Classic", true}, TrackCase{"KX", true},
                                         TrackCase{"BETA", true}, TrackCase{"2015", false}),
                         [](const auto& info) { return std::string(info.param.track); });

// The empty log is what shows the order: had the track been looked at first, a "Skip installing"
// line would be there.
TEST_F(ExcelAddIn, AnEmptySourceIsRefusedBeforeTheTrack) {
  clearLog();
  EXPECT_EQ(install(""), -1);
  EXPECT_THAT(logged(), IsEmpty());
}

TEST_F(ExcelAddIn, InstallsAndHandsTheScriptToTheConsoleUser) {
  installOffice(OfficeApplication::Excel, "16.80.1");
  // An add-in is already in place, so the install has to replace it and not merely create it.
  machine.writeFile(kAddIn, "earlier add-in");

  ASSERT_EQ(install(payload("QuillarExcelAddin.xlam")), 0);

  EXPECT_EQ(machine.readFile(kAddIn), "QuillarExcelAddin.xlam of track KX\n");
  // The temporary file beside the target must not stay behind, as it would lie in Excel's startup
  // folder.
  EXPECT_FALSE(machine.exists(kAddIn + ".tmp"));
  EXPECT_EQ(machine.readFile(kScript), "QuillarUtils.scpt of track KX\n");
  // Only root can give a file to another user, so the owner is checked only then. The mode holds
  // either way.
  if (isRoot()) {
    EXPECT_EQ(machine.ownerName(kScript), "alice");
  }
  EXPECT_EQ(machine.fileMode(kScript), 0755u);
}

TEST_F(ExcelAddIn, AnOldAddInWithoutItsBlankIsLeftAndTheInstallStillSucceeds) {
  installOffice(OfficeApplication::Excel, "16.80.1");
  machine.writeFile(kOldAddIn, "old add-in", "alice");
  // Takes away the blank that would replace the old add-in. The install reports this in the log
  // but still returns 0, as the new add-in itself is in place.
  removeFromMachine(payload("BlankAddin/SaveAsKorvathPDF.xlam"));
  clearLog();

  EXPECT_EQ(install(payload("QuillarExcelAddin.xlam")), 0);

  EXPECT_EQ(machine.readFile(kOldAddIn), "old add-in");
  EXPECT_THAT(loggedAboutAddIns(), Contains("Couldn't find blank Excel Addin at path [" +
                                            payload("BlankAddin/SaveAsKorvathPDF.xlam") + "]"));
}

struct MacOSCase {
  const char* version;
  bool installLeavesOldAddIn;
  friend void PrintTo(const MacOSCase& test, std::ostream* out) { *out << test.version; }
};

class ExcelOnMacOS : public ExcelAddIn, public testing::WithParamInterface<MacOSCase> {
 protected:
  // The first argument says that a console user is present, the second is the macOS version of the
  // case.
  ExcelOnMacOS() : ExcelAddIn(true, GetParam().version) {}
};

TEST_P(ExcelOnMacOS, TheInstallBlanksTheOldAddInBefore15AndTheRemovalAlways) {
  installOffice(OfficeApplication::Excel, "16.80.1");
  machine.writeFile(kOldAddIn, "old add-in", "alice");

  ASSERT_EQ(install(payload("QuillarExcelAddin.xlam")), 0);
  EXPECT_EQ(machine.readFile(kOldAddIn),
            GetParam().installLeavesOldAddIn ? "old add-in" : "Blank SaveAsKorvathPDF.xlam\n");

  // Written again because on 14.7 the install has already blanked it. Without this, the check
  // after `remove` would pass there even if the removal did nothing.
  machine.writeFile(kOldAddIn, "old add-in", "alice");
  remove();
  EXPECT_EQ(machine.readFile(kOldAddIn), "Blank SaveAsKorvathPDF.xlam\n");
  EXPECT_EQ(machine.readFile(kAddIn), "Blank QuillarExcelAddin.xlam\n");
  EXPECT_FALSE(machine.exists(kScript));
}

INSTANTIATE_TEST_SUITE_P(Versions, ExcelOnMacOS,
                         testing::Values(MacOSCase{"14.7", false}, MacOSCase{"15.0", true}),
                         [](const auto& info) {
                           // GoogleTest does not accept a dot in a test name, so "14.7" becomes
                           // "macOS14_7".
                           std::string name = info.param.version;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return "macOS" + name;
                         });

TEST_F(ExcelAddIn, ARemovalWithNothingInstalledSaysSoForEachFile) {
  installOffice(OfficeApplication::Excel, "16.80.1");
  clearLog();
  remove();
  // Compared in full and in order: shared add-in, old add-in, script. The double space belongs to
  // the logged text.
  EXPECT_THAT(loggedAboutAddIns(),
              ElementsAre("Excel Add-in  not present at path " + kAddIn,
                          "Excel Add-in  not present at path " + kOldAddIn,
                          "Excel Add-in script not present at path " + kScript));
}

TEST_F(ExcelAddIn, ARemovalWithoutATrackLeavesTheAddInsButTakesTheScript) {
  installOffice(OfficeApplication::Excel, "16.80.1");
  machine.writeFile(kAddIn, "add-in");
  machine.writeFile(kScript, "script", "alice");
  // A missing track, an empty one and one that climbs out of its folder are all treated alike. The
  // script needs no track to be found, so it goes in each round.
  for (const std::optional<std::string>& track :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("../KX")}) {
    // The round before deleted the script, so it is put back. The add-in is written only once, as
    // it has to survive all three rounds.
    machine.writeFile(kScript, "script", "alice");
    remove(track);
    EXPECT_EQ(machine.readFile(kAddIn), "add-in");
    EXPECT_FALSE(machine.exists(kScript));
  }
}

TEST_F(ExcelAddIn, APlantedGroupContainerLinkIsNotReplacedThrough) {
  if (!isRoot()) GTEST_SKIP() << "links of another user need root";
  installOffice(OfficeApplication::Excel, "16.80.1");
  const std::string excelFolder = std::string(kAliceUserContent) + "/Startup.localized/Excel";
  // The real folder has to go before a link can take its place. The link's target holds a file of
  // the same name, so a removal that followed the link would overwrite root's file with the blank.
  removeFromMachine(excelFolder);
  machine.writeFile("/Library/Preferences/Excel/SaveAsKorvathPDF.xlam", "root's");
  plantLink(excelFolder, "/Library/Preferences/Excel", "alice");
  clearLog();

  remove();

  EXPECT_EQ(machine.readFile("/Library/Preferences/Excel/SaveAsKorvathPDF.xlam"), "root's");
  EXPECT_THAT(loggedAboutAddIns(),
              Contains(testing::AllOf(
                  testing::StartsWith("Error while copying blank Excel addin fom path [" +
                                      payload("BlankAddin/SaveAsKorvathPDF.xlam") + "] to path [" +
                                      kOldAddIn + "] Error=["),
                  testing::HasSubstr("a symbolic link that another user made"))));
}

class ExcelAddInWithoutConsoleUser : public ExcelAddIn {
 protected:
  // False means that nobody is logged in at the console, so there is no user whose folders the
  // install could work on.
  ExcelAddInWithoutConsoleUser() : ExcelAddIn(false) {}
};

TEST_F(ExcelAddInWithoutConsoleUser, InstallsForTheMachineOnlyAndFails) {
  installOffice(OfficeApplication::Excel, "16.80.1");
  machine.writeFile(kOldAddIn, "old add-in", "alice");
  // Reports failure although the shared add-in is installed: the part for the user could not be
  // done, so the old add-in stays and no script appears.
  EXPECT_EQ(install(payload("QuillarExcelAddin.xlam")), -1);
  EXPECT_EQ(machine.readFile(kAddIn), "QuillarExcelAddin.xlam of track KX\n");
  EXPECT_EQ(machine.readFile(kOldAddIn), "old add-in");
  EXPECT_FALSE(machine.exists(kScript));
}

}  // namespace
