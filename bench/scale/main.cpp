// quil_scale_bench: the helper's served run and the tool's listing on
// machines of growing size, each against the system's own tools on an
// identical machine laid beside it in the same run, several runs a row.
// Run by scripts/bench.sh --scale, never by ctest; needs root.
//
//   quil_scale_bench [--users N,N,...] [--cache-entries N] [--listings R:T,R:T,...]
//                    [--runs N] [--no-served-run] [--no-listing] [--no-journal]
//                    [--restore-check]
//
// --users: the served runs' machines (10,100,1000,3000); --cache-entries:
// each person's cache entries (1000); --listings: registrations and trash
// folders of the listing's machines (100:10,1000:100,10000:1000); --runs:
// runs of each row (3), summed up as min / median / max. Each served run is
// followed by a journaled one on an identical machine (--no-journal: not);
// --restore-check restores it and compares the machine's stat and SHA-256
// manifest with the one before, the logs and the quarantine apart.
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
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
#include "bench/scale/spread.h"
#include "tests/support/machine_manifest.h"
#include "platform/platform.h"
#include "platform/run_loop.h"

namespace {

using quilbench::LaidMachine;
using quilbench::ToolProgram;

// The defaults hold for each option not given. parse refuses zero runs, so every row has at least
// one figure to sum up.
struct Options {
  std::vector<std::size_t> users{10, 100, 1000, 3000};
  std::size_t cacheEntries = 1000;
  std::size_t runs = 3;
  std::vector<std::pair<std::size_t, std::size_t>> listings{{100, 10}, {1000, 100}, {10000, 1000}};
  bool servedRun = true;
  bool listing = true;
  bool journal = true;
  bool restoreCheck = false;
};

// A separator at the end adds no piece, but two in a row give an empty one: "10,100," gives two
// pieces, "10,,100" three. Empty text gives none.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::stringstream stream(text);
  for (std::string piece; std::getline(stream, piece, separator);) pieces.push_back(piece);
  return pieces;
}

// Reads the options from left to right, a later one overriding an earlier one. Answers false for
// an unknown option, a missing value, zero runs or a listing that is not a pair; main then prints
// the usage and exits with 2.
bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--no-served-run") {
      options.servedRun = false;
    } else if (option == "--no-listing") {
      options.listing = false;
    } else if (option == "--no-journal") {
      options.journal = false;
    } else if (option == "--restore-check") {
      options.restoreCheck = true;
    } else if (i + 1 < argc && option == "--users") {
      // A list that is given replaces the default sizes instead of adding to them. The test of i +
      // 1 before it sends an option that stands last without its value to the refusal at the end.
      options.users.clear();
      for (const std::string& count : split(argv[++i], ','))
        options.users.push_back(std::stoul(count));
    } else if (i + 1 < argc && option == "--cache-entries") {
      options.cacheEntries = std::stoul(argv[++i]);
    } else if (i + 1 < argc && option == "--runs") {
      options.runs = std::stoul(argv[++i]);
      if (options.runs == 0) return false;
    } else if (i + 1 < argc && option == "--listings") {
      options.listings.clear();
      for (const std::string& pair : split(argv[++i], ',')) {
        // "1000:100" becomes 1000 registrations and 100 trash folders; "1000" alone or "1:2:3" is
        // refused.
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

// Takes the first core's entry only. The text starts two characters after the colon, past the
// colon itself and the space that follows it.
std::string cpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);)
    if (line.starts_with("model name")) return line.substr(line.find(':') + 2);
  return "unknown CPU";
}

// The kernel tells the type by a number. One that is not in the switch reads "other", and a failed
// statfs "unknown"; neither stops the benchmark, as the text is only printed.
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

