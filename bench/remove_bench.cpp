// FileSystem::removeItem against `rm -rf`, each on a tree of its own laid out
// afresh before every iteration, outside the timing.
#include "bench/bench_support.h"
#include "platform/files.h"

namespace quilbench {
namespace {

void BM_RemoveItem(benchmark::State& state) {
  const int fileCount = static_cast<int>(state.range(0));
  const std::string ours = "/RemoveOurs-" + std::to_string(fileCount);
  const std::string theirs = scratchRoot().host("/RemoveBaseline-" + std::to_string(fileCount));
  PairedTiming timing("rm -rf");
  std::size_t items = 0;
  for (auto _ : state) {
    items = layOutTree(scratchRoot().host(ours), fileCount) + 1;  // the top goes too
    layOutTree(theirs, fileCount);
    if (!timing.measure(
            state, [&] { return scratchRoot().files().removeItem(ours); },
            [&] {
              return runHostTool({"rm", "-rf", theirs});
            })) {
      break;
    }
    if (scratchRoot().files().existsNoFollow(ours)) {
      state.SkipWithError("removeItem left the tree in place");
      break;
    }
  }
  timing.report(state, items);
}
BENCHMARK(BM_RemoveItem)->Apply(onSampleTrees);

}  // namespace
}  // namespace quilbench
