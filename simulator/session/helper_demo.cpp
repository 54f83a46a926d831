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

#include "cleaner-helper/protocol/CleanerRequest.h"
#include "simulator/machine/machine_builder.h"
#include "simulator/session/helper_session.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kToolBundle = "/Applications/QuilCleanerTool.app";

void copyExecutable(const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(to).parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, fs::perms(0755));
}

void layStandInTool(const simulator::MachineBuilder& machine) {
  const std::string bundle = machine.host(kToolBundle);
  fs::create_directories(bundle + "/Contents/MacOS");
  std::ofstream(bundle + "/Contents/Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
         "<key>CFBundleIdentifier</key><string>com.korvath.Quillar.CleanerTool</string>\n"
         "<key>CFBundleExecutable</key><string>QuilCleanerTool</string>\n</dict></plist>\n";
  copyExecutable(QUIL_SIGNED_SENDER, bundle + "/Contents/MacOS/QuilCleanerTool");
  copyExecutable(QUIL_HELPER_EXECUTABLE,
                 bundle + "/Contents/Library/LaunchServices/" + simulator::kHelperLabel);
}

std::string freshRoot() {
  std::string pattern = (fs::temp_directory_path() / "quil-demo-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = argc > 1 ? fs::absolute(argv[1]).string() : freshRoot();
  if (root.empty()) {
    std::perror("quil-helper-demo: mkdtemp");
    return 1;
  }
  simulator::MachineBuilder machine(root);
  simulator::InitOptions options;
  options.trustTestSigning = true;
  if (auto laid = machine.init(options); !laid) {
    std::fprintf(stderr, "quil-helper-demo: %s\n", laid.error().localizedDescription().c_str());
    return 1;
  }
  layStandInTool(machine);
  setenv("QUIL_SYSROOT", root.c_str(), 1);

  std::printf("Simulated Mac at %s\n", root.c_str());
  std::printf("Loading %s; the tool sends its request 2 s later.\n", simulator::kHelperLabel);
  const std::string executable = std::string(kToolBundle) + "/Contents/MacOS/QuilCleanerTool";
  const auto session = simulator::runHelperSession(
      std::string(kToolBundle) + "/Contents/Library/LaunchServices/" + simulator::kHelperLabel,
      {{executable,
        {"--delay", "2", "--quillar", "/Applications/Korvath Quillar KX/Quillar.app", "--quillar",
         "/Volumes/External Disk/Applications/Quillar.app", "--perusa", "/Applications/Perusa.app",
         "--cleaner", kToolBundle}}},
      [](const platform::Notification& notification) {
        const auto* info = notification.userInfo ? &*notification.userInfo : nullptr;
        const auto path = info && info->count(std::string(cleaner::kAppPathKey))
                              ? info->at(std::string(cleaner::kAppPathKey)).asString()
                              : nullptr;
        std::printf("  %s from helper %s%s%s\n", notification.name.c_str(),
                    notification.object.value_or("?").c_str(), path ? ": " : "",
                    path ? path->c_str() : "");
        std::fflush(stdout);
      });
  if (!session) {
    std::fprintf(stderr, "quil-helper-demo: %s\n", session.error().localizedDescription().c_str());
    return 1;
  }
  std::printf("Helper exited with status %d.\n\n--- /private/tmp/QuilCleanerTool.log ---",
              session->helperExitStatus);
  std::ifstream log(machine.host("/private/tmp/QuilCleanerTool.log"));
  std::printf("%s\n---\n", std::string(std::istreambuf_iterator<char>(log), {}).c_str());
  return session->helperExitStatus == 0 ? 0 : 1;
}
