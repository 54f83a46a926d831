// What the builder installs with an editor copy beside its file list, laid
// out from the remover's own description, and the stand-ins of the
// products' own programs it installs.
#include "simulator/machine/editor_copies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "platform/code_signing.h"
#include "platform/dynamic_library.h"
#include "platform/hosted/conventions/receipts.h"
#include "protocol/EditorInstallation.h"
#include "simulator/products/product_layout.h"
#include "simulator/products/stand_in_behaviour.h"
#include "simulator/testing/test_machine.h"
#include "tests/simulator/machine_cli.h"
#include "tests/support/machine_environment.h"

namespace {

namespace conventions = platform::hosted::conventions;
namespace stand_ins = simulator::stand_ins;
using quiltest::TestMachine;
using simulator::RemoverToolSpec;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAreArray;

// The deployment library is opened only against this requirement: the identifier, an Apple-issued
// chain and the common name of the leaf certificate must all match.
constexpr const char* kDeploymentLibraryRequirement =
    "identifier \"com.korvath.KorvathDPL\" and anchor apple generic and "
    "certificate leaf[subject.CN] = \"Developer ID Application: Korvath Inc. (T7Q4W2X9KP)\"";

std::vector<std::string> receiptsOn(TestMachine& machine, std::string_view volume) {
  return conventions::receiptIdentifiers(machine.files(), volume);
}

// The identifiers the remover forgets for a copy of `track`, as pkgutil
// matches its patterns.
std::vector<std::string> matching(const std::vector<std::string>& identifiers,
                                  std::string_view track, bool onCopyVolume) {
  std::vector<std::string> matched;
  for (const auto& package : cleaner::kEditorPackages) {
    // A package's receipt lies either on the volume of the copy or on the startup volume, and the
    // caller picks which of the two groups to match.
    if (package.onCopyVolume != onCopyVolume) continue;
    // `regex_match` needs the whole identifier to fit the extended pattern, so an identifier that
    // merely contains a match is not counted.
    const std::regex pattern(cleaner::EditorPackagePattern(package, track), std::regex::extended);
    for (const auto& identifier : identifiers)
      if (std::regex_match(identifier, pattern)) matched.push_back(identifier);
  }
  // An identifier that fits two packages appears twice here, which makes the exact comparisons in
  // the receipt test fail on overlapping patterns.
  return matched;
}

// A file without an identity and one whose anchor isn't trusted both come back as "untrusted", so
// comparing with an identifier checks the signature's trust as well as its name.
std::string signingIdentifier(TestMachine& machine, std::string_view macPath) {
  const auto identity = machine.services().codeSigning.identityOfFile(macPath);
  return identity && identity->anchorTrusted ? identity->signingIdentifier : "untrusted";
}

class EditorCopiesTest : public testing::Test {
 protected:
  EditorCopiesTest() : machine(quiltest::MachineOptions{.users = {{"alice", {}}}}) {}
  // `machine` must stay declared before `environment`: members are built in order of declaration,
  // and the environment is made from the machine's host root. Destruction runs the other way, so
  // the environment ends while the machine still exists.
  TestMachine machine;
  // The deployment library acts on the machine of the process that loads it.
  quiltest::ScopedMachineEnvironment environment{machine.hostRoot()};
};

// Every receipt a copy leaves is one the remover's pattern of its own track
// forgets on the volume it lies on, and only that.
TEST_F(EditorCopiesTest, AUnifiedCopyLeavesAReceiptForEveryPackageOfItsTrack) {
  // The unified copy goes to an external volume, so its receipts are split between that volume and
  // the startup one.
  machine.installQuillar({.track = "KX",
                          .version = "21.001.20145",
                          .volume = "Ext Disk",
                          .unified = simulator::UnifiedInstallSpec{true, false}});
  // This copy names no volume, so all of its receipts lie on the startup volume, among the ones
  // the KX copy left there.
  machine.installQuillar({.version = "11.0.10"});
  const auto onCopyVolume = receiptsOn(machine, "/Volumes/Ext Disk");
  const auto onStartupVolume = receiptsOn(machine, "/");
  // The KX copy accounts for one receipt for each package. The other 7 belong to version 11: the 6
  // startup-volume ones and the single copy-volume one checked below.
  EXPECT_EQ(onCopyVolume.size() + onStartupVolume.size(), std::size(cleaner::kEditorPackages) + 7);

  // The match has to return the whole list, so the external volume holds no receipt that the KX
  // patterns would leave behind.
  EXPECT_THAT(matching(onCopyVolume, "KX", true), UnorderedElementsAreArray(onCopyVolume));
  EXPECT_EQ(matching(onStartupVolume, "KX", false).size(), 10u);
  EXPECT_EQ(matching(onStartupVolume, "11", false).size(), 6u);
  // The startup volume is also the copy's own volume for version 11, so its copy-volume package is
  // looked for there.
  EXPECT_THAT(matching(onStartupVolume, "11", true),
              ElementsAre("com.korvath.quillar.11.viewer.app.pkg"));

  const auto info = machine.readPlist(
      "/Volumes/Ext Disk/Applications/Korvath Quillar KX/Korvath Quillar "
      "Pro.app/Contents/Info.plist");
  EXPECT_EQ(info.value.find("QuilSCA")->numberBoolValue(), true);
  const auto configuration = machine.readPlist(
      "/Library/Application Support/Korvath/Quillar/KX/SupportFiles/Preferences/"
      "com.korvath.quillar.scainstaller.plist");
  EXPECT_EQ(configuration.value.find("bIsSingleClientApp")->numberBoolValue(), true);
  // The unified spec above ends in false, and this key follows it; the quil-machine test passes
  // `--editor-mode` and expects true.
  EXPECT_EQ(configuration.value.find("bIsSCQuilAppInstalled")->numberBoolValue(), false);
}

// Two copies of different tracks share the first four items, while each has a reference file named
// after its own track, `Quillar_KX` and `Quillar_11`.
TEST_F(EditorCopiesTest, EveryCopyBringsTheSharedItemsOnceAndItsOwnReference) {
  machine.installQuillar({.track = "KX", .version = "21.001.20145"});
  machine.installQuillar({.version = "11.0.10"});
  for (const char* item :
       {"/Library/Application Support/Korvath/Quillar/com.korvath.Quillar.Pro/uninstall.log",
        "/Library/Application Support/Korvath/Quillar/com.korvath.refinex/uninstall.log",
        "/Library/LaunchDaemons/com.korvath.Quillar.RemoverTool.plist",
        "/Library/PrivilegedHelperTools/com.korvath.Quillar.RemoverTool",
        "/Library/Application Support/Korvath/KorvathApplicationManager/KAMRefs/"
        "com.korvath.Quillar_KX.kamref",
        "/Library/Application Support/Korvath/KorvathApplicationManager/KAMRefs/"
        "com.korvath.Quillar_11.kamref"})
    EXPECT_TRUE(machine.exists(item)) << item;
  EXPECT_EQ(signingIdentifier(machine, stand_ins::kApplicationManagerLibrary),
            "com.korvath.KorvathDPL");
  EXPECT_EQ(signingIdentifier(machine, cleaner::kUpdaterUninstallerPath),
            "com.korvath.UPDKX.QuillarUpdaterUninstaller");
  // The cleaner tool carries its own copy of the library in its bundle, and that one must have the
  // same signing identifier as the application manager's.
  EXPECT_EQ(signingIdentifier(
                machine, machine.installCleanerTool() + "/Contents/Frameworks/KorvathDPL.dylib"),
            "com.korvath.KorvathDPL");
  // Neither spec above sets `removerTool`, so the bundle must not contain an uninstaller app.
  EXPECT_FALSE(machine.exists("/Applications/Korvath Quillar KX/Korvath Quillar Pro.app/" +
                              std::string(cleaner::kUninstallerApp)))
      << "a remover tool only on request";
}

TEST_F(EditorCopiesTest, TheRemoverToolLiesWhereTheHelperLooksForItByVersionAndPlace) {
  // The version decides between Contents/Helpers (21 and 22) and Contents/Support (11). The place
  // decides where the tool lies inside the uninstaller app, and under LaunchServices its file name
  // is the full identifier.
  const struct {
    simulator::ProductCopySpec copy;
    const char* tool;
  } cases[] = {
      {{.track = "KX", .version = "21.001.20145", .removerTool = RemoverToolSpec{}},
       "Contents/Helpers/Quillar Uninstaller.app/Contents/MacOS/RemoverTool"},
      {{.version = "11.0.10", .removerTool = RemoverToolSpec{}},
       "Contents/Support/Quillar Uninstaller.app/Contents/MacOS/RemoverTool"},
      {{.track = "Beta",
        .version = "22.0.1",
        .removerTool = RemoverToolSpec{.place = RemoverToolSpec::Place::LaunchServices}},
       "Contents/Helpers/Quillar Uninstaller.app/Contents/Library/LaunchServices/"
       "com.korvath.Quillar.RemoverTool"},
  };
  for (const auto& c : cases) {
    const std::string app = machine.installQuillar(c.copy);
    // The signing identifier is the same in all three cases, although the file name is not, so
    // this finds the right program and not just some file at the path.
    EXPECT_EQ(signingIdentifier(machine, app + "/" + c.tool), "com.korvath.Quillar.RemoverTool")
        << app;
  }
}

// ---- the stand-ins

TEST_F(EditorCopiesTest, TheRemoverToolDoesWhatWasChosenForItsCopy) {
  // The exit status and the removal are chosen independently: the second case reports 3 and still
  // removes the copy, and the third reports 0 and keeps it.
  const struct {
    stand_ins::ProgramBehaviour behaviour;
    int exitStatus;
    bool copyStays;
  } cases[] = {{{}, 0, false}, {{.exitStatus = 3}, 3, false}, {{.removes = false}, 0, true}};
  for (const auto& c : cases) {
    // The copy is installed anew in each pass because the first two behaviours remove it.
    const std::string app =
        machine.installQuillar({.track = "KX",
                                .version = "21.0.1",
                                .removerTool = RemoverToolSpec{.behaviour = c.behaviour}});
    // The tool is started inside the copy it is told to remove, with the app path as its second
    // argument.
    const auto run = machine.run(
        app + "/" + std::string(cleaner::kUninstallerApp) + "/Contents/MacOS/RemoverTool",
        {"Uninstall", app});
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.standardError;
    EXPECT_EQ(machine.exists(app), c.copyStays);
    const auto runs = stand_ins::recordedRuns(machine.files());
    // `back()` on an empty vector is undefined, so this has to be an ASSERT. The last entry is the
    // run made just above.
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().program, "RemoverTool");
    EXPECT_THAT(runs.back().arguments, ElementsAre("Uninstall", app));
    // The third behaviour keeps the app and the others may leave its folder, so the folder is
    // cleared for each next install. `remove_all` accepts a path that is already gone.
    std::filesystem::remove_all(machine.host("/Applications/Korvath Quillar KX"));
  }
}

