// What starting a baseline tool costs by itself: part of every baseline
// time, and most of it on small trees.
#include "bench/bench_support.h"

namespace quilbench {
namespace {

void BM_SpawnTrue(benchmark::State& state) {
  for (auto _ : state) {
    if (!runHostTool({"true"})) {
      state.SkipWithError("true failed");
      break;
    }
  }
}
BENCHMARK(BM_SpawnTrue)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quilbench
