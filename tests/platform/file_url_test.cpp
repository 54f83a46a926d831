/*
 * Checks the conversion between absolute paths and file URLs in both directions. A path is escaped
 * byte by byte, and a folder's URL ends in a slash; a URL gives a path back only if it is a bare
 * file URL with sound escapes.
 */
#include "platform/file_url.h"

#include <gtest/gtest.h>

#include <string_view>

namespace platform {
namespace {

TEST(FileUrlTest, SpellsPathsAsCfUrlDoes) {
  const struct {
    const char* path;
    bool isDirectory;
    const char* url;
  } cases[] = {
      {"/Applications/Korvath Perusa.app", true, "file:///Applications/Korvath%20Perusa.app/"},
      {"/private/tmp/TempFileForLangPack.pdf", false,
       "file:///private/tmp/TempFileForLangPack.pdf"},
      {"/a/100% (2)/b#c?d", false, "file:///a/100%25%20(2)/b%23c%3Fd"},
      {"/caf\xC3\xA9", false, "file:///caf%C3%A9"},
      {"/", true, "file:///"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fileUrlForPath(c.path, c.isDirectory), c.url) << c.path;
    // The way back drops the slash that marks a folder, except for "/", where the slash is the
    // path.
    EXPECT_EQ(pathOfFileUrl(c.url), c.path) << c.url;
  }
  // A path that already ends in a slash gets no second one.
  EXPECT_EQ(fileUrlForPath("/Applications/A.app/", true), "file:///Applications/A.app/");
}

TEST(FileUrlTest, OnlyFileUrlsWithWellFormedEscapesHaveAPath) {
  // Hex digits count in either case, and an escaped slash becomes an ordinary separator.
  EXPECT_EQ(pathOfFileUrl("file:///a%2fb%2F"), "/a/b");
  for (const std::string_view url :
       {"", "file://", "file:relative.pdf", "file://host/a.pdf", "http:///a.pdf", "/a.pdf",
        "file:///a%2", "file:///a%zz.pdf", "file:///a%00b",
        "file:///Applications/Korvath Perusa.app", "file:///a.pdf?query", "file:///a.pdf#part",
        "file:///caf\xC3\xA9"})
    EXPECT_FALSE(pathOfFileUrl(url)) << url;
  // A NUL as it stands would cut the path short at "/Applications/".
  using namespace std::string_view_literals;
  EXPECT_FALSE(pathOfFileUrl("file:///Applications/\0/Korvath%20Perusa.app"sv));
}

}  // namespace
}  // namespace platform
