// FileSystem::copyItem against `cp -a` from the same tree; the copies are
// removed after every iteration, outside the timing.
#include <filesystem>

#include "bench/bench_support.h"
#include "platform/files.h"

namespace quilbench {
namespace {

void BM_CopyItem(benchmark::State& state) {
  const SampleTree tree("/CopySource", static_cast<int>(state.range(0)));
  const std::string ours = "/CopyOurs";
  const std::string theirs = scratchRoot().host("/CopyBaseline");
  PairedTiming timing("cp -a");
  for (auto _ : state) {
    if (!timing.measure(
            state, [&] { return scratchRoot().files().copyItem(tree.macPath(), ours); },
            [&] {
              return runHostTool({"cp", "-a", tree.hostPath(), theirs});
            })) {
      break;
    }
    const bool complete = countEntries(scratchRoot().host(ours)) == tree.entries();
    std::filesystem::remove_all(scratchRoot().host(ours));
    std::filesystem::remove_all(theirs);
    if (!complete) {
      state.SkipWithError("copyItem missed entries");
      break;
    }
  }
  timing.report(state, tree.entries() + 1);  // the top is made too
}
BENCHMARK(BM_CopyItem)->Apply(onSampleTrees);

}  // namespace
}  // namespace quilbench
