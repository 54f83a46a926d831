// The application manager's removal: the copy's reference, then the
// deployment library from the cleaner tool's bundle, every outcome one line.
#include <filesystem>

#include "protocol/EditorInstallation.h"
#include "simulator/products/product_layout.h"
#include "tests/helper/editor_removal_fixture.h"

namespace {

namespace stand_ins = simulator::stand_ins;
using quiltest::EditorRemovalTest;
using quiltest::kCleanerTool;
using testing::HasSubstr;

// The log prints this path in full after MISSING_KORVATHDPL:, so the tests compare it letter for
// letter.
constexpr const char* kLibrary =
    "/Applications/QuilCleanerTool.app/Contents/Frameworks/KorvathDPL.dylib";
// Ends in a colon and a blank, because the status name or the reason follows directly. A missing
// tool bundle is logged without this prefix, as KAMUninstallFailed.
constexpr const char* kFailed = "Could not remove the application manager: ";

// The path comes from the helper's own format, so a test cannot drift from it. The track may be
// any text: "<TrackName>" gives the path as the log prints it when no track is set.
std::string referenceOf(std::string_view track) {
  return platform::format(cleaner::kApplicationManagerReferenceFormat, track);
}

class ApplicationManagerTest : public EditorRemovalTest {
 protected:
  ApplicationManagerTest() : remover(machine.services()) {
    machine.installQuillar({.track = "KX", .version = "21.001.20145"});
    remover.setUninstallerAppBundle(kCleanerTool);
    remover.context().copy.track = "KX";
  }

  // The log of one removal of the application manager.
  std::string uninstallKAM() {
    remover.createTemporaryLogFile();
    remover.uninstallKAM();
    remover.closeTemporaryLogFile();
    return machine.readFile(remover.context().log().filePath);
  }

