// The helper's request text, as anybody may send it to the request port.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "protocol/CleanerRequest.h"

namespace {

using cleaner::CleanerRequest;

bool same(const CleanerRequest& a, const CleanerRequest& b) {
  return a.quillarPaths() == b.quillarPaths() && a.perusaPaths() == b.perusaPaths() &&
         a.cleanerAppPath == b.cleanerAppPath;
}

// The text before its third ';': everything a request can hold.
std::string_view firstThreeFields(std::string_view text) {
  std::size_t end = std::string_view::npos;
  for (int separators = 0; separators < 3; ++separators) {
    end = text.find(';', end == std::string_view::npos ? 0 : end + 1);
    if (end == std::string_view::npos) return text;
  }
  return text.substr(0, end);
}

bool isItem(std::string_view path) {
  return !path.empty() && path.find_first_of(",;") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto request = cleaner::splitRequestText(text);
  QUIL_FUZZ_CHECK(request.has_value() == (std::count(text.begin(), text.end(), ';') >= 2));
  if (!request) return 0;

  for (const auto& paths : {request->quillarPaths(), request->perusaPaths()})
    QUIL_FUZZ_CHECK(std::all_of(paths.begin(), paths.end(), isItem));
  QUIL_FUZZ_CHECK(request->cleanerAppPath.find(';') == std::string::npos);

  // Nothing after the third field counts, and nothing is made up: the
  // tool's text for the request is no longer than the three fields.
  const std::string_view fields = firstThreeFields(text);
  const auto fromFields = cleaner::splitRequestText(fields);
  QUIL_FUZZ_CHECK(fromFields && same(*fromFields, *request));
  const std::string rebuilt = cleaner::buildRequestText(*request);
  QUIL_FUZZ_CHECK(rebuilt.size() <= fields.size());
  const auto reread = cleaner::splitRequestText(rebuilt);
  QUIL_FUZZ_CHECK(reread && same(*reread, *request));
  return 0;
}