// Mounted with "discard", a file system has the disk discard every block
// it frees as it frees it: removals then wait on the disk, as fast as the
// disk lets them.
bool tmpDiscardsFreedBlocks() {
  std::ifstream mounts("/proc/mounts");
  std::string device, mountPoint, type, options, rest, bestPoint, bestOptions;
  while (mounts >> device >> mountPoint >> type >> options && std::getline(mounts, rest)) {
    const bool holdsTmp = mountPoint == "/" || mountPoint == "/tmp" ||
                          std::string("/tmp").starts_with(mountPoint + "/");
    // The longest mount point that holds /tmp wins: "/" is taken first, then replaced by "/tmp" if
    // that is a mount of its own. Of two mounts on the same point the later one counts, as it
    // covers the earlier, hence >= and not >.
    if (holdsTmp && mountPoint.size() >= bestPoint.size()) {
      bestPoint = mountPoint;
      // Commas at both ends let the search below match a whole option wherever it stands:
      // "rw,discard" becomes ",rw,discard,", while "nodiscard" does not match.
      bestOptions = "," + options + ",";
    }
  }
  return bestOptions.find(",discard,") != std::string::npos;
}

// Without a tree the dashes fill the same 16 characters as the two counts, so that the columns
// after them stay in line.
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

// The machine's load when a run starts: what else moves its figures.
double loadAverage() {
  std::ifstream loadavg("/proc/loadavg");
  double load = 0;
  loadavg >> load;
  return load;
}

// What a journaled run and its restore may leave changed: the quarantine,
// the logs, and what the programs leave of their runs (the stand-ins'
// records, temporary folders, message ports), and the uninstall logs.
const std::vector<std::string> kRunsOwnRecords = {
    "/Library/Application Support/QuilCleaner", "/private/var/log/system.log",
    "/private/tmp/QuilCleanerTool.log",         "/private/var/folders",
    "/private/var/db/quil-stand-ins",           "/private/var/run",
};

// Takes a new manifest of the machine and counts what differs from the earlier one outside the
// runs' own records. Zero means that the machine is back as it was.
std::size_t changesBesideTheRunsRecords(const quiltest::MachineManifest& before,
                                        const std::string& hostRoot) {
  std::vector<std::string> changes =
      before.changesOutside(quiltest::MachineManifest::of(hostRoot), kRunsOwnRecords);
  // The uninstall logs are matched by the start of their name within the text of the change, not
  // by a whole path as the records above are.
  std::erase_if(changes, [](const std::string& change) {
    return change.find(" /Library/Application Support/Uninst-") != std::string::npos;
  });
  // At most five changes are printed, to keep the table readable; the count returned takes in all
  // of them.
  for (std::size_t i = 0; i < changes.size() && i < 5; ++i)
    std::printf("    changed: %s\n", changes[i].c_str());
  return changes.size();
}

// The journaled run beside the plain one on an identical machine, and
// whether its restore gave the machine back; none when not checked.
struct JournaledRun {
  double workSeconds = 0;
  bool ok = false;
  std::optional<bool> restored;
};

// Lays a machine of its own, runs the journaled removal on it and, if asked, restores that same
// machine. The machine has to outlive both runs, as the restore works on what the removal left
// there.
JournaledRun journaledRunOf(const simulator::ScaleScenario& scenario, bool restoreCheck,
                            quilbench::ProcessEvents* events) {
  const LaidMachine machine(scenario, ToolProgram::StandInSender);
  std::optional<quiltest::MachineManifest> before;
  // Has to be taken before the removal, as it is what the restored machine is compared with.
  if (restoreCheck) before = quiltest::MachineManifest::of(machine.hostRoot());
  const quilbench::ServedRun run = quilbench::serveRemovalOfEveryCopy(machine, events, true);
  // The journal is tested for presence before it is read, so a run that left none counts as
  // failed.
  JournaledRun journaled{run.workSeconds, run.done && run.exitStatus == 0 && run.journal &&
                                              run.journal->succeeded &&
                                              run.progressNotifications == 4};
  // A failed run is not restored. The result then stays empty, which prints as "-" and not as a
  // failed restore.
  if (!before || !journaled.ok) return journaled;
  const quilbench::ServedRun restore = quilbench::restoreRun(machine, events, run.journal->runId);
  // All of it must hold: the restore ended well, its journal has nothing left over, and the
  // manifests agree. The manifest comes last because reading the whole machine is only worth it
  // when the rest holds.
  journaled.restored = restore.done && restore.journal && restore.journal->succeeded &&
                       restore.journal->left == 0 &&
                       changesBesideTheRunsRecords(*before, machine.hostRoot()) == 0;
  return journaled;
}

