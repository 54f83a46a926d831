#include "cleaner-helper/primitives/ProtectedPaths.h"

#include <array>
#include <string>
#include <vector>

#include "platform/path.h"

namespace {

using Components = std::vector<std::string_view>;

// Nothing below these is ever removed.
constexpr std::array<std::string_view, 4> kSystemTrees = {"System", "bin", "sbin", "usr"};

// None for a path that is not plainly absolute: relative, empty, or with a
// "." or ".." component.
bool splitPlainly(std::string_view path, Components& components) {
  if (!platform::path::isAbsolute(path)) return false;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view piece = path.substr(0, slash);
    if (piece == "." || piece == "..") return false;
    if (!piece.empty()) components.push_back(piece);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return true;
}

// "/etc", "/var" and "/tmp" are the links into "/private" they are on a Mac.
void resolvePrivateLinks(Components& components) {
  if (components.empty()) return;
  const std::string_view first = components.front();
  if (first == "etc" || first == "var" || first == "tmp")
    components.insert(components.begin(), "private");
}

bool startsWith(const Components& components, std::initializer_list<std::string_view> prefix) {
  if (components.size() < prefix.size()) return false;
  std::size_t index = 0;
  for (std::string_view piece : prefix)
    if (components[index++] != piece) return false;
  return true;
}

// `/usr/local/<a>/<b>...`: a tool's own item below a folder of /usr/local.
bool isBelowUsrLocalFolders(const Components& components) {
  return startsWith(components, {"usr", "local"}) && components.size() >= 4;
}

// The folders whose direct children hold the items of every product: the
// machine's and each user's Library and Application Support folders.
bool isChildOfSharedFolder(const Components& c) {
  if (c.size() == 2 && c[0] == "Library") return true;
  if (c.size() == 3 && startsWith(c, {"Library", "Application Support"})) return true;
  if (c.size() == 4 && c[0] == "Users" && c[2] == "Library") return true;
  if (c.size() == 5 && c[0] == "Users" && c[2] == "Library" && c[3] == "Application Support")
    return true;
  return false;
}

}  // namespace

bool IsProtectedPath(std::string_view path) {
  Components components;
  if (!splitPlainly(path, components)) return true;
  resolvePrivateLinks(components);
  // The root and every top-level folder, those "/private" holds included.
  if (components.size() <= 1) return true;
  if (components.size() == 2 && components[0] == "private") return true;
  for (std::string_view tree : kSystemTrees) {
    if (components.front() == tree && !isBelowUsrLocalFolders(components)) return true;
  }
  if (startsWith(components, {"private", "etc"})) return true;
  if (components.size() == 2 && (components[0] == "Users" || components[0] == "Volumes"))
    return true;
  // A user's Library holds the protected folders below it.
  if (components.size() == 3 && components[0] == "Users" && components[2] == "Library") return true;
  return isChildOfSharedFolder(components);
}
