// lsregister: registering and unregistering bundles with the machine's
// launch services, as the programs then see them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/file_url.h"
#include "platform/hosted/conventions/paths.h"
#include "platform/launch_services.h"
#include "simulator/testing/test_machine.h"

namespace {

using platform::fileUrlForPath;
using platform::hosted::conventions::kLsregisterPath;
using quiltest::TestMachine;
using quiltest::ToolRun;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Each query asks about this one document, so a changed answer can only come from a changed
// registration.
constexpr const char* kDocument = "file:///private/tmp/TempFileForLangPack.pdf";

// The copies are installed while the members are initialised, so `machine_` has to be declared
// first and `editor_` before `viewer_`. That order is also the order in which the applications are
// listed.
class Lsregister : public testing::Test {
 protected:
  Lsregister()
      : editor_(machine_.installQuillar({.track = "KX", .version = "21.001.20145"})),
        viewer_(machine_.installPerusa({.track = "KX", .version = "21.001.20145"})) {}

  ToolRun lsregister(const std::vector<std::string>& arguments) const {
    return machine_.run(kLsregisterPath, arguments);
  }
  std::vector<std::string> applications(platform::LaunchServicesRoles roles) const {
    return machine_.services().launchServices.applicationUrlsForUrl(kDocument, roles).value();
  }
  std::string url(const std::string& bundle) const { return fileUrlForPath(bundle, true); }

  TestMachine machine_;
  const std::string editor_;
  const std::string viewer_;
};

TEST_F(Lsregister, UnregistersAndRegistersAgainAtTheEnd) {
  ASSERT_THAT(applications(platform::kLaunchServicesRoleViewer),
              ElementsAre(url(editor_), url(viewer_)));

  auto run = lsregister({"-u", editor_});
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  // Asking for all roles shows that the editor is gone altogether and not just as a viewer.
  EXPECT_THAT(applications(platform::kLaunchServicesRolesAll), ElementsAre(url(viewer_)));

  // A bundle registered again goes to the end: editor, viewer becomes viewer alone, and then
  // viewer, editor.
  run = lsregister({editor_});
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_THAT(applications(platform::kLaunchServicesRoleViewer),
              ElementsAre(url(viewer_), url(editor_)));

  // One `-u` covers every path after it.
  run = lsregister({"-u", viewer_, editor_});
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_THAT(applications(platform::kLaunchServicesRolesAll), IsEmpty());
  // `-f` with a path registers the bundle just as a bare path does.
  run = lsregister({"-f", viewer_});
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_THAT(applications(platform::kLaunchServicesRolesAll), ElementsAre(url(viewer_)));
}

TEST_F(Lsregister, ReportsWhatItCannotRegister) {
  // The good bundle stands between a missing one and a relative path, so the run must go past the
  // first failure to report the second. One failure is enough for exit status 1.
  const auto run = lsregister({"/Applications/Missing.app", viewer_, "Applications/Relative.app"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_THAT(run.standardError, HasSubstr("lsregister: /Applications/Missing.app: "));
  EXPECT_THAT(run.standardError, HasSubstr("lsregister: Applications/Relative.app: "));
  EXPECT_THAT(applications(platform::kLaunchServicesRoleViewer),
              ElementsAre(url(editor_), url(viewer_)))
      << "the bundle that is there keeps its place";
}

TEST_F(Lsregister, RejectsBadUsageAndChangesNothing) {
  // No arguments, `-u` without a path, an unknown option, and `-u` together with `-f`. The last
  // two name a real bundle, so the closing check shows that it was left registered.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"-u"}, {"-R", viewer_}, {"-u", "-f", viewer_}}) {
    const auto run = lsregister(arguments);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_THAT(run.standardError, HasSubstr("usage: lsregister"));
  }
  EXPECT_THAT(applications(platform::kLaunchServicesRoleViewer),
              ElementsAre(url(editor_), url(viewer_)));
}

}  // namespace
