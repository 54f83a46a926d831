/*
 * Splits and joins slash-separated paths as plain text, never asking the file system and never
 * resolving "." or "..". The functions that take a path apart or extend it first drop its trailing
 * slashes, so "/a/b/" and "/a/b" give the same answer. splitAtSlashes and isAbsolute read the text
 * exactly as given.
 */
#include "platform/path.h"

namespace platform::path {

// The result points into the caller's characters and must not outlive them. Stopping at one
// character turns "//" into "/", not "".
std::string_view withoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

std::string lastComponent(std::string_view path) {
  path = withoutTrailingSlashes(path);
  if (path == "/") return "/";
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string deletingLastComponent(std::string_view path) {
  path = withoutTrailingSlashes(path);
  if (path == "/") return "/";
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  if (slash == 0) return "/";
  // Repeated slashes go too: "/a//b" is cut to "/a/" and then trimmed to "/a".
  return std::string(withoutTrailingSlashes(path.substr(0, slash)));
}

std::string appendingComponent(std::string_view path, std::string_view component) {
  while (!component.empty() && component.front() == '/') component.remove_prefix(1);
  std::string result(withoutTrailingSlashes(path));
  // An empty side brings no slash: "" with "a" gives "a", and "/a" with "" gives "/a".
  if (component.empty() || result.empty()) return result.empty() ? std::string(component) : result;
  if (result.back() != '/') result += '/';
  result += component;
  return result;
}

std::string extension(std::string_view path) {
  const std::string name = lastComponent(path);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot + 1);
}

std::string deletingExtension(std::string_view path) {
  const std::string ext = extension(path);
  std::string_view trimmed = withoutTrailingSlashes(path);
  if (ext.empty()) return std::string(trimmed);
  // The extra 1 is the dot: "/a/b.app" has 8 characters, less 3 and 1 leaves "/a/b".
  return std::string(trimmed.substr(0, trimmed.size() - ext.size() - 1));
}

std::string appendingExtension(std::string_view path, std::string_view ext) {
  std::string result(withoutTrailingSlashes(path));
  result += '.';
  result += ext;
  return result;
}

std::vector<std::string> splitAtSlashes(std::string_view path) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const auto slash = path.find('/', start);
    if (slash == std::string_view::npos) {
      pieces.emplace_back(path.substr(start));
      return pieces;
    }
    pieces.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

bool isAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

}  // namespace platform::path
