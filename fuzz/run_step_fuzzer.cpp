// The steps of the run's end, which arrive as the user information of a
// notification that any process could post.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/plist.h"
#include "protocol/RunStep.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto parsed = platform::plist::parse(bytes);
  if (!parsed || !parsed->value.asDictionary()) return 0;
  const auto step = cleaner::RunStepFrom(*parsed->value.asDictionary());
  if (!step) return 0;

  // What it reads is what the helper sends: written again, it reads the same.
  QUIL_FUZZ_CHECK(step->kind != cleaner::RunStep::Kind::PersonCleanUp ||
                  (step->index >= 1 && step->index <= step->count));
  const auto reread = cleaner::RunStepFrom(cleaner::UserInfoOf(*step));
  QUIL_FUZZ_CHECK(reread && *reread == *step);
  return 0;
}
