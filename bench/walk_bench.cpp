// FileSystem::walk against `find`, both over the same tree, which neither changes.
#include "bench/bench_support.h"
#include "platform/files.h"

namespace quilbench {
namespace {

// Both sides run on the same tree, and state.range(0) is the size given to SampleTree. A failed
// walk returns its error to measure, and a false answer from measure ends the loop.
void BM_Walk(benchmark::State& state) {
  const SampleTree tree("/Walk", static_cast<int>(state.range(0)));
  PairedTiming timing("find");
  for (auto _ : state) {
    std::size_t walked = 0;
    if (!timing.measure(
            state,
            [&]() -> platform::Status {
              auto entries = scratchRoot().files().walk(tree.macPath());
              if (!entries) return entries.error();
              walked = entries->size();
              return platform::Status::success();
            },
            [&] {
              return runHostTool({"find", tree.hostPath()});
            })) {
      break;
    }
    // The count leaves the lambda through walked, so it is compared after measure returns. A walk
    // that skipped entries would look fast, so a mismatch marks the benchmark as failed.
    if (walked != tree.entries()) {
      state.SkipWithError("walk missed entries");
      break;
    }
  }
  timing.report(state, tree.entries());
}
BENCHMARK(BM_Walk)->Apply(onSampleTrees);

}  // namespace
}  // namespace quilbench
