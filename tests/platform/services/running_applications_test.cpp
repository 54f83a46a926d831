// Applications "run" as a long-running probe copied into a bundle and
// "quit" when that process ends. Beyond the workspace contract
// (tests/platform/contract/workspace_contract_test.cpp): which processes
// count as the machine's applications.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "platform/plist.h"
#include "platform/workspace.h"
#include "tests/support/scratch_root.h"

namespace platform {

// Lets a failed comparison print readable fields. It stands in the namespace of the type, outside
// the unnamed one, so that the test library finds it by argument lookup.
void PrintTo(const RunningApplication& app, std::ostream* out) {
  *out << "{" << app.bundlePath << ", " << app.bundleIdentifier.value_or("<none>") << ", "
       << app.localizedName << ", " << app.processId << "}";
}

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// A started probe, ended and reaped when the test is done with it.
class Running {
 public:
  explicit Running(std::unique_ptr<ChildProcess> child) : child_(std::move(child)) {}
  // Ends the process even when a test stops early at a failed assertion, so no probe outlives its
  // test.
  ~Running() { quit(); }
  ProcessId pid() const { return child_->processId(); }
  void quit() {
    // A second call does nothing: the first resets `child_`, and the destructor calls again after
    // a test has quit the application itself.
    if (!child_) return;
    ::kill(child_->processId(), SIGKILL);
    (void)child_->wait();
    // By now the process has been killed and waited for, in that order: the probe sleeps, so
    // waiting first could block, and without the wait it would linger as a zombie.
    child_.reset();
  }

 private:
  std::unique_ptr<ChildProcess> child_;
};

class RunningApplicationsTest : public ::testing::Test {
 protected:
  // Puts the probe at any path in the machine, inside a bundle or not, and makes it executable.
  // The copy replaces an existing file at that path.
  void installProbe(std::string_view macPath) {
    root_.makeFolder(fs::path(macPath).parent_path().string());
    fs::copy_file(IPC_PROBE, root_.host(macPath), fs::copy_options::overwrite_existing);
    fs::permissions(root_.host(macPath), fs::perms(0755));
  }

  // The program's place, Contents/MacOS/probe, is the one `startApplication` launches from.
  void installApplication(std::string_view bundle, const plist::Dictionary& info) {
    installProbe(std::string(bundle) + "/Contents/MacOS/probe");
    // An empty dictionary means a bundle with no Info.plist at all, not one with an empty list.
    if (info.empty()) return;
    auto bytes = plist::serialize(info, plist::Format::Xml);
    ASSERT_TRUE(bytes.ok());
    root_.writeFile(std::string(bundle) + "/Contents/Info.plist", *bytes);
  }

  // Returns null when the launch fails, after noting the failure, so callers check the pointer
  // before use. A `Running` can be neither copied nor moved, hence the `unique_ptr`.
  std::unique_ptr<Running> start(std::string_view executable) {
    auto child = root_.services().processes.launch(executable, {"sleep"});
    EXPECT_TRUE(child.ok()) << child.error().localizedDescription();
    return child.ok() ? std::make_unique<Running>(std::move(*child)) : nullptr;
  }
  std::unique_ptr<Running> startApplication(std::string_view bundle) {
    return start(std::string(bundle) + "/Contents/MacOS/probe");
  }

  std::vector<RunningApplication> running() {
    return root_.services().workspace.runningApplications();
  }

  quiltest::ScratchRoot root_;
};

TEST_F(RunningApplicationsTest, OnlyMainExecutablesOfBundlesInsideTheMachineAreApplications) {
  // Three near misses: a program in no bundle, one in a bundle's Resources, and one a folder too
  // deep below MacOS. Just Real.app has its program directly in Contents/MacOS.
  installProbe("/usr/bin/probe");
  installProbe("/Applications/Tools.app/Contents/Resources/probe");
  installProbe("/Applications/Deep.app/Contents/MacOS/bin/probe");
  installApplication("/Applications/Real.app", {{"CFBundleIdentifier", "com.example.real"}});
  auto tool = start("/usr/bin/probe");
  auto resource = start("/Applications/Tools.app/Contents/Resources/probe");
  auto deep = start("/Applications/Deep.app/Contents/MacOS/bin/probe");
  auto real = startApplication("/Applications/Real.app");
  ASSERT_TRUE(tool && resource && deep && real);

  // Another machine's application, and one outside every machine that a
  // link in this machine pretends to hold.
  quiltest::ScratchRoot other;
  // Laid by hand, since the fixture's helpers write to `root_` alone.
  other.makeFolder("/Applications/Other.app/Contents/MacOS");
  fs::copy_file(IPC_PROBE, other.host("/Applications/Other.app/Contents/MacOS/probe"));
  fs::permissions(other.host("/Applications/Other.app/Contents/MacOS/probe"), fs::perms(0755));
  auto otherChild =
      other.services().processes.launch("/Applications/Other.app/Contents/MacOS/probe", {"sleep"});
  ASSERT_TRUE(otherChild.ok());
  // Declared after `other`, so the process is ended before the machine it runs from is taken down.
  Running otherApp(std::move(*otherChild));
  // The link makes the other bundle reachable under this machine's /Applications, though the
  // running program's real path lies outside this machine's root.
  fs::create_directory_symlink(other.host("/Applications/Other.app"),
                               root_.host("/Applications/Linked.app"));

  const auto apps = running();
  // Asserted before indexing, so an empty list fails the test instead of being read past its end.
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(apps[0].bundlePath, "/Applications/Real.app");
  EXPECT_EQ(apps[0].processId, real->pid());
}

// An update replaces the program under a running copy; the copy still runs.
TEST_F(RunningApplicationsTest, AnApplicationWhoseProgramWasReplacedStillRuns) {
  installApplication("/Applications/Quillar.app",
                     {{"CFBundleIdentifier", "com.korvath.Quillar.Pro"}});
  auto app = startApplication("/Applications/Quillar.app");
  ASSERT_TRUE(app);
  // Removing takes away the name, while the running process keeps the old file. The probe laid
  // next is a new file; writing into the old one would be refused while it runs.
  fs::remove(root_.host("/Applications/Quillar.app/Contents/MacOS/probe"));
  installProbe("/Applications/Quillar.app/Contents/MacOS/probe");

  // The path and process id still match, and the name falls back to the bundle's because neither
  // name key is set.
  EXPECT_THAT(running(),
              ElementsAre(RunningApplication{"/Applications/Quillar.app", "com.korvath.Quillar.Pro",
                                             "Quillar", app->pid()}));
}

}  // namespace
}  // namespace platform
