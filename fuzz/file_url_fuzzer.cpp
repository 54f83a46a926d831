// File URLs: launch services answer with them, and the tool reads paths out
// of them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/file_url.h"

namespace {

// Anything outside this set, such as a space, '?', '#' or a byte above 0x7F, has to appear as a
// percent escape, which is why '%' itself is in it.
constexpr std::string_view kStandsInUrl =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~!$&'()*+,;=:@/%";

// The size test keeps the root: "/a//" becomes "/a", but "///" stops at "/".
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

void checkUrl(std::string_view url) {
  const std::optional<std::string> path = platform::pathOfFileUrl(url);
  if (!path) return;
  QUIL_FUZZ_CHECK(url.starts_with("file:///"));
  QUIL_FUZZ_CHECK(!path->empty() && path->front() == '/');
  QUIL_FUZZ_CHECK(path->find('\0') == std::string::npos);
  QUIL_FUZZ_CHECK(*path == "/" || path->back() != '/');
  // Written again, the path reads back as itself.
  for (const bool isDirectory : {false, true})
    QUIL_FUZZ_CHECK(platform::pathOfFileUrl(platform::fileUrlForPath(*path, isDirectory)) == path);
}

void checkPath(std::string_view path) {
  // Only absolute paths without a NUL are tried; other input ends here with nothing checked.
  if (!path.starts_with('/') || path.find('\0') != std::string_view::npos) return;
  for (const bool isDirectory : {false, true}) {
    const std::string url = platform::fileUrlForPath(path, isDirectory);
    QUIL_FUZZ_CHECK(url.starts_with("file:///"));
    QUIL_FUZZ_CHECK(url.find_first_not_of(kStandsInUrl, 7) == std::string::npos);
    QUIL_FUZZ_CHECK(!isDirectory || url.back() == '/');
    // Reading drops trailing slashes, both the path's own and a directory's, so "/a/" is expected
    // back as "/a".
    QUIL_FUZZ_CHECK(platform::pathOfFileUrl(url) == withoutTrailingSlashes(std::string(path)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkUrl(bytes);
  checkPath(bytes);
  return 0;
}