TEST_F(EditorCopiesTest, TheUpdaterUninstallerRemovesTheUpdaterUnlessToldNotTo) {
  machine.installQuillar({.track = "KX", .version = "21.0.1"});
  // The keeping behaviour goes first, because the uninstaller has to be there for the second run.
  // The folder that survives the first run is the one the second must remove.
  ASSERT_TRUE(
      machine.builder().setUpdaterUninstallerBehaviour({.exitStatus = 5, .removes = false}));
  EXPECT_EQ(machine.run(std::string(cleaner::kUpdaterUninstallerPath), {}).exitStatus, 5);
  EXPECT_TRUE(machine.exists(stand_ins::kUpdaterFolder));
  // An empty behaviour puts the defaults back: exit status 0 and removal.
  ASSERT_TRUE(machine.builder().setUpdaterUninstallerBehaviour({}));
  EXPECT_EQ(machine.run(std::string(cleaner::kUpdaterUninstallerPath), {}).exitStatus, 0);
  EXPECT_FALSE(machine.exists(stand_ins::kUpdaterFolder));
}

// The application manager goes once no copy refers to it any more.
TEST_F(EditorCopiesTest, TheDeploymentLibraryRemovesTheApplicationManagerWithItsLastReference) {
  // Two tracks give two reference files, so one can be deleted while the other still holds the
  // application manager in place.
  machine.installQuillar({.track = "KX", .version = "21.0.1"});
  machine.installQuillar({.track = "Beta", .version = "22.0.1"});
  const auto requirement = platform::CodeRequirement::parse(kDeploymentLibraryRequirement).value();
  const auto uninstall = [&] {
    // From the machine's copy, as the running check loads it.
    auto library = machine.services().dynamicLibraries.openSatisfying(
        stand_ins::kApplicationManagerLibrary, requirement);
    // ASSERT can't be used here, since it returns void and this lambda returns a pair.
    EXPECT_TRUE(library.ok()) << library.error().localizedDescription();
    auto entry =
        (*library)->function<std::int32_t(std::int32_t*)>("dpl_uninstallKorvathApplicationManager");
    // The count starts at -1, a value none of the expectations use, so a call that leaves it
    // unwritten can't pass for "none left".
    std::int32_t left = -1;
    const std::int32_t status = (*entry)(&left);
    return std::pair{status, left};
  };
  const std::string references(stand_ins::kApplicationManagerReferencesFolder);
  std::filesystem::remove(machine.host(references + "/com.korvath.Quillar_KX.kamref"));
  // With the KX reference gone the Beta one remains, so the library answers status 1 with 1
  // reference left and removes nothing.
  EXPECT_EQ(uninstall(), std::pair(1, 1));
  EXPECT_TRUE(machine.exists(stand_ins::kApplicationManagerFolder));

  // The last reference goes, but the chosen status -4 takes the place of success: the count is 0
  // and the folder still stays.
  ASSERT_TRUE(machine.builder().setDeploymentLibraryBehaviour({.uninstallStatus = -4}));
  std::filesystem::remove(machine.host(references + "/com.korvath.Quillar_Beta.kamref"));
  EXPECT_EQ(uninstall(), std::pair(-4, 0));
  EXPECT_TRUE(machine.exists(stand_ins::kApplicationManagerFolder));

  // With the default behaviour back and no references left, the same call succeeds and takes both
  // folders away. It must come last, as there is nothing to call afterwards.
  ASSERT_TRUE(machine.builder().setDeploymentLibraryBehaviour({}));
  EXPECT_EQ(uninstall(), std::pair(0, 0));
  EXPECT_FALSE(machine.exists(stand_ins::kApplicationManagerFolder));
  EXPECT_FALSE(machine.exists(stand_ins::kApplicationManagerSupportFolder));
}

