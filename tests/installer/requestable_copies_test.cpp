// What the tool found, filtered to what a request may name.
#include "Installers/Common/src/RequestableCopies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "simulator/testing/test_machine.h"

namespace {

using ::testing::ElementsAre;

constexpr const char* kViewer = "com.korvath.Perusa";

// With a bound of 200 there are 209 candidates: 3 are unusable and 206 are real. The filter keeps
// the first 200 in order and reports the other 6.
TEST(RequestableCopies, OnlyRealCopiesWithNamesTheHelperTakesUpToTheBound) {
  quiltest::TestMachine machine;
  // Gives the path an Info.plist with the viewer's identifier, so that it is a real copy on disk,
  // and returns the path for use in the list.
  const auto bundle = [&](const std::string& path) {
    machine.writeFile(path + "/Contents/Info.plist",
                      "<plist><dict><key>CFBundleIdentifier</key><string>" + std::string(kViewer) +
                          "</string></dict></plist>");
    return path;
  };
  // The second path has nothing on disk. The third is a complete bundle, but the byte 0xff is
  // never valid in UTF-8, so its name alone rules it out.
  std::vector<std::string> found = {bundle("/Applications/Korvath Perusa.app"),
                                    "/Users/sam/.Trash/Korvath Gone Perusa.app",
                                    bundle("/Users/sam/.Trash/Korvath\xff Perusa.app")};
  machine.writeFile("/Users/sam/.Trash/Korvath File Perusa.app", "a file");
  found.push_back("/Users/sam/.Trash/Korvath File Perusa.app");
  for (std::size_t i = 0; i < installer::kMaximumRequestedCopies + 5; ++i)
    found.push_back(bundle("/Users/sam/.Trash/Korvath Perusa " + std::to_string(i) + ".app"));

  std::vector<std::string> lines;
  std::vector<installer::FoundCopy> foundCopies;
  // The flags are the same for every path, even the one in /Applications, so the differences in
  // the outcome come from the paths.
  for (const std::string& path : found) foundCopies.push_back({path, false, true});
  const auto copies = installer::PathsOf(installer::RequestableCopies(
      machine.files(), foundCopies, kViewer,
      [&](std::string_view line) { lines.emplace_back(line); }));

  ASSERT_EQ(copies.size(), installer::kMaximumRequestedCopies);
  EXPECT_EQ(copies.front(), "/Applications/Korvath Perusa.app");
  // One copy from /Applications plus numbers 0 to 198 makes 200, so numbers 199 to 204 are the 6
  // left out.
  EXPECT_EQ(copies.back(), "/Users/sam/.Trash/Korvath Perusa 198.app");
  EXPECT_THAT(lines, ElementsAre("Left out 3 of the items found as copies of com.korvath.Perusa, "
                                 "the first [/Users/sam/.Trash/Korvath Gone Perusa.app]: not an "
                                 "application folder",
                                 "Left out 6 copies of com.korvath.Perusa beyond the first 200; a "
                                 "later run finds them"));
}

}  // namespace
