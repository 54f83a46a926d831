// What every implementation of the workspace (platform/workspace.h) does:
// destroying takes a link as a link, a folder's icon goes alone, and an
// application is listed, named from its bundle, while its program runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/plist.h"
#include "platform/workspace.h"
#include "tests/platform/contract/platform_under_test.h"

namespace platform {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// RunningApplication. Without it a failed comparison would not show the fields in this form.
void PrintTo(const RunningApplication& app, std::ostream* out) {
  *out << "{" << app.bundlePath << ", " << app.bundleIdentifier.value_or("<none>") << ", "
       << app.localizedName << ", " << app.processId << "}";
}

}  // namespace platform

namespace quiltest {
namespace {

using platform::RunningApplication;

// A started probe, ended and reaped when the test is done with it.
class Running {
 public:
  explicit Running(std::unique_ptr<platform::ChildProcess> child) : child_(std::move(child)) {}
  ~Running() { quit(); }
  // Valid only until quit(), which lets go of the child; read the id before that.
  platform::ProcessId pid() const { return child_->processId(); }
  // Waiting after the kill reaps the process, so it is gone, and not a zombie, when this returns.
  // A test can therefore look at the running applications straight afterwards.
  void quit() {
    if (!child_) return;
    ::kill(child_->processId(), SIGKILL);
    (void)child_->wait();
    // Makes a second call do nothing. The destructor calls quit() again after a test has done so,
    // and by then the process id may belong to another process.
    child_.reset();
  }

 private:
  std::unique_ptr<platform::ChildProcess> child_;
};

class WorkspaceContractTest : public ContractTest {
 protected:
  platform::FileSystem& files() const { return services().files; }
  platform::Workspace& workspace() const { return services().workspace; }

  // An application whose program is the probe.
  std::string installApplication(const std::string& name, const platform::plist::Dictionary& info) {
    const std::string bundle = folder_ + "/" + name + ".app";
    EXPECT_TRUE(files().createDirectories(bundle + "/Contents/MacOS"));
    // Each bundle gets its own copy, so that the path of the running program lies inside the
    // bundle it stands for.
    EXPECT_TRUE(files().copyItem(machine().probeProgram(), bundle + "/Contents/MacOS/probe"));
    // An empty dictionary leaves the bundle with no Info.plist at all, rather than with an empty
    // one; the case for the bundle's own name depends on that.
    if (!info.empty()) {
      EXPECT_TRUE(platform::plist::writeFile(files(), bundle + "/Contents/Info.plist", info,
                                             platform::plist::Format::Xml));
    }
    return bundle;
  }
  // Gives null when the launch fails, after recording the failure, so callers must check the
  // result before asking for its pid. The program runs for as long as the returned object is kept.
  std::unique_ptr<Running> startApplication(const std::string& bundle) {
    auto child = services().processes.launch(bundle + "/Contents/MacOS/probe", {"sleep"});
    EXPECT_TRUE(child.ok()) << child.error().localizedDescription();
    return child.ok() ? std::make_unique<Running>(std::move(*child)) : nullptr;
  }
  // The running applications of this test's folder.
  std::vector<RunningApplication> running() const {
    std::vector<RunningApplication> ours;
    for (RunningApplication& app : workspace().runningApplications()) {
      // Other applications may be running on the machine. The slash keeps out a folder whose name
      // merely begins alike: with "/t/a" as the folder, "/t/ab/X.app" does not match.
      if (app.bundlePath.starts_with(folder_ + "/")) ours.push_back(std::move(app));
    }
    return ours;
  }

