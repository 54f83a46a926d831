// quil_scale_bench: the helper's served run and the tool's listing on
// machines of growing size, each against the system's own tools on an
// identical machine laid beside it in the same run. Run by
// scripts/bench.sh --scale, never by ctest; needs root.
//
//   quil_scale_bench [--users N,N,...] [--cache-entries N] [--listings R:T,R:T,...]
//                    [--no-served-run] [--no-listing]
//
// --users: the served runs' machines (10,100,1000); --cache-entries: each
// person's cache entries (1000); --listings: registrations and trash
// folders of the listing's machines (100:10,1000:100,10000:1000).
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/scale/baseline.h"
#include "bench/scale/laid_machine.h"
#include "bench/scale/listing.h"
#include "bench/scale/process_events.h"
#include "bench/scale/served_run.h"
#include "platform/platform.h"
#include "platform/run_loop.h"

namespace {

using quilbench::LaidMachine;
using quilbench::ToolProgram;

struct Options {
  std::vector<std::size_t> users{10, 100, 1000};
  std::size_t cacheEntries = 1000;
  std::vector<std::pair<std::size_t, std::size_t>> listings{{100, 10}, {1000, 100}, {10000, 1000}};
  bool servedRun = true;
  bool listing = true;
};

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::stringstream stream(text);
  for (std::string piece; std::getline(stream, piece, separator);) pieces.push_back(piece);
  return pieces;
}

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--no-served-run") {
      options.servedRun = false;
    } else if (option == "--no-listing") {
      options.listing = false;
    } else if (i + 1 < argc && option == "--users") {
      options.users.clear();
      for (const std::string& count : split(argv[++i], ','))
        options.users.push_back(std::stoul(count));
    } else if (i + 1 < argc && option == "--cache-entries") {
      options.cacheEntries = std::stoul(argv[++i]);
    } else if (i + 1 < argc && option == "--listings") {
      options.listings.clear();
      for (const std::string& pair : split(argv[++i], ',')) {
        const auto sizes = split(pair, ':');
        if (sizes.size() != 2) return false;
        options.listings.push_back({std::stoul(sizes[0]), std::stoul(sizes[1])});
      }
    } else {
      return false;
    }
  }
  return true;
}

std::string cpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);)
    if (line.starts_with("model name")) return line.substr(line.find(':') + 2);
  return "unknown CPU";
}

std::string fileSystemOfTmp() {
  struct statfs info {};
  if (statfs("/tmp", &info) != 0) return "unknown";
  switch (info.f_type) {
    case 0xEF53:
      return "ext4";
    case 0x01021994:
      return "tmpfs";
    case 0x58465342:
      return "xfs";
    case 0x9123683E:
      return "btrfs";
    default:
      return "other";
  }
}

std::string childrenText(const std::optional<quilbench::ProcessTree>& tree) {
  if (!tree) return "      -        -";
  char text[64];
  std::snprintf(text, sizeof text, "%7zu  %7zu", tree->children, tree->peakChildren);
  return text;
}

std::string descendantsText(const std::optional<quilbench::ProcessTree>& tree) {
  if (!tree) return "      -        -";
  char text[64];
  std::snprintf(text, sizeof text, "%7zu  %7zu", tree->descendants, tree->peakDescendants);
  return text;
}

