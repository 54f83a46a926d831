// What the benchmarks share: one scratch machine root for the process, a
// product-like sample tree, the host tools that serve as baselines, and the
// paired timing that sets our time beside theirs on identical work.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "tests/support/scratch_root.h"

namespace quilbench {

// Made on first use; it lasts until the process ends.
const quiltest::ScratchRoot& scratchRoot();

// Lays out a tree of `fileCount` small files at `hostPath`, as a product
// bundle spreads them: folders of twenty files with four subfolders each,
// filled breadth first (1,000 files reach depth 3, 20,000 depth 5), a
// relative link in every eighth folder, and at the top an absolute link and a
// dangling one. Answers the number of entries below the top, as walk counts.
std::size_t layOutTree(const std::string& hostPath, int fileCount);

// Entries below `hostPath`, links not followed: to check a copy.
std::size_t countEntries(const std::string& hostPath);

// A tree laid out at a macOS path in the scratch root for as long as the
// object lives: the input of the operations that leave it as it is.
class SampleTree {
 public:
  SampleTree(std::string macPath, int fileCount);
  ~SampleTree();
  SampleTree(const SampleTree&) = delete;
  SampleTree& operator=(const SampleTree&) = delete;

  const std::string& macPath() const { return macPath_; }
  std::string hostPath() const { return scratchRoot().host(macPath_); }
  std::size_t entries() const { return entries_; }

 private:
  std::string macPath_;
  std::size_t entries_;
};

// Runs a host program found on PATH, no shell, its output sent to /dev/null.
// Whether it exited with 0.
bool runHostTool(const std::vector<std::string>& arguments);

// Registers a paired benchmark for the sample tree sizes (1,000 and 20,000
// files), on our time only, for 2 s of it so that the larger tree gets
// several iterations (--benchmark_min_time does not shorten that): for Apply().
void onSampleTrees(benchmark::internal::Benchmark* benchmark);

// Runs our operation and the baseline once per iteration on identical work,
// alternately first so that neither always meets the warmer cache, and
// reports items per second for both and our time as a multiple of theirs.
// Only our time is the benchmark's (it is registered with UseManualTime).
class PairedTiming {
 public:
  explicit PairedTiming(std::string baselineName) : baselineName_(std::move(baselineName)) {}

  // False, with the benchmark skipped and the reason given, when either failed.
  bool measure(benchmark::State& state, const std::function<platform::Status()>& ours,
               const std::function<bool()>& baseline);
  void report(benchmark::State& state, std::size_t itemsPerIteration) const;

 private:
  std::string baselineName_;
  double oursSeconds_ = 0;
  double baselineSeconds_ = 0;
  bool baselineFirst_ = false;
};

}  // namespace quilbench
