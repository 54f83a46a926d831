// Office applications and the editor's add-in payload as the machine builder
// lays them, through its library and its verbs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/file_url.h"
#include "platform/launch_services.h"
#include "simulator/testing/test_machine.h"
#include "tests/simulator/machine_cli.h"

namespace {

using quiltest::MachineOptions;
using quiltest::TestMachine;
using simulator::OfficeApplication;
using testing::ElementsAre;
using testing::IsEmpty;

// Each track's files sit in a subfolder named after the track, such as KX. The path itself also
// holds the framework that the tracks share.
constexpr const char* kPayload = "/Library/Application Support/Korvath/MACPGSM";

// Gives each test a fresh machine with two users, so a test can tell what goes to one user from
// what goes to both.
class OfficeApplications : public testing::Test {
 protected:
  OfficeApplications() : machine(MachineOptions{.users = {{"alice", {}}, {"bob", {}}}}) {}

  // The applications that edit a document of that name, as paths.
  std::vector<std::string> editorsOf(std::string_view document) const {
    // No test creates the document. A name like "a.docx" becomes a file URL under /private/tmp,
    // and the tests vary its extension to pick the document type. The order of the answer is kept,
    // which matters to the ElementsAre checks.
    std::vector<std::string> paths;
    const auto urls = machine.services().launchServices.applicationUrlsForUrl(
        platform::fileUrlForPath(std::string("/private/tmp/") + std::string(document), false),
        platform::kLaunchServicesRoleEditor);
    for (const auto& url : urls.value())
      paths.push_back(platform::pathOfFileUrl(url).value_or(url));
    // A URL that yields no path was added as it stands above, so it shows up in a failed match
    // instead of dropping out of the list.
    return paths;
  }
  // Takes a path as the machine sees it and looks at its place on the host. Because lstat does not
  // follow links, a symbolic link to a folder gives false, and so does a missing path.
  bool isFolder(const std::string& macPath) const {
    struct stat status;
    return ::lstat(machine.host(macPath).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  }

  TestMachine machine;
};

TEST_F(OfficeApplications, EditTheirDocumentTypesOnceRegistered) {
  const std::string word2011 =
      machine.installOfficeApplication({OfficeApplication::Word, "14.7.7"});
  const std::string word = machine.installOfficeApplication({OfficeApplication::Word, "16.80.1"});
  const std::string powerpoint =
      machine.installOfficeApplication({OfficeApplication::PowerPoint, "15.25.16081800"});
  // The final false leaves this copy out of registration, in a user's own Applications folder. The
  // Excel query below must then find nothing although the application was installed.
  machine.installOfficeApplication(
      {OfficeApplication::Excel, "16.80.1", "/Users/alice/Applications", false});

  EXPECT_EQ(word2011, "/Applications/Microsoft Office 2011/Microsoft Word.app");
  EXPECT_EQ(word, "/Applications/Microsoft Word.app");
  // ElementsAre also checks the order: both Word copies edit the type, and the one installed first
  // comes first.
  EXPECT_THAT(editorsOf("a.docx"), ElementsAre(word2011, word));
  EXPECT_THAT(editorsOf("a.pptx"), ElementsAre(powerpoint));
  EXPECT_THAT(editorsOf("a.xlsx"), IsEmpty()) << "an unregistered copy is unknown";

  const auto info = machine.readPlist(powerpoint + "/Contents/Info.plist").value;
  EXPECT_EQ(info.stringForKey("CFBundleIdentifier"), "com.microsoft.Powerpoint");
  EXPECT_EQ(info.stringForKey("CFBundleVersion"), "15.25.16081800");
  // The short version keeps the first two parts of the full one: 15.25.16081800 becomes 15.25.
  EXPECT_EQ(info.stringForKey("CFBundleShortVersionString"), "15.25");
}

TEST_F(OfficeApplications, Office2011KeepsItsStartupFolderBesideTheApplications) {
  machine.installOfficeApplication({OfficeApplication::Word, "14.7.7"});
  EXPECT_TRUE(isFolder("/Applications/Microsoft Office 2011/Office/Startup/Word"));
  // Version 14 must leave none of the folders that the next test expects from version 16, neither
  // the machine's nor a user's.
  EXPECT_FALSE(machine.exists("/Library/Application Support/Microsoft"));
  EXPECT_FALSE(machine.exists("/Users/alice/Library/Group Containers"));
}

TEST_F(OfficeApplications, LaterOfficesLayTheMachinesAndEachUsersFolders) {
  machine.installOfficeApplication({OfficeApplication::Word, "16.80.1"});
  machine.installOfficeApplication({OfficeApplication::PowerPoint, "16.80.1"});
  const std::string startup =
      "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup";
  for (const char* folder : {"Word", "Powerpoint"}) {
    EXPECT_TRUE(isFolder(startup + "/" + folder)) << folder;
    EXPECT_EQ(machine.ownerName(startup + "/" + folder), "root");
  }
  for (const std::string user : {"alice", "bob"}) {
    const std::string library = "/Users/" + user + "/Library";
    const std::string content =
        library + "/Group Containers/UBF8T346G9.Office/User Content.localized";
    for (const std::string& folder :
         {content + "/Startup.localized/Word", content + "/Startup.localized/Powerpoint",
          content + "/Add-Ins", library + "/Application Scripts/com.microsoft.Word",
          library + "/Application Scripts/com.microsoft.Powerpoint",
          library + "/Containers/com.microsoft.Word/Data/Library/Preferences"}) {
      EXPECT_TRUE(isFolder(folder)) << folder;
      // Giving a folder to another user takes root on the host, so an unprivileged run checks just
      // that the folders exist.
      if (geteuid() == 0) {
        EXPECT_EQ(machine.ownerName(folder), user) << folder;
      }
    }
    EXPECT_EQ(machine.fileMode(library + "/Group Containers"), 0700u);
  }
}

TEST_F(OfficeApplications, AFolderAlreadyThereStaysAsItIs) {
  if (geteuid() != 0) GTEST_SKIP() << "owners need root";
  const std::string scripts = "/Users/alice/Library/Application Scripts/com.microsoft.Word";
  // Made before the installation and by a test running as root, so the folder starts out owned by
  // root. Had the installer taken over existing folders as it does new ones, the owner checked
  // below would be alice.
  machine.makeFolder(scripts, 0700);
  machine.installOfficeApplication({OfficeApplication::Word, "16.80.1"});
  EXPECT_EQ(machine.ownerName(scripts), "root");
  EXPECT_EQ(machine.fileMode(scripts), 0700u);
}

TEST_F(OfficeApplications, AnEditorCopyBringsItsTracksAddInPayload) {
  // Classic goes first on purpose: the last check depends on which track laid the shared
  // framework.
  machine.installQuillar({.track = "Classic", .version = "20.1"});
  machine.installQuillar({.track = "KX", .version = "24.1"});
  for (const char* name :
       {"linkCreation.dotm", "QuillarUtils.scpt", "SaveAsKorvathPDF.ppam", "QuillarExcelAddin.xlam",
        "BlankAddin/SaveAsKorvathPDF.ppam", "BlankAddin/QuillarExcelAddin.xlam",
        "BlankAddin/SaveAsKorvathPDF.xlam", "MacPGSM.framework/Versions/A/MacPGSM"})
    EXPECT_TRUE(machine.exists(std::string(kPayload) + "/KX/" + name)) << name;
  // A payload file's text names the file and its track, so reading it back shows which
  // installation wrote it.
  EXPECT_EQ(machine.readFile(std::string(kPayload) + "/KX/linkCreation.dotm"),
            "linkCreation.dotm of track KX\n");
  EXPECT_EQ(machine.readFile(std::string(kPayload) + "/MacPGSM.framework/Versions/A/MacPGSM"),
            "MacPGSM of track Classic\n")
      << "the first installer's framework stays in the shared place";
}

TEST_F(OfficeApplications, NoPayloadWhenAskedOrForVersion11) {
  // Two separate reasons for no payload: KX 24.1 would bring one but is told not to, while 11.0.23
  // is left at the default setting. Checking the common root covers both.
  machine.installQuillar({.track = "KX", .version = "24.1", .officeAddIns = false});
  machine.installQuillar({.version = "11.0.23"});
  EXPECT_FALSE(machine.exists(kPayload));
}

TEST_F(OfficeApplications, AnEditorsInstallerPutsItsAddInsWhereKnownOfficeApplicationsLoadThem) {
  const std::string word2011 =
      machine.installOfficeApplication({OfficeApplication::Word, "14.7.7"});
  machine.installOfficeApplication({OfficeApplication::Word, "16.80.1"});
  machine.installOfficeApplication({OfficeApplication::PowerPoint, "15.41"});
  machine.installOfficeApplication({OfficeApplication::Excel, "16.80.1", {}, false});
  machine.installQuillar({.track = "Classic", .version = "20.1"});
  machine.installQuillar({.track = "KX", .version = "24.1"});

  // Both tracks write to the same startup and script places, so the order decides the outcome.
  // Finding KX's text below proves that the later run replaced the files of the earlier one.
  machine.installOfficeAddIns("Classic");
  machine.installOfficeAddIns("KX");

  const std::string startup =
      "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup";
  EXPECT_EQ(machine.readFile(startup + "/Word/linkCreation.dotm"),
            "linkCreation.dotm of track KX\n");
  EXPECT_EQ(machine.readFile(startup + "/Powerpoint/SaveAsKorvathPDF.ppam"),
            "SaveAsKorvathPDF.ppam of track KX\n");
  // The 2011 copy has its own startup folder beside the application, so one run has to serve both
  // Word versions.
  EXPECT_EQ(machine.readFile("/Applications/Microsoft Office 2011/Office/Startup/Word/"
                             "linkCreation.dotm"),
            "linkCreation.dotm of track KX\n");
  EXPECT_FALSE(machine.exists(startup + "/Excel/QuillarExcelAddin.xlam"))
      << "launch services does not know Excel";
  for (const char* application : {"Word", "Powerpoint"}) {
    const std::string script = std::string("/Users/alice/Library/Application Scripts/") +
                               "com.microsoft." + application + "/QuillarUtils.scpt";
    EXPECT_EQ(machine.readFile(script), "QuillarUtils.scpt of track KX\n");
    EXPECT_EQ(machine.fileMode(script), 0755u);
    if (geteuid() == 0) {
      struct stat status;
      // An assertion that stops the test, because the group check below would otherwise read a
      // status that was never filled in.
      ASSERT_EQ(::lstat(machine.host(script).c_str(), &status), 0);
      EXPECT_EQ(machine.ownerName(script), "alice");
      EXPECT_EQ(status.st_gid, simulator::kStaffGroupId) << script;
    }
  }
  EXPECT_FALSE(
      machine.exists("/Users/bob/Library/Application Scripts/com.microsoft.Word/"
                     "QuillarUtils.scpt"))
      << "only the console user's";
}

TEST(OfficeVerb, OfficeAddInsOfATrackInstalledBefore) {
  TestMachine machine;
  machine.installOfficeApplication({OfficeApplication::Word, "16.80.1"});
  // Exit status 1 means the command was well formed but could not be done. Leaving out the track,
  // as in the next call, is a usage error with status 2.
  EXPECT_EQ(
      quiltest::quilMachine({"office-addins", machine.hostRoot(), "--track", "KX"}).exitStatus,
      quiltest::kMachineCliFailed)
      << "no copy of track KX brought its add-ins";
  EXPECT_EQ(quiltest::quilMachine({"office-addins", machine.hostRoot()}).exitStatus,
            quiltest::kMachineCliUsage);

  machine.installQuillar({.track = "KX", .version = "24.1"});
  // The verb runs as a separate process on the same host folder, so it has to find the track's
  // payload from what the library call above left on disk.
  const auto run = quiltest::quilMachine({"office-addins", machine.hostRoot(), "--track", "KX"});
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_EQ(machine.readFile("/Library/Application Support/Microsoft/Office365/"
                             "User Content.localized/Startup/Word/linkCreation.dotm"),
            "linkCreation.dotm of track KX\n");
}

TEST(OfficeVerb, InstallsTheApplicationsNamedOrAllThree) {
  TestMachine machine;
  auto run = quiltest::quilMachine({"office", machine.hostRoot(), "--version", "16.80.1"});
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  // Without --app all three are installed, and their paths are printed one to a line in this fixed
  // order.
  EXPECT_EQ(run.standardOutput,
            "/Applications/Microsoft Word.app\n/Applications/Microsoft PowerPoint.app\n"
            "/Applications/Microsoft Excel.app\n");

  // With --place the application goes straight into the named folder, and the version 14 startup
  // folder follows it there instead of going under /Applications.
  run = quiltest::quilMachine({"office", machine.hostRoot(), "--version", "14.7.7", "--app",
                               "powerpoint", "--place", "/Office 2011", "--unregistered"});
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_EQ(run.standardOutput, "/Office 2011/Microsoft PowerPoint.app\n");
  EXPECT_TRUE(machine.exists("/Office 2011/Office/Startup/PowerPoint"));

  // The first list spells out its type because bare nested braces would give the loop nothing to
  // deduce an element type from. The cases are a missing version and an application name the verb
  // does not accept.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"office", machine.hostRoot()},
        {"office", machine.hostRoot(), "--version", "16.1", "--app", "outlook"}}) {
    EXPECT_EQ(quiltest::quilMachine(bad).exitStatus, quiltest::kMachineCliUsage);
  }
}

TEST(OfficeVerb, QuillarWithoutOfficeAddIns) {
  TestMachine machine;
  // The same track and version do bring a payload in the library test above, so its absence here
  // comes from the option.
  const auto run = quiltest::quilMachine(
      {"quillar", machine.hostRoot(), "--track", "KX", "--version", "24.1", "--no-office-addins"});
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_FALSE(machine.exists(kPayload));
}

}  // namespace