// The figures of all runs on one machine size. The flags ok and restored start true and one bad
// run turns them false for good; restored says something only once restoreChecked is set.
struct ServedRow {
  std::vector<double> ratios, ownRatios, msPerUser, journaledRatios;
  bool restored = true;
  bool restoreChecked = false;
  long peakResidentKiB = 0;
  bool ok = true;
};

// Prints one line for each machine size, in the order the sizes were run, as each growth figure
// needs the row before it.
void printServedSummary(const std::vector<std::pair<std::size_t, ServedRow>>& rows) {
  std::printf(
      "\nServed request, min / median / max; growth: the median time per person against that\n"
      "of the size before it; journaled: the journaled run's time against the plain one's;\n"
      "restored: its restore gave back the machine as it was (-: not checked).\n\n"
      "  users  ratio               own-ratio           ms/user                 growth  peak RSS  "
      "ok   journaled           restored\n");
  double previous = 0;
  for (const auto& [users, row] : rows) {
    const quilbench::Spread perUser = quilbench::spreadOf(row.msPerUser);
    char growth[16] = "     -";
    // Time per person against the row before: a median of 40 ms after one of 50 ms gives 0.80. A
    // value near 1 means the time grows in step with the people. The first row has nothing to
    // compare with and keeps its dash.
    if (previous > 0) std::snprintf(growth, sizeof growth, "%6.2f", perUser.median / previous);
    previous = perUser.median;
    const std::string journaled =
        row.journaledRatios.empty()
            ? std::string("-")
            : quilbench::spreadText(quilbench::spreadOf(row.journaledRatios), 2);
    std::printf("  %5zu  %-18s  %-18s  %-22s  %s  %5ld MB  %-3s  %-18s  %s\n", users,
                quilbench::spreadText(quilbench::spreadOf(row.ratios), 2).c_str(),
                quilbench::spreadText(quilbench::spreadOf(row.ownRatios), 2).c_str(),
                quilbench::spreadText(perUser, 1).c_str(), growth, row.peakResidentKiB / 1024,
                row.ok ? "yes" : "NO", journaled.c_str(),
                !row.restoreChecked ? "-" : row.restored ? "yes" : "NO");
  }
}

