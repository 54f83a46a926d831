// String operations on macOS paths, the way NSString's path methods behave.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::path {

// "/a/b/" -> "/a/b"; "/" stays "/".
std::string_view withoutTrailingSlashes(std::string_view path);
// "/a/b/c.app" -> "c.app"; "/" -> "/"; trailing slashes are ignored.
std::string lastComponent(std::string_view path);
// "/a/b/c.app" -> "/a/b"; "/a" -> "/"; "a" -> "".
std::string deletingLastComponent(std::string_view path);
// Joins with exactly one "/" between the two parts.
std::string appendingComponent(std::string_view path, std::string_view component);
// "c.app" -> "app"; "c" -> ""; ".DS_Store" -> "".
std::string extension(std::string_view path);
std::string deletingExtension(std::string_view path);
std::string appendingExtension(std::string_view path, std::string_view extension);
// Splits at every "/", keeping empty pieces ("/a/b" -> "", "a", "b").
std::vector<std::string> splitAtSlashes(std::string_view path);
bool isAbsolute(std::string_view path);

}  // namespace platform::path
