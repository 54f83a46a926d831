// quil-helper-demo [ROOT]: lays a simulated Mac (a fresh folder when ROOT is
// not given), installs a stand-in cleaner tool that carries the helper, and
// lets the helper serve the tool's request as on a Mac: it prints every
// notification as it arrives, then the shared log. The machine stays for a
// look around.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/hosted/hosted_platform.h"
#include "platform/platform.h"
#include "platform/run_loop.h"
#include "protocol/CleanerRequest.h"
#include "simulator/machine/machine_builder.h"
#include "simulator/session/helper_session.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kToolBundle = "/Applications/QuilCleanerTool.app";

// Overwrites an earlier copy, so a ROOT that was used before can be used again. The mode is set
// explicitly and does not depend on that of the source file. These filesystem calls throw on
// failure.
void copyExecutable(const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(to).parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, fs::perms(0755));
}

// The cleaner tool's bundle with the stand-in sender as its program, and
// the helper where the service manager takes it from.
platform::Status layStandInTool(simulator::MachineBuilder& machine) {
  auto bundle = machine.installCleanerTool();
  if (!bundle) return bundle.error();
  // The bundle path is one on the simulated machine; copying with std::filesystem needs the
  // matching host path.
  const std::string contents = machine.host(*bundle) + "/Contents";
  copyExecutable(QUIL_SIGNED_SENDER, contents + "/MacOS/QuilCleanerTool");
  // The file is named after the label that runHelperSession later blesses.
  copyExecutable(QUIL_HELPER_EXECUTABLE,
                 contents + "/Library/LaunchServices/" + std::string(cleaner::kHelperLabel));
  return platform::Status::success();
}

// Returns an empty string on failure, which main reports through errno, so nothing may come in
// between that changes it.
std::string freshRoot() {
  std::string pattern = (fs::temp_directory_path() / "quil-demo-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real folder name afterwards.
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  const auto fail = [](const platform::Error& error) {
    std::fprintf(stderr, "quil-helper-demo: %s\n", error.localizedDescription().c_str());
    return 1;
  };
  // Must come first: the hosted platform opened below is given the current run loop, and the
  // session runs on it.
  if (auto installed = platform::RunLoop::install(platform::makeRunLoop()); !installed) {
    return fail(installed.error());
  }
  // A relative ROOT is resolved against the current directory once, so later uses get a full path.
  const std::string root = argc > 1 ? fs::absolute(argv[1]).string() : freshRoot();
  if (root.empty()) {
    std::perror("quil-helper-demo: mkdtemp");
    return 1;
  }
  simulator::MachineBuilder machine(root);
  simulator::InitOptions options;
  options.trustTestSigning = true;
  platform::Status laid = machine.init(options);
  // The tool is laid only once init succeeded; the check below covers both steps.
  if (laid) laid = layStandInTool(machine);
  if (!laid) return fail(laid.error());
  const auto editor = machine.installQuillar({.track = "KX", .version = "21.001.20145"});
  if (!editor) return fail(editor.error());
  const auto viewer = machine.installPerusa({.track = "KX", .version = "21.001.20145"});
  if (!viewer) return fail(viewer.error());
  auto hosted = platform::hosted::HostedPlatform::open(root, platform::RunLoop::current());
  if (!hosted) return fail(hosted.error());

  std::printf("Simulated Mac at %s\n", root.c_str());
  std::printf("Blessing %s; the tool sends its request 2 s later.\n",
              std::string(cleaner::kHelperLabel).c_str());
  // A path on the simulated machine, without `root` in front. It names the program layStandInTool
  // copied in.
  const std::string executable = std::string(kToolBundle) + "/Contents/MacOS/QuilCleanerTool";
  const auto session = simulator::runHelperSession(
      (*hosted)->services(), kToolBundle,
      {{executable,
        {"--delay", "2", "--quillar", *editor, "--perusa", *viewer, "--cleaner", kToolBundle}}},
      [](const platform::Notification& notification) {
        // The user info may be absent, lack the key or hold something other than a string. Each
        // case leaves `path` null, and the line is printed without it.
        const auto* info = notification.userInfo ? &*notification.userInfo : nullptr;
        const auto path = info && info->count(std::string(cleaner::kAppPathKey))
                              ? info->at(std::string(cleaner::kAppPathKey)).asString()
                              : nullptr;
        std::printf("  %s from helper %s%s%s\n", notification.name.c_str(),
                    notification.object.value_or("?").c_str(), path ? ": " : "",
                    path ? path->c_str() : "");
        // Output to a pipe or file is buffered in blocks, so without the flush the lines would not
        // show as they arrive.
        std::fflush(stdout);
      });
  if (!session) {
    std::fprintf(stderr, "quil-helper-demo: %s\n", session.error().localizedDescription().c_str());
    return 1;
  }
  std::printf("Helper exited with status %d.\n\n--- /private/tmp/QuilCleanerTool.log ---",
              session->helperExitStatus);
  // A log that cannot be opened reads as empty text and is no error.
  std::ifstream log(machine.host("/private/tmp/QuilCleanerTool.log"));
  std::printf("%s\n---\n", std::string(std::istreambuf_iterator<char>(log), {}).c_str());
  std::printf(
      "This build removes the editor copies it is asked to remove and leaves viewer "
      "copies in place.\n");
  // Only the helper's status decides, with -1 counting as failure; the sender's own status is not
  // looked at.
  return session->helperExitStatus == 0 ? 0 : 1;
}
