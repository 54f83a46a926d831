#include "protocol/CleanerRequest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using cleaner::buildRequestText;
using cleaner::splitRequestText;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An empty list still keeps its place, because only the position tells the two lists apart:
// ";/Applications/Perusa.app;/T.app" has nothing in the first.
TEST(CleanerRequestText, JoinsListsAndToolPathWithBothSeparatorsAlwaysPresent) {
  EXPECT_EQ(buildRequestText({{"/Applications/A.app", "/Applications/B.app"}, {}, "/T.app"}),
            "/Applications/A.app,/Applications/B.app;;/T.app");
  EXPECT_EQ(buildRequestText({{}, {"/Applications/Perusa.app"}, "/T.app"}),
            ";/Applications/Perusa.app;/T.app");
  EXPECT_EQ(buildRequestText({{}, {}, "/T.app"}), ";;/T.app");
}

TEST(CleanerRequestText, SplitsFieldsAndSkipsEmptyItems) {
  const auto request = splitRequestText(",/Applications/A.app,;/V.app;/T.app;ignored");
  ASSERT_TRUE(request);
  EXPECT_THAT(request->quillarPaths(), ElementsAre("/Applications/A.app"));
  EXPECT_THAT(request->perusaPaths(), ElementsAre("/V.app"));
  EXPECT_EQ(request->cleanerAppPath, "/T.app");
}

TEST(CleanerRequestText, CutsAPathThatHoldsAComma) {
  const auto request = splitRequestText("/Applications/Odd,Name.app;;/T.app");
  ASSERT_TRUE(request);
  EXPECT_THAT(request->quillarPaths(), ElementsAre("/Applications/Odd", "Name.app"));
}

TEST(CleanerRequestText, BothListsEmptyIsStillARequest) {
  const auto request = splitRequestText(";;/T.app");
  ASSERT_TRUE(request);
  EXPECT_THAT(request->quillarPaths(), IsEmpty());
  EXPECT_THAT(request->perusaPaths(), IsEmpty());
}

// Two semicolons are the least a request needs: "/A.app;/V.app" has one, so the tool's path is
// missing and nothing is returned.
TEST(CleanerRequestText, FewerThanThreeFieldsIsNoRequest) {
  for (const char* text : {"", "/A.app", "/A.app;/V.app"}) {
    EXPECT_FALSE(splitRequestText(text)) << text;
  }
}

TEST(CleanerRequestText, RoundTripsPathsWithBlanks) {
  const cleaner::CleanerRequest sent{{"/Volumes/External Disk/Applications/Quillar.app"},
                                     {"/Users/alice/.Trash/Perusa 2.app"},
                                     "/Applications/QuilCleanerTool.app"};
  const auto received = splitRequestText(buildRequestText(sent));
  ASSERT_TRUE(received);
  EXPECT_EQ(received->quillarPaths(), sent.quillarPaths());
  EXPECT_EQ(received->perusaPaths(), sent.perusaPaths());
  EXPECT_EQ(received->cleanerAppPath, sent.cleanerAppPath);
}

}  // namespace
