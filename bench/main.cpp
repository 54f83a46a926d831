// The benchmarks' entry: the run loop that the platform's services are
// built on, installed once, then the benchmarks.
#include <benchmark/benchmark.h>

#include "platform/platform.h"
#include "platform/run_loop.h"

int main(int argc, char** argv) {
  if (!platform::RunLoop::install(platform::makeRunLoop())) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
