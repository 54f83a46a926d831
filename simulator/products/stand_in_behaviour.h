// What the stand-ins for the products' own programs do, as a test chose it,
// and what they were started with. The machine builder writes the choices,
// each stand-in reads its own when it runs and records the run; everything
// lies in one folder of the machine, read and written through the platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/result.h"

namespace simulator::stand_ins {

inline constexpr std::string_view kBehaviourFolder = "/private/var/db/quil-stand-ins";

// The names the stand-ins record their runs under.
inline constexpr std::string_view kRemoverTool = "RemoverTool";
inline constexpr std::string_view kUpdaterUninstaller = "QuillarUpdaterUninstaller";
inline constexpr std::string_view kDeploymentLibraryUninstall =
    "dpl_uninstallKorvathApplicationManager";
inline constexpr std::string_view kDeploymentLibraryValidation =
    "dpl_getKAMDeploymentValidationStatus";

// Whether `machine` is a simulated Mac: a stand-in acts on those only, never
// on the host it runs on.
bool runsOnASimulatedMac(const platform::Platform& machine);

// A copy's remover tool or the updater's uninstaller.
struct ProgramBehaviour {
  int exitStatus = 0;
  // The remover tool removes the copy it is given, the uninstaller the
  // updater's folder.
  bool removes = true;
  // Runs until it is ended (or ends itself after a long while, so that a
  // failed test leaves no process behind for good).
  bool neverEnds = false;
  // Ends at once by a signal of its own, as a program that crashes does.
  bool crashes = false;
};

struct DeploymentLibraryBehaviour {
  // None: 0 once it removed the application manager, 1 (nothing done) while
  // another product's reference to it is left. A chosen status leaves the
  // application manager in place unless it is 0.
  std::optional<std::int32_t> uninstallStatus;
  std::int32_t validationStatus = 0;
};

platform::Status setRemoverToolBehaviour(platform::FileSystem& files, std::string_view copyPath,
                                         const ProgramBehaviour& behaviour);
platform::Status setUpdaterUninstallerBehaviour(platform::FileSystem& files,
                                                const ProgramBehaviour& behaviour);
platform::Status setDeploymentLibraryBehaviour(platform::FileSystem& files,
                                               const DeploymentLibraryBehaviour& behaviour);

// What a test chose; the defaults when it chose nothing.
ProgramBehaviour removerToolBehaviour(platform::FileSystem& files, std::string_view copyPath);
ProgramBehaviour updaterUninstallerBehaviour(platform::FileSystem& files);
DeploymentLibraryBehaviour deploymentLibraryBehaviour(platform::FileSystem& files);

struct Run {
  std::string program;
  std::vector<std::string> arguments;
  std::uint32_t userId;
  std::int32_t processId;
  bool operator==(const Run&) const = default;
};

// Appends one run to the record; a stand-in that cannot record still runs.
void recordRun(platform::FileSystem& files, const Run& run);
// Every run recorded on the machine, in order.
std::vector<Run> recordedRuns(platform::FileSystem& files);

// Until it is ended; a failed test must not leave it behind for good.
[[noreturn]] void runUntilEnded();
// What `behaviour` asks of a stand-in before its work: a crash, or a run
// that never ends.
void misbehaveAsAsked(const ProgramBehaviour& behaviour);

}  // namespace simulator::stand_ins
