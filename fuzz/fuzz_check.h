// What a harness asserts. A property that fails ends the run the way a crash
// does, so libFuzzer keeps the input, and names the property on stderr.
#pragma once

#include <cstdio>
#include <cstdlib>

#define QUIL_FUZZ_CHECK(condition)                                                                 \
  do {                                                                                             \
    if (!(condition)) {                                                                            \
      std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                                \
    }                                                                                              \
  } while (false)
