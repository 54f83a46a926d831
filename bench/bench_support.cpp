/*
 * Lays out the sample trees, runs the host tools and takes the paired times the benchmarks are
 * built from. A tree's shape follows from its file count alone, so two trees of one count give our
 * operation and the baseline equal work. Trouble in laying out a tree throws, while a failed
 * operation or baseline marks the benchmark as skipped. PairedTiming adds up seconds over the
 * measure calls, and report turns the sums into rates and a ratio at the end.
 */
#include "bench/bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/string_format.h"

extern char** environ;

namespace quilbench {
namespace {

constexpr int kFilesPerFolder = 20;
constexpr int kSubfoldersPerFolder = 4;
constexpr int kLinkEveryFolders = 8;
constexpr std::string_view kFileContents(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict/></plist>\n");

[[noreturn]] void setupFailed(const std::string& what, const std::string& hostPath) {
  throw std::runtime_error(what + " " + hostPath + ": " + strerror(errno));
}

void makeFolder(const std::string& hostPath) {
  if (mkdir(hostPath.c_str(), 0755) != 0) setupFailed("mkdir", hostPath);
}

void writeFile(const std::string& hostPath) {
  // O_EXCL makes an existing file an error, as mkdir does for a folder, so a tree is not laid over
  // the remains of another.
  const int fd = open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) setupFailed("create", hostPath);
  const bool written = write(fd, kFileContents.data(), kFileContents.size()) ==
                       static_cast<ssize_t>(kFileContents.size());
  close(fd);
  if (!written) setupFailed("write", hostPath);
}

void makeLink(const std::string& target, const std::string& hostPath) {
  if (symlink(target.c_str(), hostPath.c_str()) != 0) setupFailed("symlink", hostPath);
}

std::string fileName(int index) { return "Resource-" + std::to_string(index) + ".plist"; }

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

const quiltest::ScratchRoot& scratchRoot() {
  static const quiltest::ScratchRoot root;
  return root;
}

std::size_t layOutTree(const std::string& hostPath, int fileCount) {
  // Rounds up: 1,000 files need 50 folders and 1,001 need 51. With no files there is still the top
  // folder.
  const int folderCount = std::max(1, (fileCount + kFilesPerFolder - 1) / kFilesPerFolder);
  // Breadth first: folder i's parent is folder (i - 1) / 4.
  std::vector<std::string> folders{hostPath};
  makeFolder(hostPath);
  // A parent's index is lower than its child's, so it already exists here: folders 1 to 4 go into
  // folder 0, folder 5 into folder 1.
  for (int i = 1; i < folderCount; ++i) {
    folders.push_back(folders[(i - 1) / kSubfoldersPerFolder] + "/Folder-" + std::to_string(i));
    makeFolder(folders.back());
  }
  // Dealt round, so folder i's first file is file i.
  for (int file = 0; file < fileCount; ++file)
    writeFile(folders[file % folderCount] + "/" + fileName(file));
  std::size_t links = 0;
  // With 50 folders, i takes 0, 8 and so on to 48, which makes seven links, each naming the first
  // file dealt to its own folder.
  for (int i = 0; i < folderCount; i += kLinkEveryFolders, ++links)
    makeLink(fileName(i), folders[i] + "/Alias");
  // A walk that followed this link would leave the tree, and its count would no longer match.
  makeLink("/", hostPath + "/Root");
  makeLink("Missing", hostPath + "/Dangling");
  // The top folder is left out: 1,000 files give 49 + 1,000 + 7 + 2 = 1,058.
  return static_cast<std::size_t>(folderCount - 1 + fileCount) + links + 2;
}

std::size_t countEntries(const std::string& hostPath) {
  const auto entries = std::filesystem::recursive_directory_iterator(hostPath);
  return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

// hostPath() reads macPath_, so macPath_ must stay declared before entries_, as members are
// initialized in that order.
SampleTree::SampleTree(std::string macPath, int fileCount)
    : macPath_(std::move(macPath)), entries_(layOutTree(hostPath(), fileCount)) {}

SampleTree::~SampleTree() {
  // With an error code remove_all reports a failure instead of throwing, which a destructor must
  // not do.
  std::error_code ignored;
  std::filesystem::remove_all(hostPath(), ignored);
}

bool runHostTool(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // The pointers lead into the caller's strings, which outlive the call; posix_spawnp does not
  // write to them.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int failure = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number; child is a process to wait for when that is 0.
  if (failure != 0) return false;
  int status = 0;
  // A signal can interrupt the wait, and giving up then would leave the child unreaped.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // A child ended by a signal has no exit status and counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void onSampleTrees(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("files")
      ->Arg(1000)
      ->Arg(20000)
      ->UseManualTime()
      ->MinTime(2.0)
      ->Unit(benchmark::kMillisecond);
}

bool PairedTiming::measure(benchmark::State& state,
                           const std::function<platform::Status()>& ours,
                           const std::function<bool()>& baseline) {
  platform::Status oursStatus;
  bool baselineSucceeded = false;
  double oursSeconds = 0;
  double baselineSeconds = 0;
  const auto runOurs = [&] {
    const auto start = std::chrono::steady_clock::now();
    oursStatus = ours();
    oursSeconds = secondsSince(start);
  };
  const auto runBaseline = [&] {
    const auto start = std::chrono::steady_clock::now();
    baselineSucceeded = baseline();
    baselineSeconds = secondsSince(start);
  };
  if (baselineFirst_) {
    runBaseline();
    runOurs();
  } else {
    runOurs();
    runBaseline();
  }
  // Ours goes first in the first call, the baseline in the second, and so on. This works only if
  // one object serves all iterations of a benchmark.
  baselineFirst_ = !baselineFirst_;
  if (!oursStatus) {
    state.SkipWithError(oursStatus.error().localizedDescription().c_str());
    return false;
  }
  if (!baselineSucceeded) {
    state.SkipWithError((baselineName_ + " failed").c_str());
    return false;
  }
  // Reached when both runs succeeded, so the two sums cover the same iterations.
  state.SetIterationTime(oursSeconds);
  oursSeconds_ += oursSeconds;
  baselineSeconds_ += baselineSeconds;
  return true;
}

void PairedTiming::report(benchmark::State& state, std::size_t itemsPerIteration) const {
  // Nothing was summed if the first iteration failed; returning avoids dividing by zero.
  if (baselineSeconds_ <= 0) return;
  // For 1,059 items, 10 iterations and sums of 1 s for ours and 2 s for the baseline, the
  // baseline's rate is 5,295 items per second and the ratio 0.50.
  const double items = static_cast<double>(itemsPerIteration) * state.iterations();
  const double timeRatio = oursSeconds_ / baselineSeconds_;
  state.SetItemsProcessed(static_cast<int64_t>(items));
  state.counters["baseline_items_per_second"] = items / baselineSeconds_;
  state.counters["time_vs_baseline"] = timeRatio;
  char ratio[32];
  snprintf(ratio, sizeof ratio, "%.2f", timeRatio);
  state.SetLabel(platform::format("%d items, %@x the time of %@", itemsPerIteration, ratio,
                                  baselineName_));
}

}  // namespace quilbench
