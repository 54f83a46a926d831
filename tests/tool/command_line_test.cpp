// The command line's arguments and its JSON, as a person and a management
// tool give and read them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/CommandLineOptions.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/JsonWriter.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Action = CommandLineRequest::Action;

// Splits at each single space, without quoting, so a path in these tables cannot contain a space.
// For "--cli --list" the space is at 5: the first word is characters 0 to 4, the next search
// starts at 6, finds no space and takes the rest. Two spaces in a row would give an empty word.
std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> result;
  for (std::size_t start = 0; start < line.size();) {
    const auto space = line.find(' ', start);
    result.emplace_back(line.substr(start, space - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return result;
}

// The accepted lines, each with every field of the request it should give. Help wins over the rest
// of its line, even over an unknown option and a missing product, and the order of the product
// options makes no difference.
TEST(CommandLineOptionsTest, UnderstandsWhatTheHelpShows) {
  // The four flags in a row are easy to mix up when adding a case: they stand for quillar, perusa,
  // yes and json.
  const struct Case {
    const char* line;
    Action action;
    bool quillar, perusa, yes, json;
    std::vector<std::string> excluded;
  } cases[] = {
      {"", Action::Window, false, false, false, false, {}},
      {"-psn_0_4711", Action::Window, false, false, false, false, {}},
      {"--help", Action::Help, false, false, false, false, {}},
      {"--cli --remove --frob --help", Action::Help, false, false, false, false, {}},
      {"--cli --list --quillar", Action::List, true, false, false, false, {}},
      {"--cli --list --perusa --quillar --json", Action::List, true, true, false, true, {}},
      {"--cli --remove --perusa --yes", Action::Remove, false, true, true, false, {}},
      {"--cli --remove --quillar --exclude /Applications/A.app --exclude /B.app --json",
       Action::Remove,
       true,
       false,
       false,
       true,
       {"/Applications/A.app", "/B.app"}},
      {"--cli --plan --perusa --exclude /A.app --json",
       Action::Plan,
       false,
       true,
       false,
       true,
       {"/A.app"}},
  };
  for (const Case& test : cases) {
    const auto request =
        ParseCommandLine(test.line[0] ? words(test.line) : std::vector<std::string>());
    // Stops at the first refused line, since the checks below read the request's value.
    ASSERT_TRUE(request.ok()) << test.line << ": " << request.error().localizedDescription();
    EXPECT_EQ(request->action, test.action) << test.line;
    EXPECT_EQ(request->quillar, test.quillar) << test.line;
    EXPECT_EQ(request->perusa, test.perusa) << test.line;
    EXPECT_EQ(request->yes, test.yes) << test.line;
    EXPECT_EQ(request->json, test.json) << test.line;
    // Compared as a list, so repeated --exclude options must add up in the order given.
    EXPECT_EQ(request->excluded, test.excluded) << test.line;
  }
}

// Each line is paired with a fragment of its complaint, so the rest of the message may change
// freely. --plan refuses --yes with a message of its own, though it takes --exclude, as the table
// above shows.
TEST(CommandLineOptionsTest, SaysWhatIsWrongWithABadLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"--list --quillar", "begins with --cli"},
      {"--cli --quillar", "Give --list, --remove or --plan"},
      {"--cli --list --remove --quillar", "Give one of --list, --remove and --plan"},
      {"--cli --plan --remove --quillar", "Give one of --list, --remove and --plan"},
      {"--cli --remove", "Choose the product"},
      {"--cli --remove --quillar --exclude", "needs the path"},
      {"--cli --remove --quillar --exclude Applications/A.app", "absolute path"},
      {"--cli --list --quillar --yes", "with --remove only"},
      {"--cli --list --quillar --exclude /A.app", "with --remove only"},
      {"--cli --remove --quillar --force", "Unknown option “--force”"},
      {"--cli --plan --quillar --yes", "--plan asks nothing"},
  };
  for (const auto& [line, complaint] : cases) {
    const auto request = ParseCommandLine(words(line));
    ASSERT_FALSE(request.ok()) << line;
    // All the bad lines share this code; only the text tells the mistakes apart.
    EXPECT_EQ(request.error().code(), platform::ErrorCode::InvalidArgument);
    EXPECT_THAT(request.error().localizedDescription(), HasSubstr(complaint)) << line;
  }
}

TEST(JsonWriterTest, WritesNestedValuesWithTextEscaped) {
  JsonWriter json;
  json.beginObject();
  json.key("path").value("/Applications/\"Odd\"\\Name\n\x01.app");
  json.key("count").value(static_cast<long long>(-3));
  json.key("stillInstalled").value(false);
  // An empty array stays on the key's line as [], while one with elements puts each on a line of
  // its own.
  json.key("none").stringArray({});
  json.key("list").stringArray({"a", "b"});
  json.endObject();
  // The whole text is compared, so indentation, commas, the order of the keys and the newline
  // after the last brace are all fixed by this test.
  EXPECT_EQ(json.text(),
            "{\n"
            "  \"path\": \"/Applications/\\\"Odd\\\"\\\\Name\\n\\u0001.app\",\n"
            "  \"count\": -3,\n"
            "  \"stillInstalled\": false,\n"
            "  \"none\": [],\n"
            "  \"list\": [\n"
            "    \"a\",\n"
            "    \"b\"\n"
            "  ]\n"
            "}\n");
}

}  // namespace
