// The remover's Office hooks on a machine with Office 2016 and later: the
// hand-over of the add-ins to the editor copy that stays, and the removal
// hooks of the uninstall sequence.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cleaner-helper/office/OfficeAddInTransfer.h"
#include "cleaner-helper/office/QuilInstallPageSmithWordAddIn.h"
#include "cleaner-helper/remover/TFRemoverTool.h"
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
using testing::IsEmpty;
using testing::IsSupersetOf;
using testing::Not;
using testing::StartsWith;

// Drives the remover's Office hooks against a simulated machine and reads back the add-in files,
// the scripts and the system log. The hand-over cases pass a staying copy to the Word, PowerPoint
// and Excel transfers and tell from the files' text which track's payload they came from. The
// removal cases start from a finished hand-over and check which files are deleted and which are
// overwritten with a blank one. Cases that install a further copy clear the log before the call
// under test, so that just the hooks' own lines are compared.
const std::string kWordAddIn = std::string(kStartup) + "/Word/linkCreation.dotm";
const std::string kPowerpointAddIn = std::string(kStartup) + "/Powerpoint/SaveAsKorvathPDF.ppam";
const std::string kExcelAddIn = std::string(kStartup) + "/Excel/QuillarExcelAddin.xlam";
const std::string kGroupContainerWordAddIn =
    std::string(kAliceUserContent) + "/Startup.localized/Word/linkCreation.dotm";
const std::string kGroupContainerPowerpointAddIn =
    std::string(kAliceUserContent) + "/Startup.localized/Powerpoint/SaveAsKorvathPDF.ppam";
// Here the Excel add-in has another file name than in the machine-wide folder,
// SaveAsKorvathPDF.xlam instead of QuillarExcelAddin.xlam, so neither path can be derived from the
// other.
const std::string kGroupContainerExcelAddIn =
    std::string(kAliceUserContent) + "/Startup.localized/Excel/SaveAsKorvathPDF.xlam";
const std::string kSharedFramework =
    "/Library/Application Support/Korvath/MACPGSM/MacPGSM.framework";

std::string scriptOf(std::string_view application) {
  return std::string(kAliceScripts) + "/com.microsoft." + std::string(application) +
         "/QuillarUtils.scpt";
}

class OfficeHooks : public OfficeTest {
 protected:
  // The order counts: the framework must go because the Word hand-over fails on one in place, and
  // the log is emptied last so that no line of the set-up reaches a case. The context's track
  // stands for the copy being removed, and the blanking hooks go by it.
  OfficeHooks() : remover(machine.services()) {
    remover.context().copy.track = "KX";
    installOffice2016();
    takeAwayTheFrameworkInPlace();
    clearLog();
  }

  // As the removal of the other copies leaves the machine: the framework in
  // place went with their add-ins. An installer lays one where none is.
  void takeAwayTheFrameworkInPlace() { removeFromMachine(kSharedFramework); }

  void handOverAll(const std::optional<std::string>& newOwner) {
    remover.transferOwnershipOfWordAddin(newOwner);
    remover.transferOwnershipOfPptAddin(newOwner);
    // The remover asks its new-owner query; the same copy stands in for it.
    handOverExcel(newOwner, newOwner);
  }
  void handOverExcel(const std::optional<std::string>& newOwner,
                     const std::optional<std::string>& trackOwner) {
    // The transfer gets the query as a function and calls it when it needs the track. The counter
    // shows whether it was reached, and trackOwner can differ from newOwner so that a case can
    // tell which of the two decides.
    TransferExcelAddinOwnership(machine.services(), newOwner, [&] {
      ++newOwnerQueries;
      return trackOwner;
    });
  }
  // The copy's Info dictionary with its "TrackName" replaced or taken out.
  void setTrackName(const std::string& app, const std::optional<std::string>& track) {
    // The dictionary is copied out, changed and written back whole, so the other keys stay as they
    // were.
    auto info = *machine.readPlist(app + "/Contents/Info.plist").value.asDictionary();
    if (track)
      info["TrackName"] = *track;
    else
      info.erase("TrackName");
    machine.writeFile(app + "/Contents/Info.plist",
                      *plist::serialize(plist::Value(info), plist::Format::Xml));
  }

  TFRemoverTool remover;
  int newOwnerQueries = 0;
};