  const std::string folder_ = machine().scratchFolder();
};

TEST_P(WorkspaceContractTest, DestroyingTakesAWholeTreeAndALinkAsALink) {
  ASSERT_TRUE(files().createDirectories(folder_ + "/Save.app/Contents/MacOS"));
  ASSERT_TRUE(files().writeNewFile(folder_ + "/Save.app/Contents/MacOS/Save", "x"));
  ASSERT_TRUE(files().writeNewFile(folder_ + "/kept", "kept"));
  machine().makeSymbolicLink(folder_ + "/link", folder_ + "/kept");
  for (const char* name : {"/Save.app", "/link"}) {
    ASSERT_TRUE(workspace().destroyFile(folder_ + name)) << name;
    EXPECT_FALSE(files().existsNoFollow(folder_ + name)) << name;
  }
  // The link pointed at this file, so its unchanged text shows that the link was removed without
  // following it.
  EXPECT_EQ(files().readText(folder_ + "/kept", 100).value(), "kept");
  EXPECT_FALSE(workspace().destroyFile(folder_ + "/Save.app")) << "nothing left to destroy";
}

TEST_P(WorkspaceContractTest, ClearingAFolderIconRemovesTheIconAlone) {
  const std::string folder = folder_ + "/Tools";
  ASSERT_TRUE(files().createDirectories(folder));
  // The icon file's name ends in a carriage return. The plain "Icon" beside it differs by that
  // character alone and must survive.
  ASSERT_TRUE(files().writeNewFile(folder + "/Icon\r", "icon"));
  ASSERT_TRUE(files().writeNewFile(folder + "/Icon", "not the icon"));
  EXPECT_TRUE(workspace().clearFolderIcon(folder));
  EXPECT_EQ(files().listDirectory(folder).value(), std::vector<std::string>{"Icon"});
  // Clearing succeeds when there is nothing to clear, unlike destroyFile, which reports failure
  // for a path that is already gone.
  EXPECT_TRUE(workspace().clearFolderIcon(folder)) << "no icon to clear";
}

TEST_P(WorkspaceContractTest, AnApplicationIsListedWhileItRuns) {
  const std::string bundle =
      installApplication("Quillar", {{"CFBundleIdentifier", "com.korvath.Quillar.Pro"},
                                     {"CFBundleName", "Quillar"},
                                     {"CFBundleDisplayName", "Korvath Quillar"}});
  // The bundle is already installed here, so this shows that being on disk is not enough to be
  // listed.
  EXPECT_THAT(running(), ::testing::IsEmpty());

  auto app = startApplication(bundle);
  ASSERT_TRUE(app);
  EXPECT_THAT(running(), ::testing::ElementsAre(RunningApplication{
                             bundle, "com.korvath.Quillar.Pro", "Korvath Quillar", app->pid()}));
  app->quit();
  EXPECT_THAT(running(), ::testing::IsEmpty());
}

// The three bundles cover the steps of the fallback. "Shown" has both names and gives its display
// name; "Named" has an empty display name, which counts as none, and gives "Bundle Name"; "Plain
// Thing" has no Info.plist, so it has no identifier and takes its folder's name without ".app".
TEST_P(WorkspaceContractTest, NamesFallBackFromDisplayNameToNameToTheBundlesNameInPidOrder) {
  const std::string shown =
      installApplication("Shown", {{"CFBundleIdentifier", "com.example.shown"},
                                   {"CFBundleName", "Internal"},
                                   {"CFBundleDisplayName", "Shown Name"}});
  const std::string named =
      installApplication("Named", {{"CFBundleIdentifier", "com.example.named"},
                                   {"CFBundleName", "Bundle Name"},
                                   {"CFBundleDisplayName", ""}});
  const std::string plain = installApplication("Plain Thing", {});

  // Holds the programs running until the comparison is done; dropping an entry would kill its
  // process and take it off the list.
  std::vector<std::unique_ptr<Running>> apps;
  std::vector<RunningApplication> expected;
  const auto add = [&](const std::string& bundle, std::optional<std::string> id, const char* name) {
    apps.push_back(startApplication(bundle));
    // A failed assertion returns from this lambda only, not from the test; it keeps the next line
    // from reading the pid through a null pointer.
    ASSERT_TRUE(apps.back());
    expected.push_back({bundle, std::move(id), name, apps.back()->pid()});
  };
  add(plain, std::nullopt, "Plain Thing");
  add(named, "com.example.named", "Bundle Name");
  add(shown, "com.example.shown", "Shown Name");
  // Process ids can wrap round, so the order of starting does not settle the order of ids. The
  // final comparison is sensitive to order, so the expected list is sorted by id first.
  std::sort(expected.begin(), expected.end(),
            [](const auto& a, const auto& b) { return a.processId < b.processId; });

  EXPECT_EQ(running(), expected);
}

QUIL_CONTRACT_SUITE(WorkspaceContractTest);

}  // namespace
}  // namespace quiltest