void runServedRuns(const Options& options, quilbench::ProcessEvents* events) {
  std::printf(
      "\nServed request: the real helper removes 2 editor and 2 viewer copies; its time is from\n"
      "its start to its end less the 3 s request window (the tool's 2 s delay falls inside it),\n"
      "taken from the kernel's records; baseline: find over the folders it walks and rm -rf of\n"
      "the items it removed, on an identical machine laid beside it. in-children: the part of\n"
      "the helper's time in which a program it started (sudo, defaults, pkgutil...) ran;\n"
      "own-ratio: the rest against the baseline.\n\n");
  std::printf(
      "  users  removed  laid  helper  in-children  baseline  ratio  own-ratio  ms/user  "
      "us/entry  peak RSS  children at-once  descendants at-once  ok\n");
  for (const std::size_t users : options.users) {
    const simulator::ScaleScenario scenario{
        .users = users, .cacheEntriesPerUser = options.cacheEntries, .trustTestSigning = true};
    quilbench::ServedRun run;
    quilbench::RemovedItems removed;
    double baselineSeconds = 0;
    double layingSeconds = 0;
    {
      const LaidMachine served(scenario, ToolProgram::StandInSender);
      layingSeconds = served.layingSeconds();
      run = quilbench::serveRemovalOfEveryCopy(served, events);
      const LaidMachine untouched(scenario, ToolProgram::StandInSender);
      removed = quilbench::removedBetween(untouched.hostRoot(), served.hostRoot());
      baselineSeconds = quilbench::timeFindAndRemove(
          quilbench::foldersTheHelperReads(untouched.hostRoot()), removed);
    }
    const bool ok = run.done && run.exitStatus == 0 && run.progressNotifications == 4;
    const double inChildren =
        run.processes ? static_cast<double>(run.processes->withChildNanoseconds) / 1e9 : 0.0;
    std::printf(
        "  %5zu  %7zu  %4.1f  %6.2f  %11.2f  %8.2f  %5.2f  %9.2f  %7.2f  %8.2f  %5ld MB  %s  %s  "
        "%s\n",
        users, removed.entries, layingSeconds, run.workSeconds, inChildren, baselineSeconds,
        run.workSeconds / baselineSeconds, (run.workSeconds - inChildren) / baselineSeconds,
        run.workSeconds * 1000 / static_cast<double>(users),
        removed.entries ? run.workSeconds * 1e6 / static_cast<double>(removed.entries) : 0.0,
        run.peakResidentKiB / 1024, childrenText(run.processes).c_str(),
        descendantsText(run.processes).c_str(), ok ? "yes" : "NO");
    std::fflush(stdout);
  }
}

void runListings(const Options& options, quilbench::ProcessEvents* events) {
  std::printf(
      "\nListing: QuilCleanerTool --cli --list --quillar --perusa (the real tool, as root);\n"
      "baseline: find over the trash folders and cat of the launch-services database and of\n"
      "every registered bundle's Info.plist.\n\n");
  std::printf(
      "  registrations  trashes  listing  baseline  ratio  us/registration  peak RSS  "
      "children  copies\n");
  for (const auto& [registrations, trashes] : options.listings) {
    const simulator::ScaleScenario scenario{
        .users = trashes, .cacheEntriesPerUser = 0, .otherApplications = registrations};
    const LaidMachine machine(scenario, ToolProgram::Built);
    const quilbench::ListingRun run = quilbench::listEveryCopy(machine, events);
    std::printf("  %13zu  %7zu  %7.3f  %8.3f  %5.1f  %15.1f  %5ld MB  %8s  %6zu%s\n", registrations,
                trashes, run.seconds, run.baselineSeconds, run.seconds / run.baselineSeconds,
                run.seconds * 1e6 / static_cast<double>(registrations), run.peakResidentKiB / 1024,
                run.processes ? std::to_string(run.processes->descendants).c_str() : "-",
                run.linesPrinted, run.exitStatus == 0 ? "" : "  (the tool failed)");
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fputs(
        "usage: quil_scale_bench [--users N,N,...] [--cache-entries N] [--listings R:T,...]\n"
        "                        [--no-served-run] [--no-listing]\n",
        stderr);
    return 2;
  }
  if (geteuid() != 0) {
    std::fputs("quil_scale_bench: the helper runs as root; run as root\n", stderr);
    return 2;
  }
  if (!platform::RunLoop::install(platform::makeRunLoop())) return 1;
  const auto events = quilbench::ProcessEvents::listen();
  std::printf("Machine: %u cores, %s, /tmp on %s\n", std::thread::hardware_concurrency(),
              cpuModel().c_str(), fileSystemOfTmp().c_str());
  if (!events) std::printf("(no proc connector here: child processes are not counted)\n");
  if (options.servedRun) runServedRuns(options, events.get());
  if (options.listing) runListings(options, events.get());
  if (events && events->lostSome())
    std::printf("\nThe kernel dropped process records: the child counts are lower bounds.\n");
  return 0;
}