// For each size and each run: serves a removal on one machine, times the baseline on a second,
// optionally makes the journaled run on a third, then prints the row and keeps its figures for the
// summary.
void runServedRuns(const Options& options, quilbench::ProcessEvents* events) {
  std::printf(
      "\nServed request: the real helper removes 2 editor and 2 viewer copies; its time is from\n"
      "its start to its end less the 3 s request window (the tool's 2 s delay falls inside it),\n"
      "taken from the kernel's records; baseline: find over the folders it walks and rm -rf of\n"
      "the items it removed, on an identical machine laid beside it. waiting: the part of the\n"
      "helper's time in which a program it started (sudo, defaults, pkgutil...) held it up;\n"
      "own-ratio: the rest against the baseline; blocked: the part in which the helper was\n"
      "blocked in the kernel (mostly the disk); cpu: the processor time it took itself.\n"
      "ok: the run was served, used the tool bundle's files and posted its progress.\n\n");
  std::printf(
      "  users  run  load  removed  laid  helper  waiting  blocked    cpu  baseline  ratio  "
      "own-ratio  ms/user  us/entry  peak RSS  children at-once  descendants at-once  ok  "
      "journaled  j/plain  restored\n");
  std::vector<std::pair<std::size_t, ServedRow>> rows;
  for (const std::size_t users : options.users) {
    // One scenario serves all the machines of a row. The comparison of the served machine with its
    // copy relies on both being laid alike.
    const simulator::ScaleScenario scenario{
        .users = users, .cacheEntriesPerUser = options.cacheEntries, .trustTestSigning = true};
    ServedRow row;
    for (std::size_t number = 1; number <= options.runs; ++number) {
      const double load = loadAverage();
      quilbench::ServedRun run;
      quilbench::RemovedItems removed;
      double baselineSeconds = 0;
      double layingSeconds = 0;
      {
        // The block ends the life of both machines, and so deletes their folders, before the
        // journaled run lays its own.
        const LaidMachine served(scenario, ToolProgram::StandInSender);
        layingSeconds = served.layingSeconds();
        run = quilbench::serveRemovalOfEveryCopy(served, events);
        // Laid only after the served run, from the same scenario. It still holds everything the
        // helper removed, which is how the removed items are found and what `rm -rf` is timed on.
        const LaidMachine untouched(scenario, ToolProgram::StandInSender);
        removed = quilbench::removedBetween(untouched.hostRoot(), served.hostRoot());
        // Must follow removedBetween: this deletes the items from the copy, and a later comparison
        // would no longer find them.
        baselineSeconds = quilbench::timeFindAndRemove(
            quilbench::foldersTheHelperReads(untouched.hostRoot()), removed);
      }
      std::optional<JournaledRun> journaled;
      if (options.journal) journaled = journaledRunOf(scenario, options.restoreCheck, events);
      // A failed journaled run fails the row too. With --no-journal there is none, and the plain
      // run decides alone.
      const bool ok = run.done && run.exitStatus == 0 && run.usedToolsFiles &&
                      run.progressNotifications == 4 && (!journaled || journaled->ok);
      std::string journaledText = "        -        -         -";
      if (journaled) {
        char text[64];
        std::snprintf(text, sizeof text, "%9.2f  %7.2f  %8s", journaled->workSeconds,
                      journaled->workSeconds / run.workSeconds,
                      !journaled->restored ? "-" : *journaled->restored ? "yes" : "NO");
        journaledText = text;
        // The journaled time against the plain one of the same run: 2.5 s against 2 s gives 1.25.
        row.journaledRatios.push_back(journaled->workSeconds / run.workSeconds);
        if (journaled->restored) {
          // Set only when a restore was really tried, so that the summary can tell "-" from "yes".
          row.restoreChecked = true;
          row.restored = row.restored && *journaled->restored;
        }
      }
      const double ratio = run.workSeconds / baselineSeconds;
      // Leaves out the time the helper was held up by programs it started. With 6 s of work, 2 s
      // of it waiting, and a baseline of 4 s, the ratio is 1.50 and the own ratio 1.00.
      const double ownRatio = (run.workSeconds - run.waitingSeconds) / baselineSeconds;
      // 5 s for 100 people is 50 ms each. The summary's growth column is built on this figure.
      const double msPerUser = run.workSeconds * 1000 / static_cast<double>(users);
      // The time per entry is printed as 0 when nothing was removed, which avoids a division by
      // zero.
      std::printf(
          "  %5zu  %3zu  %4.1f  %7zu  %4.1f  %6.2f  %7.2f  %7.2f  %5.2f  %8.2f  %5.2f  %9.2f  "
          "%7.2f  %8.2f  %5ld MB  %s  %s  %s  %s\n",
          users, number, load, removed.entries, layingSeconds, run.workSeconds, run.waitingSeconds,
          run.blockedSeconds, run.processorSeconds, baselineSeconds, ratio, ownRatio, msPerUser,
          removed.entries ? run.workSeconds * 1e6 / static_cast<double>(removed.entries) : 0.0,
          run.peakResidentKiB / 1024, childrenText(run.processes).c_str(),
          descendantsText(run.processes).c_str(), ok ? "yes" : "NO", journaledText.c_str());
      // A row can take long, so each one is pushed out at once, even when the output goes to a
      // file or a pipe.
      std::fflush(stdout);
      row.ratios.push_back(ratio);
      row.ownRatios.push_back(ownRatio);
      row.msPerUser.push_back(msPerUser);
      // The summary shows the highest peak of all the runs, not a median as for the times.
      row.peakResidentKiB = std::max(row.peakResidentKiB, run.peakResidentKiB);
      row.ok = row.ok && ok;
    }
    rows.emplace_back(users, std::move(row));
  }
  printServedSummary(rows);
}