TEST_F(OfficeHooks, AnEditorCopyOfTrackKXReceivesAllThreeAddIns) {
  handOverAll(editor);

  // The payload files hold their own name and track, so a file taken from another track's folder
  // would fail here.
  EXPECT_EQ(machine.readFile(kWordAddIn), "linkCreation.dotm of track KX\n");
  EXPECT_EQ(machine.readFile(kPowerpointAddIn), "SaveAsKorvathPDF.ppam of track KX\n");
  EXPECT_EQ(machine.readFile(kExcelAddIn), "QuillarExcelAddin.xlam of track KX\n");
  for (const char* application : {"Word", "Powerpoint", "Excel"})
    EXPECT_EQ(machine.readFile(scriptOf(application)), "QuillarUtils.scpt of track KX\n");
  EXPECT_EQ(newOwnerQueries, 1);
  // A superset is enough because the transfers may log more. The texts are compared to the letter,
  // including the Uninstaller prefix that the PowerPoint hook uses.
  EXPECT_THAT(
      loggedAboutAddIns(),
      IsSupersetOf(
          {"RemoverTool: Successfully transfered the WordAddin ownership to [" + editor + "]",
           "Uninstaller: Successfully transfered the Powerpoint Addin ownership "
           "to [" +
               editor + "]",
           "RemoverTool: Successfully transfered the ExcelAddin ownership to [" + editor + "]"}));
}

TEST_F(OfficeHooks, NoHandOverToWhatIsNotAnEditorCopy) {
  const std::string viewer = machine.installPerusa({.track = "DC", .version = "24.1"});
  machine.writeFile("/Applications/Notes.app", "a file, not a bundle");
  clearLog();
  // The owners range from nothing at all to a real app bundle of another kind: the check has to
  // look at what the path holds, not just at whether it exists.
  for (const std::optional<std::string>& owner :
       {std::optional<std::string>(), std::optional<std::string>("/Applications/Gone.app"),
        std::optional<std::string>(viewer),
        std::optional<std::string>("/Applications/Microsoft Word.app"),
        std::optional<std::string>("/Applications/Notes.app")}) {
    handOverAll(owner);
  }
  // The whole log is compared here, so not even the lookup of the console user may have been
  // logged: the owner is turned down before that step.
  EXPECT_THAT(logged(), IsEmpty());
  EXPECT_EQ(newOwnerQueries, 0);
  EXPECT_FALSE(machine.exists(kWordAddIn));
  EXPECT_FALSE(machine.exists(kPowerpointAddIn));
  EXPECT_FALSE(machine.exists(kExcelAddIn));
}

TEST_F(OfficeHooks, ACopyWithoutAUsableTrackNameReceivesNoWordOrPowerpointAddIn) {
  // A missing key, an empty text and a name that would lead out of the payload folder are handled
  // alike. With "../KX" joined to the MACPGSM folder, the path would point beside it, at
  // Korvath/KX.
  for (const std::optional<std::string>& track :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("../KX")}) {
    setTrackName(editor, track);
    clearLog();
    remover.transferOwnershipOfWordAddin(editor);
    remover.transferOwnershipOfPptAddin(editor);
    // ElementsAre allows no further line, so both hooks must stop at their track check. Excel is
    // left out because it takes its track from the query.
    EXPECT_THAT(loggedAboutAddIns(),
                ElementsAre("RemoverTool: Not able to transfer ownership of Word Addin as the "
                            "track info is not available for [" +
                                editor + "]",
                            "Uninstaller: Could not transfer Powerpoint ownership. No TrackName "
                            "info found in app [" +
                                editor + "]"));
  }
  EXPECT_FALSE(machine.exists(kWordAddIn));
  EXPECT_FALSE(machine.exists(kPowerpointAddIn));
}

// The copy never replaces a framework in place: the Word add-in is not
// installed then, and the other two still are.
TEST_F(OfficeHooks, AFrameworkInPlaceStaysAndStopsOnlyTheWordHandOver) {
  machine.installQuillar({.track = "Classic", .version = "20.1"});
  ASSERT_EQ(machine.readFile(kSharedFramework + "/Versions/A/MacPGSM"),
            "MacPGSM of track Classic\n");
  clearLog();

  handOverAll(editor);

  EXPECT_EQ(machine.readFile(kSharedFramework + "/Versions/A/MacPGSM"),
            "MacPGSM of track Classic\n");
  EXPECT_FALSE(machine.exists(kWordAddIn));
  EXPECT_EQ(machine.readFile(kPowerpointAddIn), "SaveAsKorvathPDF.ppam of track KX\n");
  EXPECT_EQ(machine.readFile(kExcelAddIn), "QuillarExcelAddin.xlam of track KX\n");
  EXPECT_THAT(loggedAboutAddIns(),
              Contains("Error in copying MacPGSM.framework from " + payload("MacPGSM.framework") +
                       " to " + kSharedFramework +
                       ". Error = [An item named \u201cMacPGSM.framework\u201d already exists.]"));
  EXPECT_THAT(loggedAboutAddIns(), Not(Contains(StartsWith("RemoverTool: Successfully transfered "
                                                           "the WordAddin"))));
}