TEST_F(EditorCopiesTest, TheDeploymentLibraryAnswersTheChosenValidationStatus) {
  const std::string tool = machine.installCleanerTool();
  const auto requirement = platform::CodeRequirement::parse(kDeploymentLibraryRequirement).value();
  // The status is set before the library is opened, and the library is opened again in each pass,
  // so each answer belongs to the behaviour chosen for that pass.
  for (const std::int32_t status : {0, -3}) {
    ASSERT_TRUE(machine.builder().setDeploymentLibraryBehaviour({.validationStatus = status}));
    auto library = machine.services().dynamicLibraries.openSatisfying(
        tool + "/Contents/Frameworks/KorvathDPL.dylib", requirement);
    ASSERT_TRUE(library.ok()) << library.error().localizedDescription();
    auto entry = (*library)->function<std::int32_t(void*)>("dpl_getKAMDeploymentValidationStatus");
    // The function has to be found before it is called on the next line.
    ASSERT_TRUE(entry.ok());
    EXPECT_EQ((*entry)(nullptr), status);
  }
}

// ---- quil-machine

TEST(EditorCopyVerbs, ChooseTheUnifiedKindTheRemoverToolAndTheStandInsBehaviour) {
  // The command line tool works on the root of this machine, so what it lays can be read back
  // through the machine's own helpers.
  TestMachine machine;
  const std::string root = machine.hostRoot();
  const auto installed =
      quiltest::quilMachine({"quillar", root, "--track", "KX", "--version", "21.0.1", "--unified",
                             "--editor-mode", "--remover-tool", "launch-services",
                             "--remover-tool-exit", "3", "--remover-tool-keeps-copy"});
  ASSERT_EQ(installed.exitStatus, 0) << installed.standardError;
  const std::string app = "/Applications/Korvath Quillar KX/Korvath Quillar Pro.app";
  EXPECT_EQ(machine
                .readPlist("/Library/Application Support/Korvath/Quillar/KX/SupportFiles/"
                           "Preferences/com.korvath.quillar.scainstaller.plist")
                .value.find("bIsSCQuilAppInstalled")
                ->numberBoolValue(),
            true);
  // No volume was passed, so the packages of the copy volume and of the startup volume leave their
  // receipts in the same place, one for each package.
  EXPECT_EQ(receiptsOn(machine, "/").size(), std::size(cleaner::kEditorPackages));
  EXPECT_TRUE(machine.exists(app + "/" + std::string(cleaner::kUninstallerApp) +
                             "/Contents/Library/LaunchServices/com.korvath.Quillar.RemoverTool"));
  // The behaviour is read back from the machine's files and the tool itself is not run; 3 and
  // false come from the two `--remover-tool-` options above.
  const auto tool = stand_ins::removerToolBehaviour(machine.files(), app);
  EXPECT_EQ(tool.exitStatus, 3);
  EXPECT_FALSE(tool.removes);

  EXPECT_EQ(
      quiltest::quilMachine({"behaviour", root, "dpl", "--uninstall-status", "-7"}).exitStatus, 0);
  EXPECT_EQ(stand_ins::deploymentLibraryBehaviour(machine.files()).uninstallStatus, -7);
  EXPECT_EQ(quiltest::quilMachine({"behaviour", root, "updater", "--never-ends"}).exitStatus, 0);
  EXPECT_TRUE(stand_ins::updaterUninstallerBehaviour(machine.files()).neverEnds);

  // In turn: a unified option without `--unified`, an unknown place, an exit status without a
  // remover tool, a status that is no number and an unknown program. Only the first row spells out
  // its type, because the list's element type is deduced from it.
  for (const std::vector<std::string>& usage :
       {std::vector<std::string>{"quillar", root, "--track", "B", "--version", "2.0.1",
                                 "--single-client"},
        {"quillar", root, "--track", "B", "--version", "2.0.1", "--remover-tool", "bin"},
        {"quillar", root, "--track", "B", "--version", "2.0.1", "--remover-tool-exit", "1"},
        {"behaviour", root, "dpl", "--uninstall-status", "one"},
        {"behaviour", root, "remover"}})
    EXPECT_EQ(quiltest::quilMachine(usage).exitStatus, quiltest::kMachineCliUsage) << usage[2];
  // The viewer command ends with the failed status here, not with the usage status of the cases
  // above.
  const auto refused =
      quiltest::quilMachine({"perusa", root, "--track", "KX", "--version", "21.0.1", "--unified"});
  EXPECT_EQ(refused.exitStatus, quiltest::kMachineCliFailed);
}

}  // namespace