// Lays a new machine for each run, times the tool and its baseline on it, and prints a row. The
// summary lines are gathered on the way and printed together at the end.
void runListings(const Options& options, quilbench::ProcessEvents* events) {
  std::printf(
      "\nListing: QuilCleanerTool --cli --list --quillar --perusa (the real tool, as root);\n"
      "baseline: find over the trash folders and cat of the launch-services database and of\n"
      "every registered bundle's Info.plist.\n\n");
  std::printf(
      "  registrations  trashes  run  load  listing  baseline  ratio  us/registration  peak RSS  "
      "children  copies\n");
  std::vector<std::string> summary;
  for (const auto& [registrations, trashes] : options.listings) {
    // Each person stands for one trash folder, so the second number of a pair sets the users; the
    // first sets the other applications, the registrations to look through. Cache entries play no
    // part here and are left at zero.
    const simulator::ScaleScenario scenario{
        .users = trashes, .cacheEntriesPerUser = 0, .otherApplications = registrations};
    std::vector<double> seconds, ratios;
    long peakResidentKiB = 0;
    for (std::size_t number = 1; number <= options.runs; ++number) {
      const double load = loadAverage();
      // The machine keeps the tool as built, since here the tool itself is measured and not the
      // helper.
      const LaidMachine machine(scenario, ToolProgram::Built);
      const quilbench::ListingRun run = quilbench::listEveryCopy(machine, events);
      // 0.5 s over 1000 registrations prints as 500.0 us each. The children column holds all
      // descendants, not just direct children, and copies is the number of lines the tool printed.
      std::printf("  %13zu  %7zu  %3zu  %4.1f  %7.3f  %8.3f  %5.1f  %15.1f  %5ld MB  %8s  %6zu%s\n",
                  registrations, trashes, number, load, run.seconds, run.baselineSeconds,
                  run.seconds / run.baselineSeconds,
                  run.seconds * 1e6 / static_cast<double>(registrations),
                  run.peakResidentKiB / 1024,
                  run.processes ? std::to_string(run.processes->descendants).c_str() : "-",
                  run.linesPrinted, run.exitStatus == 0 ? "" : "  (the tool failed)");
      std::fflush(stdout);
      seconds.push_back(run.seconds);
      ratios.push_back(run.seconds / run.baselineSeconds);
      peakResidentKiB = std::max(peakResidentKiB, run.peakResidentKiB);
    }
    char line[256];
    // Formatted here, while the figures of this size are at hand; only the text is kept for the
    // summary.
    std::snprintf(line, sizeof line, "  %13zu  %7zu  %-22s  %-18s  %5ld MB", registrations, trashes,
                  quilbench::spreadText(quilbench::spreadOf(seconds), 3).c_str(),
                  quilbench::spreadText(quilbench::spreadOf(ratios), 2).c_str(),
                  peakResidentKiB / 1024);
    summary.push_back(line);
  }
  std::printf(
      "\nListing, min / median / max:\n\n"
      "  registrations  trashes  listing (s)             ratio               peak RSS\n");
  for (const std::string& line : summary) std::printf("%s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fputs(
        "usage: quil_scale_bench [--users N,N,...] [--cache-entries N] [--listings R:T,...]\n"
        "                        [--runs N] [--no-served-run] [--no-listing] [--no-journal]\n"
        "                        [--restore-check]\n",
        stderr);
    return 2;
  }
  // Checked before anything is laid, so that a run without root leaves nothing behind in /tmp.
  if (geteuid() != 0) {
    std::fputs("quil_scale_bench: the helper runs as root; run as root\n", stderr);
    return 2;
  }
  // Has to come before the runs, as the listing's baseline opens its platform on the current run
  // loop.
  if (!platform::RunLoop::install(platform::makeRunLoop())) return 1;
  // Listening starts before the first measured process, as only starts seen from here on can be
  // counted. The result may be null; the runs then go on and print dashes for the child counts.
  const auto events = quilbench::ProcessEvents::listen();
  std::printf("Machine: %u cores, %s, /tmp on %s\n", std::thread::hardware_concurrency(),
              cpuModel().c_str(),
              (fileSystemOfTmp() + (tmpDiscardsFreedBlocks() ? " (discard)" : "")).c_str());
  if (!events) std::printf("(no proc connector here: child processes are not counted)\n");
  if (options.servedRun) runServedRuns(options, events.get());
  if (options.listing) runListings(options, events.get());
  // Asked after all the runs, so that a loss during any of them is reported.
  if (events && events->lostSome())
    std::printf("\nThe kernel dropped process records: the child counts are lower bounds.\n");
  return 0;
}