TEST_F(OfficeHooks, AFrameworkThatCannotBeCopiedStopsTheWordHandOver) {
  // A pipe is nothing a copy is made of.
  ASSERT_EQ(::mkfifo(machine.host(payload("MacPGSM.framework/pipe")).c_str(), 0644), 0);
  clearLog();

  remover.transferOwnershipOfWordAddin(editor);

  // Just the pipe is looked for: the case leaves open whether other parts of the framework were
  // already copied when the error came.
  EXPECT_FALSE(machine.exists(kSharedFramework + "/pipe"));
  EXPECT_FALSE(machine.exists(kWordAddIn));
  EXPECT_THAT(loggedAboutAddIns(), Contains(StartsWith("Error in copying MacPGSM.framework from " +
                                                       payload("MacPGSM.framework") + " to " +
                                                       kSharedFramework + ". Error = [")));
  EXPECT_THAT(loggedAboutAddIns(), Not(Contains(StartsWith("RemoverTool: "))));
}

TEST_F(OfficeHooks, AMissingFrameworkIsSaidAndTheWordAddInStillGoesIn) {
  const std::string framework = payload("MacPGSM.framework");
  removeFromMachine(framework);

  remover.transferOwnershipOfWordAddin(editor);

  EXPECT_EQ(machine.readFile(kWordAddIn), "linkCreation.dotm of track KX\n");
  // Unlike a copy that fails, a source that is not there does not stop the hand-over: both the
  // complaint and the success line are expected.
  EXPECT_THAT(loggedAboutAddIns(),
              IsSupersetOf({"RemoverTool: Not able to transfer ownership of WordAddin as the "
                            "WordAddin is not present at [" +
                                framework + "]",
                            "RemoverTool: Successfully transfered the WordAddin ownership to [" +
                                editor + "]"}));
}

TEST_F(OfficeHooks, ACopyOfTrack2015GetsOnlyThePowerpointAddInWithoutScript) {
  const std::string copy2015 = machine.installQuillar({.track = "2015", .version = "15.1"});
  // The install may have laid a framework again; left in place, it alone would stop the Word
  // hand-over and hide what the track does.
  takeAwayTheFrameworkInPlace();
  clearLog();

  handOverAll(copy2015);

  EXPECT_FALSE(machine.exists(kWordAddIn));
  EXPECT_EQ(machine.readFile(kPowerpointAddIn), "SaveAsKorvathPDF.ppam of track 2015\n");
  EXPECT_FALSE(machine.exists(scriptOf("Powerpoint")));
  EXPECT_FALSE(machine.exists(kExcelAddIn));
  EXPECT_THAT(loggedAboutAddIns(),
              IsSupersetOf({std::string("RemoverTool: Failed to transfer WordAddin ownership"),
                            "Uninstaller: Successfully transfered the Powerpoint Addin ownership "
                            "to [" +
                                copy2015 + "]",
                            std::string("Skip transfering ownership of Excel Addin. Track "
                                        "[2015] is not supported yet.")}));
}

TEST_F(OfficeHooks, TheExcelTrackComesFromTheNewOwnerQuery) {
  const std::string classic = machine.installQuillar({.track = "Classic", .version = "20.1"});
  clearLog();

  // The new owner is the KX copy but the query answers the Classic one, and the payload comes from
  // Classic: newOwner opens the way, the query's copy picks the track.
  handOverExcel(editor, classic);
  EXPECT_EQ(machine.readFile(kExcelAddIn), "QuillarExcelAddin.xlam of track Classic\n");

  clearLog();
  handOverExcel(editor, std::nullopt);
  EXPECT_THAT(loggedAboutAddIns(), IsEmpty()) << "no track, no message";
}

