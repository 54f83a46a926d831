// A product added as a row of the registry and its remover, nothing else:
// the tool and the helper built with the test-only Scribla row list, plan
// and remove its copies on a simulated Mac as they do the shipped products',
// and leave the other products' copies alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/string_format.h"
#include "tests/e2e/third_product/ThirdProduct.h"
#include "tests/e2e/third_product/ThirdProductCopy.h"
#include "tests/tool/tool_machine.h"

namespace quiltest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

using Json = nlohmann::json;

std::string forEach(std::string_view userTemplate, std::string_view user) {
  return platform::replacingOccurrences(userTemplate, "<username>", user);
}

class ThirdProductTest : public ::testing::Test {
 protected:
  // alice and bob; the tool's bundle with the Scribla builds of the tool and
  // the helper in it; a registered Scribla copy, one in bob's trash, and a
  // viewer copy.
  ThirdProductTest()
      : machine_(MachineOptions{.users = {{"alice"}, {"bob"}}, .trustTestSigning = true}) {
    layToolBundle(machine_, THIRD_PRODUCT_HELPER);
    machine_.installExecutable(THIRD_PRODUCT_TOOL, kToolProgram);
    machine_.sealBundle(kToolBundle);
    registered_ = LayScriblaCopy(machine_, "/Applications", true);
    trashed_ = LayScriblaCopy(machine_, "/Users/bob/.Trash", false);
    viewer_ = machine_.installPerusa({.track = "KX", .version = "21.001.20145"});
    for (const char* user : {"alice", "bob"}) {
      machine_.writeFile(forEach(third_product::kUserPreferences, user), "<plist/>", user);
      machine_.makeFolder(forEach(third_product::kUserItems[0].path, user), 0755, user);
    }
    machine_.makeFolder(std::string(third_product::kSharedFolders[0].path));
  }

  ToolRun tool(const std::vector<std::string>& arguments) {
    return machine_.run(kToolProgram, arguments);
  }

  TestMachine machine_;
  std::string registered_, trashed_, viewer_;
};

TEST_F(ThirdProductTest, TheCommandLineOffersItsFlagAndListsItsCopies) {
  const ToolRun help = tool({"--help"});
  EXPECT_THAT(help.standardOutput,
              HasSubstr("    --scribla     the sketch pad, Korvath Scribla (com.korvath.Scribla);\n"
                        "    --all         all.\n"));

  const ToolRun list = tool({"--cli", "--list", "--scribla"});
  ASSERT_EQ(list.exitStatus, 0) << list.standardError;
  EXPECT_THAT(linesOf(list.standardOutput), ElementsAre(registered_, trashed_));

  const ToolRun all = tool({"--cli", "--list", "--all", "--json"});
  ASSERT_EQ(all.exitStatus, 0) << all.standardError;
  const Json listed = Json::parse(all.standardOutput);
  std::vector<std::string> products;
  for (const Json& copy : listed["copies"])
    products.push_back(copy["product"].get<std::string>() + " " + copy["path"].get<std::string>());
  EXPECT_THAT(products, ElementsAre("Perusa " + viewer_, "Scribla " + registered_,
                                    "Scribla " + trashed_));

  const ToolRun none = tool({"--cli", "--list"});
  EXPECT_EQ(none.exitStatus, 2);
  EXPECT_THAT(none.standardError,
              HasSubstr("Choose the product: --quillar, --perusa, --scribla, or --all for all."));
}

// What the plan says the removal takes is what the removal takes: the
// copies, every person's preferences, and with no copy left the row's
// leftovers; the viewer copy and its files stay.
TEST_F(ThirdProductTest, ItsPlanIsWhatItsRemovalTakes) {
  const ToolRun plan = tool({"--cli", "--plan", "--scribla", "--json"});
  ASSERT_EQ(plan.exitStatus, 0) << plan.standardError;
  const Json document = Json::parse(plan.standardOutput);
  std::vector<std::string> planned;
  std::set<std::string> removals;
  const auto takeRemovals = [&](const Json& steps) {
    for (const Json& item : steps["items"])
      if (item["action"] == "remove" && item["presence"] == "present")
        removals.insert(item["path"].get<std::string>());
  };
  for (const Json& copy : document["copies"]) {
    planned.push_back(copy["product"].get<std::string>() + " " + copy["path"].get<std::string>());
    takeRemovals(copy);
  }
  takeRemovals(document["endOfRun"]);
  EXPECT_THAT(planned, ElementsAre("Scribla " + registered_, "Scribla " + trashed_));
  std::set<std::string> expected = {registered_, trashed_,
                                    std::string(third_product::kSharedFolders[0].path)};
  for (const char* user : {"alice", "bob"}) {
    expected.insert(forEach(third_product::kUserPreferences, user));
    expected.insert(forEach(third_product::kUserItems[0].path, user));
  }
  for (const std::string& path : expected) EXPECT_THAT(removals, Contains(path));

  const ToolRun removal = tool({"--cli", "--remove", "--scribla", "--yes"});
  ASSERT_EQ(removal.exitStatus, 0) << removal.standardOutput << removal.standardError;
  EXPECT_THAT(removal.standardOutput, HasSubstr("Done!"));
  std::vector<std::string> stayed;
  for (const std::string& path : removals)
    if (machine_.exists(path)) stayed.push_back(path);
  EXPECT_THAT(stayed, IsEmpty());
  EXPECT_TRUE(machine_.exists(viewer_));
  EXPECT_TRUE(machine_.exists("/Users/alice/Library/Preferences/com.korvath.Perusa.plist"));
  EXPECT_THAT(machine_.readFile("/private/tmp/QuilCleanerTool.log"),
              Not(HasSubstr("No remover for")));
  const ToolRun after = tool({"--cli", "--list", "--scribla"});
  EXPECT_EQ(after.standardOutput, "");
}

}  // namespace
}  // namespace quiltest