  // Built on the services of the fixture's machine, so its removals act on the same files the
  // tests then look at.
  TFRemoverTool remover;
};

// 1 is a failure, every status outside -6 to 1 a success.
TEST_F(ApplicationManagerTest, TheLibrarysStatusIsLoggedByItsName) {
  // A null name means that the success line is expected. So 7 and -7, outside the named range,
  // count as success just as 0 does, while the positive 1 is logged as a failure.
  const std::pair<std::int32_t, const char*> statuses[] = {
      {-6, "DPL_USTATUS_FATAL"},
      {-5, "DPL_USTATUS_FAILED_TO_MOVE_KAM_DIRECTORY"},
      {-4, "DPL_USTATUS_FAILED_TO_DEL_KAM_INVENTORY"},
      {-3, "DPL_USTATUS_FAILED_TO_DEL_KAM_DIRECTORY"},
      {-2, "DPL_USTATUS_DEPLOY_VALIDATION_FAILED"},
      {-1, "DPL_USTATUS_FAILURE"},
      {1, "DPL_USTATUS_IGNORE"},
      {7, nullptr},
      {-7, nullptr},
      {0, nullptr},
  };
  for (const auto& [status, name] : statuses) {
    SCOPED_TRACE(status);
    // The removal before this one deleted the reference, so it is written again. Without it the
    // first line would begin with "Could not remove".
    machine.writeFile(referenceOf("KX"), "Quillar KX\n");
    ASSERT_TRUE(machine.builder().setDeploymentLibraryBehaviour({.uninstallStatus = status}));
    EXPECT_EQ(uninstallKAM(), "Removed " + referenceOf("KX") + ".\n" +
                                  (name ? kFailed + std::string(name) + ".\n"
                                        : "Removed the application manager.\n"));
    // Gone for failing statuses too, since the reference is removed before the library gives its
    // answer.
    EXPECT_FALSE(machine.exists(referenceOf("KX")));
  }
  // One call for each row: the status changes the line that is logged, not whether the library is
  // called.
  EXPECT_EQ(runsOf("dpl_uninstallKorvathApplicationManager").size(), std::size(statuses));
  EXPECT_FALSE(machine.exists(stand_ins::kApplicationManagerFolder)) << "its own status 0";
}

// Left to itself, the library leaves the manager to the copies that still
// refer to it.
TEST_F(ApplicationManagerTest, TheLastCopysRemovalRemovesTheApplicationManager) {
  machine.installQuillar({.version = "11.0.10"});
  EXPECT_EQ(uninstallKAM(),
            "Removed " + referenceOf("KX") + ".\n" + kFailed + "DPL_USTATUS_IGNORE.\n");
  EXPECT_TRUE(machine.exists(stand_ins::kApplicationManagerFolder));

  remover.context().copy.track = "11";
  EXPECT_EQ(uninstallKAM(),
            "Removed " + referenceOf("11") + ".\nRemoved the application manager.\n");
  EXPECT_FALSE(machine.exists(stand_ins::kApplicationManagerFolder));
  EXPECT_FALSE(machine.exists(stand_ins::kApplicationManagerSupportFolder));
}

// What is found before the library is called: each a line of its own, and
// the reference file goes first whatever follows.
TEST_F(ApplicationManagerTest, WhatStopsTheLibraryFromBeingCalledIsLoggedOnce) {
  const std::string removedReference = "Removed " + referenceOf("KX") + ".\n";
  const std::string missingLibrary =
      std::string(kFailed) + "MISSING_KORVATHDPL:" + kLibrary + ".\n";
  // Both steps are functions, so that setUp can spoil a freshly laid machine inside the loop and
  // the expected log is put together only when it is compared.
  const struct {
    const char* name;
    std::function<void()> setUp;
    std::function<std::string()> log;
  } cases[] = {
      {"no cleaner tool", [&] { remover.setUninstallerAppBundle("/Applications/Missing.app"); },
       [&] { return removedReference + "KAMUninstallFailed MISSING_BUNDLE.\n"; }},
      {"no library", [&] { std::filesystem::remove(machine.host(kLibrary)); },
       [&] { return removedReference + missingLibrary; }},
      {"a library that does not load", [&] { signAsTheMakers(kLibrary, "com.korvath.KorvathDPL"); },
       [&] { return removedReference + kFailed + "NULL_HANDLE_TO_KORVATHDPL.\n"; }},
      {"a library without the entry point",
       [&] { rewrite(kLibrary, quilsim::readHostFile(QUIL_LIBRARY_WITHOUT_ENTRY_POINT).value()); },
       [&] { return removedReference; }},
      {"no reference file", [&] { std::filesystem::remove(machine.host(referenceOf("KX"))); },
       [&] {
         // The one case that reaches the library: a reference that cannot be removed is logged,
         // but does not stop the call.
         return "Could not remove " + referenceOf("KX") + ".\n" + kFailed + "DPL_USTATUS_IGNORE.\n";
       }},
  };
  // Fixes the library's answer, so that the case that does call it ends in a known line,
  // DPL_USTATUS_IGNORE.
  ASSERT_TRUE(machine.builder().setDeploymentLibraryBehaviour({.uninstallStatus = 1}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what the case before did to the bundle, its library or the remover's path. This has
    // to come before setUp(), which would otherwise be overwritten.
    machine.installCleanerTool();
    remover.setUninstallerAppBundle(kCleanerTool);
    machine.writeFile(referenceOf("KX"), "Quillar KX\n");
    c.setUp();
    EXPECT_EQ(uninstallKAM(), c.log());
  }
  EXPECT_EQ(runsOf("dpl_uninstallKorvathApplicationManager").size(), 1u)
      << "called only with the maker's library and a missing reference";
}

// A refused library gives two lines: why its signature was not accepted, then the same
// MISSING_KORVATHDPL line as for a file that is absent. A library with the maker's signature that
// cannot be loaded ends in NULL_HANDLE_TO_KORVATHDPL instead.
TEST_F(ApplicationManagerTest, ALibraryThatIsNotTheMakersIsNotLoaded) {
  for (const Forgery forgery : kForgeries) {
    machine.installCleanerTool();
    machine.writeFile(referenceOf("KX"), "Quillar KX\n");
    forge(forgery, kLibrary);
    const std::string log = uninstallKAM();
    EXPECT_THAT(log,
                testing::StartsWith("Removed " + referenceOf("KX") + ".\nThe library “" + kLibrary +
                                    "” is not loaded because it " + signatureOf(forgery)));
    EXPECT_THAT(log, testing::EndsWith(".\n" + std::string(kFailed) +
                                       "MISSING_KORVATHDPL:" + kLibrary + ".\n"));
  }
  // The log alone would not show that no code of the forged library ran; the empty list of runs
  // and the manager's folder still in place do.
  EXPECT_TRUE(runsOf("dpl_uninstallKorvathApplicationManager").empty());
  EXPECT_TRUE(machine.exists(stand_ins::kApplicationManagerFolder));
}

TEST_F(ApplicationManagerTest, WithoutATrackOnlyTheReferenceIsSkipped) {
  remover.context().copy.track.reset();
  EXPECT_EQ(uninstallKAM(), "Skipped " + referenceOf("<TrackName>") + ": no track name.\n" +
                                kFailed + "DPL_USTATUS_IGNORE.\n");
  EXPECT_TRUE(machine.exists(referenceOf("KX")));
}

}  // namespace
