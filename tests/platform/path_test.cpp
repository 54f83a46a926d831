/*
 * Runs the path, format and text replacement helpers over literal inputs and compares the results
 * with exact expected strings. Path functions that map one string to one string share expectEach.
 * Tests with two arguments or another result type hold a local table and loop over it themselves.
 * The checks are EXPECT ones, so a failing row is reported and the rows after it still run.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/string_format.h"

namespace platform {
namespace {

struct OneArgumentCase {
  const char* input;
  const char* expected;
};

// The function pointer type fixes the signature, so a function can be passed here only if it takes
// one string_view and returns a std::string. The name in `function` serves the failure message
// alone.
void expectEach(const char* function, std::string (*apply)(std::string_view),
                const std::vector<OneArgumentCase>& cases) {
  for (const auto& c : cases)
    EXPECT_EQ(apply(c.input), c.expected) << function << "(\"" << c.input << "\")";
}

// Trailing slashes are dropped before the last piece is taken, so "scratch///" gives "scratch". A
// path made only of slashes gives "/", and an empty one stays empty.
TEST(PathTest, LastComponent) {
  expectEach("lastComponent", path::lastComponent,
             {
                 {"/tmp/scratch.tiff", "scratch.tiff"},
                 {"/tmp/scratch", "scratch"},
                 {"/tmp/", "tmp"},
                 {"scratch///", "scratch"},
                 {"/", "/"},
                 {"///", "/"},
                 {"scratch", "scratch"},
                 {"", ""},
                 {"/Applications/Quillar Pro.app", "Quillar Pro.app"},
             });
}

// The trailing slash goes first and then the component: "/tmp/" becomes "/tmp" and then "/". The
// whole run of slashes before the component goes too, so "/a//b" gives "/a". A bare name leaves an
// empty string, not ".".
TEST(PathTest, DeletingLastComponent) {
  expectEach("deletingLastComponent", path::deletingLastComponent,
             {
                 {"/tmp/scratch.tiff", "/tmp"},
                 {"/tmp/lock/", "/tmp"},
                 {"/tmp/", "/"},
                 {"/tmp", "/"},
                 {"/", "/"},
                 {"scratch.tiff", ""},
                 {"a/b", "a"},
                 {"/a//b", "/a"},
             });
}

// A dot that starts the name does not begin an extension, so ".DS_Store" has none while
// ".scratch.tiff" has "tiff". Dots in parent folders do not count, as "/a.b/c" shows.
TEST(PathTest, Extension) {
  expectEach("extension", path::extension,
             {
                 {"/tmp/scratch.tiff", "tiff"},
                 {".scratch.tiff", "tiff"},
                 {"/tmp/scratch", ""},
                 {"/tmp/", ""},
                 {"/tmp/scratch..tiff", "tiff"},
                 {".DS_Store", ""},
                 {"/Users/alice/.DS_Store", ""},
                 {"/Applications/Quillar.app/", "app"},
                 {"/a.b/c", ""},
             });
}

// Just one dot goes with the extension: "scratch..tiff" keeps "scratch.". A trailing slash is
// dropped even where there is no extension to remove.
TEST(PathTest, DeletingExtension) {
  expectEach("deletingExtension", path::deletingExtension,
             {
                 {"/tmp/scratch.tiff", "/tmp/scratch"},
                 {"/tmp/", "/tmp"},
                 {"scratch.bundle/", "scratch"},
                 {"scratch..tiff", "scratch."},
                 {".tiff", ".tiff"},
                 {"/", "/"},
                 {"/a.b/c", "/a.b/c"},
             });
}

// The join holds exactly one slash, however many either side brings. An empty component adds none,
// and an empty path does not turn the result into an absolute one.
TEST(PathTest, AppendingComponent) {
  const struct {
    const char* path;
    const char* component;
    const char* expected;
  } cases[] = {
      {"/tmp", "scratch.tiff", "/tmp/scratch.tiff"},
      {"/tmp/", "scratch.tiff", "/tmp/scratch.tiff"},
      {"/", "scratch.tiff", "/scratch.tiff"},
      {"", "scratch.tiff", "scratch.tiff"},
      {"/tmp", "/scratch.tiff", "/tmp/scratch.tiff"},
      {"/tmp//", "//a/b", "/tmp/a/b"},
      {"/tmp", "", "/tmp"},
      {"/", "", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path::appendingComponent(c.path, c.component), c.expected)
        << "\"" << c.path << "\" + \"" << c.component << "\"";
  }
}

// The extension is added after an existing one and does not replace it. "/tmp/" loses its slash
// first, otherwise the result would name a file inside the folder.
TEST(PathTest, AppendingExtension) {
  const struct {
    const char* path;
    const char* extension;
    const char* expected;
  } cases[] = {
      {"/tmp/scratch.old", "tiff", "/tmp/scratch.old.tiff"},
      {"/tmp/scratch.", "tiff", "/tmp/scratch..tiff"},
      {"/tmp/", "tiff", "/tmp.tiff"},
      {"scratch", "tiff", "scratch.tiff"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path::appendingExtension(c.path, c.extension), c.expected)
        << "\"" << c.path << "\" + \"" << c.extension << "\"";
  }
}

// A path with n slashes gives n + 1 pieces: "a//b/" has three slashes and four pieces. The empty
// first piece is what tells "/a/b" from "a/b".
TEST(PathTest, SplitAtSlashesKeepsEmptyPieces) {
  const struct {
    const char* path;
    std::vector<std::string> expected;
  } cases[] = {
      {"/a/b", {"", "a", "b"}}, {"a/b", {"a", "b"}},           {"a", {"a"}}, {"", {""}},
      {"/", {"", ""}},          {"a//b/", {"a", "", "b", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(path::splitAtSlashes(c.path), c.expected) << c.path;
}

TEST(PathTest, IsAbsolute) {
  EXPECT_TRUE(path::isAbsolute("/"));
  EXPECT_TRUE(path::isAbsolute("/Users/alice"));
  EXPECT_FALSE(path::isAbsolute("Users/alice"));
  EXPECT_FALSE(path::isAbsolute("~/Library"));
  EXPECT_FALSE(path::isAbsolute(""));
}

// A placeholder without an argument prints "(null)", and a surplus argument is ignored. The
// unsigned 4294967294 must print as itself under %d, where a 32-bit signed reading would give -2.
TEST(FormatTest, Placeholders) {
  const struct {
    std::string actual;
    const char* expected;
  } cases[] = {
      {format("Removing: %@...", "/Applications/Quillar.app"),
       "Removing: /Applications/Quillar.app..."},
      {format("%s and %@", std::string("one"), std::string_view("two")), "one and two"},
      {format("Processing (%d/%ld)...", 3, 12L), "Processing (3/12)..."},
      {format("%d", -7), "-7"},
      {format("%d", std::uint32_t{4294967294u}), "4294967294"},
      {format("100%%"), "100%"},
      {format("%@ then %@", "only"), "only then (null)"},
      {format("none %@", static_cast<const char*>(nullptr)), "none (null)"},
      {format("%@", std::optional<std::string>()), "(null)"},
      {format("%@", std::optional<std::string>("set")), "set"},
      {format("no placeholders", "ignored"), "no placeholders"},
      {format("unknown %x stays"), "unknown %x stays"},
      {format("trailing %"), "trailing %"},
      {format("“%@” isn’t", "name"), "“name” isn’t"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// The scan goes left to right and does not overlap: in "aaa" the first "aa" becomes "b" and one
// "a" is left, giving "ba". An empty target leaves the text as it is.
TEST(FormatTest, ReplacingOccurrences) {
  const struct {
    const char* text;
    const char* target;
    const char* replacement;
    const char* expected;
  } cases[] = {
      {"/A/<T>/b.<T>.plist", "<T>", "KX", "/A/KX/b.KX.plist"},
      {"/A/<T", "<T>", "KX", "/A/<T"},
      {"<T><T>", "<T>", "", ""},
      {"aaa", "aa", "b", "ba"},
      {"text", "", "x", "text"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(replacingOccurrences(c.text, c.target, c.replacement), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace platform