// The hand-over takes only the tracks as they are spelled: one in another
// case is skipped, though its payload is there to install from.
TEST_F(OfficeHooks, TheExcelHandOverComparesTheTrackAsItIsSpelled) {
  const struct Case {
    const char* track;
    bool installed;
  } cases[] = {{"Classic", true}, {"classic", false}, {"KX", true}, {"kx", false}, {"BETA", false}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.track);
    const std::string owner =
        machine.installQuillar({.track = test.track,
                                .version = "20.1",
                                .place = "/Applications/" + std::string(test.track)});
    // Without this, a skipped case could pass because the payload was missing and not because of
    // the spelling.
    ASSERT_TRUE(machine.exists("/Library/Application Support/Korvath/MACPGSM/" +
                               std::string(test.track) + "/QuillarExcelAddin.xlam"));
    // The cases share one machine, so the add-in that "KX" installed would otherwise make the
    // following "kx" look installed too.
    removeFromMachine(kExcelAddIn);
    clearLog();

    handOverExcel(editor, owner);

    EXPECT_EQ(machine.exists(kExcelAddIn), test.installed);
    const std::string skipped = "Skip transfering ownership of Excel Addin. Track [" +
                                std::string(test.track) + "] is not supported yet.";
    if (test.installed)
      EXPECT_THAT(loggedAboutAddIns(), Not(Contains(skipped)));
    else
      EXPECT_THAT(loggedAboutAddIns(), ElementsAre(skipped));
  }
}

TEST_F(OfficeHooks, TheRemovalHooksTakeEveryAddInOutOrBlankIt) {
  // The hand-over fills the machine-wide folder and the scripts; alice's older files below add the
  // second place the hooks have to visit.
  handOverAll(editor);
  machine.writeFile(kGroupContainerWordAddIn, "older", "alice");
  machine.writeFile(kGroupContainerPowerpointAddIn, "older", "alice");
  machine.writeFile(kGroupContainerExcelAddIn, "older", "alice");
  machine.setUserPref("alice", "com.microsoft.Powerpoint", "14\\AddIns\\AddIns\\SaveAsKorvathPDF",
                      plist::Value("/x"));
  clearLog();

  remover.deletePageSmithWordAddInForOffice2016();
  remover.deletePageSmithWordAddInForOffice2011(std::string(kWord2011AddInSuffix));
  remover.deletePageSmithPowerpointAddInForOffice2016();
  remover.deletePageSmithExcelAddInForOffice2016();

  // Word's add-in is deleted in both places, PowerPoint's just in the group container, Excel's in
  // neither; the scripts of all three go.
  for (const std::string& gone :
       {kWordAddIn, kGroupContainerWordAddIn, scriptOf("Word"), kGroupContainerPowerpointAddIn,
        scriptOf("Powerpoint"), scriptOf("Excel")})
    EXPECT_FALSE(machine.exists(gone)) << gone;
  // The files that stay are overwritten with the blank kept under their own names, which is why
  // the two Excel files end up with different texts.
  EXPECT_EQ(machine.readFile(kPowerpointAddIn), "Blank SaveAsKorvathPDF.ppam\n");
  EXPECT_EQ(machine.readFile(kExcelAddIn), "Blank QuillarExcelAddin.xlam\n");
  EXPECT_EQ(machine.readFile(kGroupContainerExcelAddIn), "Blank SaveAsKorvathPDF.xlam\n");
  EXPECT_EQ(machine.readPlist("/Users/alice/Library/Preferences/com.microsoft.Powerpoint.plist")
                .value.asDictionary()
                ->size(),
            1u)
      << "the hooks never touch Office 2011's PowerPoint entries";
  EXPECT_THAT(loggedAboutAddIns(),
              Contains("Unable to determine Word Application path, not uninstalling"));
}

TEST_F(OfficeHooks, TheRemovalHooksBlankFromTheRemovedCopysTrack) {
  handOverAll(editor);
  const std::string classicBlank =
      "/Library/Application Support/Korvath/MACPGSM/Classic/BlankAddin/SaveAsKorvathPDF.ppam";
  // A text of its own lets the check tell Classic's blank from the KX one, which would read "Blank
  // SaveAsKorvathPDF.ppam".
  machine.writeFile(classicBlank, "Classic's blank");
  // The add-in in place came from KX, yet the blank is looked up by the track in the context, so a
  // wrong track there would blank from the wrong folder.
  remover.context().copy.track = "Classic";

  remover.deletePageSmithPowerpointAddInForOffice2016();

  EXPECT_EQ(machine.readFile(kPowerpointAddIn), "Classic's blank");
}

}  // namespace
