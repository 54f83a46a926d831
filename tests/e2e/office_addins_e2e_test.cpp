// The real helper removing an editor copy whose installer put its add-ins
// into Office 2016 and later and beside Word 2011: the removal takes them
// out or blanks them, and the end of the run installs again those of the
// editor copy that stays, unless that copy gets no add-ins. Office's places
// are compared with the machine as it was before: only the add-ins and the
// console user's scripts change.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "tests/e2e/helper_run.h"
#include "tests/support/machine_manifest.h"

namespace quiltest {
namespace {

using simulator::OfficeApplication;
using simulator::ProductCopySpec;
using testing::ElementsAreArray;
using testing::UnorderedElementsAreArray;

// Word, PowerPoint and Excel each have their add-in in a subfolder here. These strings are built
// at start-up in the order they are defined, so this one has to stay above the paths that begin
// with it.
const std::string kStartup =
    "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup";
const std::string kWordAddIn = kStartup + "/Word/linkCreation.dotm";
const std::string kPowerpointAddIn = kStartup + "/Powerpoint/SaveAsKorvathPDF.ppam";
const std::string kExcelAddIn = kStartup + "/Excel/QuillarExcelAddin.xlam";
const std::string kWord2011AddIn =
    "/Applications/Microsoft Office 2011/Office/Startup/Word/linkCreation.dotm";
// Ends in the middle of a folder name: adding "Word/QuillarUtils.scpt" gives the folder
// com.microsoft.Word and the script in it.
const std::string kScripts = "/Users/alice/Library/Application Scripts/com.microsoft.";
const std::string kWordScript = kScripts + "Word/QuillarUtils.scpt";
const std::string kPowerpointScript = kScripts + "Powerpoint/QuillarUtils.scpt";
const std::string kExcelScript = kScripts + "Excel/QuillarUtils.scpt";
// Lies under Korvath, which isOfficePlace does not count, so a change here never shows among the
// changed places and the test reads the file on its own.
const std::string kFramework =
    "/Library/Application Support/Korvath/MACPGSM/MacPGSM.framework/Versions/A/MacPGSM";
// The request names this path literally, so it must be where installQuillar puts the KX copy; the
// test does not use the path that call returns.
const std::string kRemoved = "/Applications/Korvath Quillar KX/Korvath Quillar Pro.app";

// Office's places on the machine: its applications, its start-up folders,
// and what it keeps in each home.
bool isOfficePlace(const std::string& path) {
  // Prefixes are compared as plain text: the space after "Microsoft" takes in names such as
  // "Microsoft Office 2011", and the Application Support prefix matches whatever continues it.
  if (path.starts_with("/Applications/Microsoft ") ||
      path.starts_with("/Library/Application Support/Microsoft"))
    return true;
  // The match starts right after "Library/", so "Containers" does not cover "Group Containers" and
  // both are listed.
  for (const char* user : {"alice", "sam"})
    for (const char* folder : {"Application Scripts", "Group Containers", "Containers"})
      if (path.starts_with("/Users/" + std::string(user) + "/Library/" + folder)) return true;
  return false;
}

// What lies at a place after the run: nothing, a track's blank add-in, or
// the payload file of a track.
struct Content {
  enum { Gone, Blank, FromTrack } kind;
  std::string track;
};
constexpr Content kGone{Content::Gone, ""};
constexpr Content kBlank{Content::Blank, ""};
Content from(std::string track) { return {Content::FromTrack, std::move(track)}; }

// For a path without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path comes
// back.
std::string fileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

struct OfficeRunCase {
  const char* name;
  // The editor copy that stays, installed after the removed one.
  std::optional<ProductCopySpec> stays;
  // The complete set of Office paths the run changes: a change elsewhere fails the test, and so
  // does a listed place that did not change. kWordScript has to be a key, because the test looks
  // it up with at(), which throws for a missing one.
  std::map<std::string, Content> places;
  // The framework's contents in its shared place; none: gone.
  std::optional<std::string> frameworkOfTrack;
  // Each entry stops after its opening bracket; the test adds the surviving copy's path and "]",
  // since that path is known only once the copy is installed.
  std::vector<std::string> addInOutcomes;
  friend void PrintTo(const OfficeRunCase& c, std::ostream* out) { *out << c.name; }
};

class OfficeAddInsEndToEnd : public testing::TestWithParam<OfficeRunCase> {
 protected:
  OfficeAddInsEndToEnd() : machine(MachineOptions{.trustTestSigning = true}) {
    installToolBundle(machine, SenderKind::SignedTool);
  }

  // The system log's outcome lines of the add-in hand-overs.
  std::vector<std::string> addInOutcomes() const {
    std::istringstream log(machine.readFile("/private/var/log/system.log"));
    std::vector<std::string> outcomes;
    for (std::string line; std::getline(log, line);) {
      // Drops the prefix up to the first "]: " so that the sender's name starts the message. The
      // search for "Addin" then matches both "WordAddin" and "Powerpoint Addin".
      const std::string message = line.substr(line.find("]: ") + 3);
      if ((message.starts_with("RemoverTool: ") || message.starts_with("Uninstaller: ")) &&
          message.find("Addin") != std::string::npos)
        outcomes.push_back(message);
    }
    return outcomes;
  }

  void expectOwnedByTheConsoleUser(const std::string& path) const {
    struct stat status;
    // lstat looks at the item itself, so a link left in the script's place would show its own
    // owner and mode, not those of its target.
    ASSERT_EQ(::lstat(machine.host(path).c_str(), &status), 0) << path;
    EXPECT_EQ(status.st_uid, machine.user("alice").uid) << path;
    EXPECT_EQ(status.st_gid, simulator::kStaffGroupId) << path << ": group staff";
    EXPECT_EQ(status.st_mode & 07777, 0755u) << path;
  }

