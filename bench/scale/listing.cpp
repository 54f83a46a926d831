/*
 * Times the laid machine's own tool as it lists the copies, then times `find` and `cat` on the
 * same machine as the baseline. The tool's output goes to a temporary file, whose lines are
 * counted before it is deleted. What the baseline has to read is worked out before its clock
 * starts, so that only the two host programs are timed. A baseline that fails throws, while a
 * failure of the tool is handed on in exitStatus.
 */
#include "bench/scale/listing.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "bench/scale/host_process.h"
#include "platform/hosted/conventions/launch_services_database.h"
#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/hosted_platform.h"
#include "platform/run_loop.h"

namespace quilbench {
namespace {

namespace conventions = platform::hosted::conventions;

std::size_t linesIn(const std::string& hostFile) {
  std::ifstream file(hostFile);
  return static_cast<std::size_t>(
      std::count(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>(), '\n'));
}

// Hands the current run loop to the hosted platform, so one must be installed before the first
// listing.
double timeBaseline(const LaidMachine& machine) {
  auto hosted =
      platform::hosted::HostedPlatform::open(machine.hostRoot(), platform::RunLoop::current());
  if (!hosted) throw std::runtime_error(hosted.error().localizedDescription());
  auto registered = conventions::readRegistrations((*hosted)->services().files);
  if (!registered) throw std::runtime_error(registered.error().localizedDescription());
  std::vector<std::string> read{machine.host(conventions::launchServicesRegistrationsPath())};
  for (const std::string& bundle : *registered)
    read.push_back(machine.host(bundle) + "/Contents/Info.plist");
  std::vector<std::string> trashes{"find"};
  for (const auto& entry : std::filesystem::directory_iterator(machine.host("/Users")))
    if (std::filesystem::is_directory(entry.path() / ".Trash"))
      trashes.push_back(entry.path().string() + "/.Trash");
  // The limit follows the last folder, as find takes its starting points first: `find A/.Trash
  // B/.Trash -maxdepth 1` names each folder and its direct entries, nothing deeper.
  trashes.insert(trashes.end(), {"-maxdepth", "1"});
  const std::string list = writeNulSeparated(read);

  const auto start = std::chrono::steady_clock::now();
  const HostProcessRun found = runHostProcess(trashes);
  // Ten thousand paths may not fit one command line; xargs reads them from the file and starts cat
  // as often as needed.
  const HostProcessRun catted = runHostProcess({"xargs", "-0", "cat"}, {.standardInput = list});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  unlink(list.c_str());
  if (found.exitStatus != 0 || catted.exitStatus != 0)
    throw std::runtime_error("the listing baseline's cat failed");
  return seconds;
}

}  // namespace

ListingRun listEveryCopy(const LaidMachine& machine, ProcessEvents* events) {
  char output[] = "/tmp/quil-scale-listing-XXXXXX";
  const int fd = mkstemp(output);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  close(fd);
  const std::string tool =
      machine.host(machine.contents().cleanerTool) + "/Contents/MacOS/QuilCleanerTool";
  // Taken before the tool starts, so that treeOf passes over an earlier process that had the same
  // pid.
  const std::uint64_t startedFrom = ProcessEvents::now();
  const HostProcessRun listed = runHostProcess(
      {tool, "--cli", "--list", "--quillar", "--perusa"},
      {.environment = std::map<std::string, std::string>{{"QUIL_SYSROOT", machine.hostRoot()},
                                                         {"PATH", "/usr/bin:/bin"}},
       .standardOutput = output});
  ListingRun run;
  run.seconds = listed.seconds;
  run.peakResidentKiB = listed.peakResidentKiB;
  run.exitStatus = listed.exitStatus;
  run.linesPrinted = linesIn(output);
  unlink(output);
  if (events) run.processes = events->treeOf(listed.pid, startedFrom);
  run.baselineSeconds = timeBaseline(machine);
  return run;
}

}  // namespace quilbench