  TestMachine machine;
};

TEST_P(OfficeAddInsEndToEnd, TheRemovalTakesTheAddInsOutAndTheCopyThatStaysGetsItsOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "the console user's scripts are theirs: needs root";
  for (const auto application :
       {OfficeApplication::Word, OfficeApplication::PowerPoint, OfficeApplication::Excel})
    machine.installOfficeApplication({application, "16.89.1"});
  machine.installOfficeApplication({OfficeApplication::Word, "14.7.7"});
  machine.installQuillar({.track = "KX", .version = "21.001.20145"});
  std::optional<std::string> survivor;
  if (GetParam().stays) survivor = machine.installQuillar(*GetParam().stays);
  // The add-ins laid are the removed track's, so a place that afterwards reads "of track Classic"
  // shows that the run wrote it.
  machine.installOfficeAddIns("KX");
  // Taken after all the installing, or the set-up itself would count as changes made by the run.
  const auto before = MachineManifest::of(machine.hostRoot());

  const auto run = runHelper(machine, SenderKind::SignedTool,
                             {{"--delay", "2", "--quillar", kRemoved, "--cleaner", kToolBundle}});
  ASSERT_EQ(run.helperExitStatus, 0);

  std::set<std::string> changed;
  for (const std::string& change :
       before.changesOutside(MachineManifest::of(machine.hostRoot()), {})) {
    // The path lies between the first ": " and the next " (": "x: /Library/a (y)" gives
    // "/Library/a". A path that itself held " (" would be cut short there.
    const auto start = change.find(": ") + 2;
    const std::string path = change.substr(start, change.find(" (", start) - start);
    if (isOfficePlace(path)) changed.insert(path);
  }
  std::vector<std::string> places;
  for (const auto& [place, content] : GetParam().places) {
    places.push_back(place);
    // Without this, a place expected to be gone would pass even if the set-up had never put
    // anything there.
    ASSERT_TRUE(before.holds(place)) << place << " was laid";
    switch (content.kind) {
      case Content::Gone:
        EXPECT_FALSE(machine.exists(place)) << place;
        break;
      case Content::Blank:
        EXPECT_EQ(machine.readFile(place), "Blank " + fileName(place) + "\n") << place;
        break;
      case Content::FromTrack:
        // A missing file becomes a recorded failure, and the break leaves only the switch, so the
        // remaining places are still checked.
        if (!machine.exists(place)) {
          ADD_FAILURE() << place << " is not there";
          break;
        }
        EXPECT_EQ(machine.readFile(place), fileName(place) + " of track " + content.track + "\n")
            << place;
        break;
    }
  }
  EXPECT_THAT(changed, UnorderedElementsAreArray(places)) << "and nothing else of Office's";

  if (GetParam().frameworkOfTrack)
    EXPECT_EQ(machine.readFile(kFramework),
              "MacPGSM of track " + *GetParam().frameworkOfTrack + "\n");
  else
    EXPECT_FALSE(machine.exists(kFramework));
  std::vector<std::string> outcomes = GetParam().addInOutcomes;
  // Turns "... ownership to [" into the full line with the surviving copy's path. With no survivor
  // the expected list is empty and nothing is completed.
  for (std::string& outcome : outcomes) outcome += survivor.value_or("") + "]";
  EXPECT_THAT(addInOutcomes(), ElementsAreArray(outcomes));
  // Ownership matters only where the scripts were installed again; in the other cases they are
  // gone and lstat would fail.
  if (GetParam().places.at(kWordScript).kind == Content::FromTrack) {
    expectOwnedByTheConsoleUser(kWordScript);
    expectOwnedByTheConsoleUser(kExcelScript);
    EXPECT_EQ(machine.ownerName(kPowerpointScript), "root") << "PowerPoint's gets no attributes";
  }
}

// Word's add-ins and the scripts disappear, while the PowerPoint and Excel files stay in place
// with blank contents.
const std::map<std::string, Content> kAllTakenOut = {
    {kWordAddIn, kGone},   {kWord2011AddIn, kGone}, {kPowerpointAddIn, kBlank},
    {kExcelAddIn, kBlank}, {kWordScript, kGone},    {kPowerpointScript, kGone},
    {kExcelScript, kGone},
};

INSTANTIATE_TEST_SUITE_P(
    Runs, OfficeAddInsEndToEnd,
    testing::Values(
        OfficeRunCase{"NoCopyStays", std::nullopt, kAllTakenOut, std::nullopt, {}},
        OfficeRunCase{"ACopyOfAnotherTrackStays",
                      ProductCopySpec{.track = "Classic", .version = "20.001.30002"},
                      {{kWordAddIn, from("Classic")},
                       {kWord2011AddIn, kGone},
                       {kPowerpointAddIn, from("Classic")},
                       {kExcelAddIn, from("Classic")},
                       {kWordScript, from("Classic")},
                       {kPowerpointScript, from("Classic")},
                       {kExcelScript, from("Classic")}},
                      "Classic",
                      {"RemoverTool: Successfully transfered the WordAddin ownership to [",
                       "Uninstaller: Successfully transfered the Powerpoint Addin ownership to [",
                       "RemoverTool: Successfully transfered the ExcelAddin ownership to ["}},
        OfficeRunCase{
            "AUnifiedSingleClientCopyNotInEditorModeStays",
            ProductCopySpec{.track = "Trunk",
                            .version = "24.002.20191",
                            .unified = simulator::UnifiedInstallSpec{.singleClient = true}},
            kAllTakenOut,
            std::nullopt,
            {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quiltest
