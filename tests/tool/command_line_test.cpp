// The command line's arguments, and the texts it prints of names: escaped for
// a terminal, kept whole in its JSON.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineJson.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineOptions.h"
#include "platform/terminal_text.h"

namespace {

using ::testing::HasSubstr;
using Action = CommandLineRequest::Action;

// Splits at single spaces with no quoting, so no case here can hold an argument with a space in
// it. Two spaces in a row would give an empty argument between them; a space at the end gives
// none.
std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> result;
  for (std::size_t start = 0; start < line.size();) {
    const auto space = line.find(' ', start);
    // Without a further space, `space` is npos, and substr cuts the overlong count down to the
    // rest of the line.
    result.emplace_back(line.substr(start, space - start));
    // Has to come before the next line: npos + 1 wraps round to 0, and the split would start over
    // without end.
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return result;
}

// An empty line stands for no arguments at all, not for one empty argument. `line` must not be
// null, as its first character is read.
ParsedCommandLine parse(const char* line) {
  return ParseCommandLine(line[0] ? words(line) : std::vector<std::string>());
}

// Help wins over what else is wrong with a line: "--cli --remove --frob --help" has an unknown
// option and no product, yet gives no usage error. The journal, the run id and the age are not
// compared here, so the --purge row checks only that --yes goes with it.
TEST(CommandLineOptionsTest, UnderstandsWhatTheHelpShows) {
  const struct Case {
    const char* line;
    Action action;
    // The rows fill these by position, and all four are bool, so a swapped pair compiles and tests
    // something else.
    bool quillar, perusa, yes, json;
    std::vector<std::string> excluded;
    std::optional<std::string> logCopy;
  } cases[] = {
      {"", Action::Window, false, false, false, false, {}, {}},
      {"-psn_0_4711", Action::Window, false, false, false, false, {}, {}},
      {"--help", Action::Help, false, false, false, false, {}, {}},
      {"-h --json", Action::Help, false, false, false, true, {}, {}},
      {"--cli --remove --frob --help", Action::Help, false, false, false, false, {}, {}},
      {"--version", Action::Version, false, false, false, false, {}, {}},
      {"--version --json", Action::Version, false, false, false, true, {}, {}},
      {"--cli --list --quillar", Action::List, true, false, false, false, {}, {}},
      {"--cli --list --perusa --quillar --json", Action::List, true, true, false, true, {}, {}},
      {"--cli --list --all", Action::List, true, true, false, false, {}, {}},
      {"--cli --remove --perusa --yes", Action::Remove, false, true, true, false, {}, {}},
      {"--cli --remove --all -y --log /Library/Logs/Cleaner.log",
       Action::Remove,
       true,
       true,
       true,
       false,
       {},
       "/Library/Logs/Cleaner.log"},
      {"--cli --remove --quillar --exclude /Applications/A.app --exclude /B.app --json",
       Action::Remove,
       true,
       false,
       false,
       true,
       {"/Applications/A.app", "/B.app"},
       {}},
      {"--cli --plan --perusa --exclude /A.app --json",
       Action::Plan,
       false,
       true,
       false,
       true,
       {"/A.app"},
       {}},
      {"--cli --purge --older-than 30 --yes", Action::Purge, false, false, true, false, {}, {}},
  };
  for (const Case& test : cases) {
    const ParsedCommandLine parsed = parse(test.line);
    // The message is built only when the assertion fails, which is just when there is an error to
    // describe. ASSERT ends the test here, since the request of a line that did not parse says
    // nothing about the checks below.
    ASSERT_FALSE(parsed.usageError) << test.line << ": "
                                    << parsed.usageError->localizedDescription();
    const CommandLineRequest& request = parsed.request;
    EXPECT_EQ(request.action, test.action) << test.line;
    // Asked for each product on its own, so --all has to show as both, and the order of --perusa
    // and --quillar makes no difference.
    EXPECT_EQ(request.chooses(products::kQuillar), test.quillar) << test.line;
    EXPECT_EQ(request.chooses(products::kPerusa), test.perusa) << test.line;
    EXPECT_EQ(request.yes, test.yes) << test.line;
    EXPECT_EQ(request.json, test.json) << test.line;
    // Compared as a list: repeated --exclude options add up and keep the order of the line.
    EXPECT_EQ(request.excluded, test.excluded) << test.line;
    EXPECT_EQ(request.logCopy, test.logCopy) << test.line;
  }
}

// A purge names its runs by id or by age. The row with an id leaves olderThanDays none, and the
// row with --older-than 30 leaves runId empty and gives the number 30.
TEST(CommandLineOptionsTest, UnderstandsTheJournalsOptions) {
  const struct Case {
    const char* line;
    Action action;
    bool journal, json;
    std::string runId;
    std::optional<int> olderThanDays;
  } cases[] = {
      {"--cli --remove --all --journal --yes", Action::Remove, true, false, "", {}},
      {"--cli --plan --perusa --journal --json", Action::Plan, true, true, "", {}},
      {"--cli --journal-list --json", Action::JournalList, false, true, "", {}},
      {"--cli --restore 20270104-163738-a1b2c3",
       Action::Restore,
       false,
       false,
       "20270104-163738-a1b2c3",
       {}},
      // The helper judges what names a run; the tool only passes it on.
      {"--cli --restore ../x --json", Action::Restore, false, true, "../x", {}},
      {"--cli --purge 20270104-163738-a1b2c3 --json",
       Action::Purge,
       false,
       true,
       "20270104-163738-a1b2c3",
       {}},
      {"--cli --purge --older-than 30", Action::Purge, false, false, "", 30},
  };
  for (const Case& test : cases) {
    const ParsedCommandLine parsed = parse(test.line);
    ASSERT_FALSE(parsed.usageError)
        << test.line << ": " << parsed.usageError->localizedDescription();
    EXPECT_EQ(parsed.request.action, test.action) << test.line;
    EXPECT_EQ(parsed.request.journal, test.journal) << test.line;
    EXPECT_EQ(parsed.request.json, test.json) << test.line;
    EXPECT_EQ(parsed.request.runId, test.runId) << test.line;
    // None equals only none, so the `{}` rows also prove that a missing --older-than does not turn
    // into 0 days.
    EXPECT_EQ(parsed.request.olderThanDays, test.olderThanDays) << test.line;
  }
}

// A usage error still says which command and which form the arguments
// asked for, so that --json gets its one document.
TEST(CommandLineOptionsTest, SaysWhatIsWrongWithABadLineAndForWhichCommand) {
  const struct {
    const char* line;
    // Only a part of the message, so the rows hold without its full wording.
    const char* complaint;
    // The first command on the line counts: "--cli --list --remove --quillar" is reported for
    // "list". It is none where the line names no command, and is known even where --cli is
    // missing.
    std::optional<std::string_view> command;
    // Holds wherever the mistake stands: in "--remove --quillar --force --json" the unknown option
    // comes first, and --json still counts. In "--restore --json" the option must not be taken for
    // the id of a run.
    bool json;
  } cases[] = {
      {"--list --quillar", "begins with --cli", "list", false},
      {"--cli --quillar --json",
       "Give --list, --remove, --plan, --journal-list, --restore or --purge", std::nullopt, true},
      {"--cli --list --remove --quillar",
       "Give one of --list, --remove, --plan, --journal-list, --restore and --purge", "list",
       false},
      {"--cli --restore --json", "--restore needs the id of a run", "restore", true},
      {"--cli --purge", "Give --purge the id of a run, or --older-than DAYS", "purge", false},
      {"--cli --purge R --older-than 3", "not both", "purge", false},
      {"--cli --purge --older-than three", "--older-than needs a number of days", "purge", false},
      {"--cli --purge --older-than -1", "--older-than needs a number of days", "purge", false},
      {"--cli --list --quillar --journal", "--journal goes with --plan and --remove only", "list",
       false},
      {"--cli --restore R --older-than 3", "--older-than goes with --purge only", "restore", false},
      {"--cli --journal-list --quillar", "--quillar goes with --list, --plan and --remove only",
       "journal-list", false},
      {"--cli --remove --json", "Choose the product", "remove", true},
      {"--cli --remove --quillar --exclude", "--exclude needs the path of a copy", "remove", false},
      {"--cli --remove --quillar --exclude Applications/A.app", "absolute path", "remove", false},
      {"--cli --remove --quillar --log", "--log needs the path to copy the log to", "remove",
       false},
      {"--cli --remove --quillar --log log.txt --json", "absolute path", "remove", true},
      {"--cli --list --quillar --yes", "--yes goes with --remove and --purge only", "list", false},
      {"--cli --plan --quillar -y", "--yes goes with --remove and --purge only", "plan", false},
      {"--cli --plan --quillar --log /l.txt", "--log goes with --remove only", "plan", false},
      {"--cli --list --quillar --exclude /A.app", "--exclude goes with --plan and --remove only",
       "list", false},
      {"--cli --remove --quillar --force --json", "Unknown option “--force”", "remove", true},
      {"--version --quillar", "--quillar goes with --list, --plan and --remove only", "version",
       false},
      {"--version --list --json", "--version takes no option but --json", "version", true},
  };
  for (const auto& test : cases) {
    const ParsedCommandLine parsed = parse(test.line);
    ASSERT_TRUE(parsed.usageError) << test.line;
    EXPECT_EQ(parsed.usageError->code(), platform::ErrorCode::InvalidArgument);
    EXPECT_THAT(parsed.usageError->localizedDescription(), HasSubstr(test.complaint)) << test.line;
    // Reads the request although the parse failed, so the parser has to fill in the action and
    // --json beside the error.
    EXPECT_EQ(CommandNameOf(parsed.request.action), test.command) << test.line;
    EXPECT_EQ(parsed.request.json, test.json) << test.line;
  }
}

// Each escape reads back to the very bytes: a backslash of the name is
// doubled, so that "\x1b" in a name and the escape character differ.
TEST(TerminalTextTest, EscapesWhatATerminalActsOnAndNothingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {"/Applications/Korvath Perusa.app", "/Applications/Korvath Perusa.app"},
      {"Korvath Pérusa 日本.app", "Korvath Pérusa 日本.app"},
      {"\x1b]0;owned\x07.app", "\\x1b]0;owned\\x07.app"},
      {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
      {"up\x1b[5A", "up\\x1b[5A"},
      {"a\tb\nc\rd\x7f", "a\\tb\\nc\\rd\\x7f"},
      {std::string("nul\0.app", 8), "nul\\x00.app"},
      {"\xc2\x9b" "2J \xc2\x9d" "0;t\xc2\x9c", "\\u009b2J \\u009d0;t\\u009c"},
      {"\xc2\xa0 stays", "\xc2\xa0 stays"},
      {"Korvath\xff Perusa.app", "Korvath\\xff Perusa.app"},
      {"\xe2\x82", "\\xe2\\x82"},
      {"\xc0\xaf overlong", "\\xc0\\xaf overlong"},
      {"\xed\xa0\x80 surrogate", "\\xed\\xa0\\x80 surrogate"},
      {"back\\slash\\x1b", "back\\\\slash\\\\x1b"},
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(platform::TerminalText(name), shown) << shown;
}

// A name in valid UTF-8 becomes a plain JSON string, control characters included. Any other
// becomes an object: the exact bytes in base64, and a text for reading with U+FFFD for each bad
// byte, so "\xe2\x82" gives two of them.
TEST(JsonTextTest, KeepsEveryByteOfANameAndTheDocumentStaysAscii) {
  const struct {
    std::string name;
    Json expected;
  } cases[] = {
      {"/Applications/Korvath Perusa.app", "/Applications/Korvath Perusa.app"},
      {"Pérusa\x1b[2J", "Pérusa\x1b[2J"},
      {"Korvath\xff Perusa.app",
       Json{{"base64", "S29ydmF0aP8gUGVydXNhLmFwcA=="}, {"text", "Korvath\xef\xbf\xbd Perusa.app"}}},
      {"\xe2\x82", Json{{"base64", "4oI="}, {"text", "\xef\xbf\xbd\xef\xbf\xbd"}}},
      {"\xff", Json{{"base64", "/w=="}, {"text", "\xef\xbf\xbd"}}},
  };
  for (const auto& test : cases) {
    const Json value = JsonText(test.name);
    EXPECT_EQ(value, test.expected) << test.expected.dump();
    const std::string text = JsonDocumentText(Json{{"path", value}});
    // The cast matters where char is signed: the byte 0xC3 would be -61 there, and pass as less
    // than 0x80.
    EXPECT_TRUE(std::all_of(text.begin(), text.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << text;
    EXPECT_EQ(Json::parse(text)["path"], test.expected);
  }
  EXPECT_EQ(JsonDocumentText(Json{{"path", "\x1b]0;t\x07\xc2\x9b"}}),
            "{\n  \"path\": \"\\u001b]0;t\\u0007\\u009b\"\n}\n");
}

TEST(JsonTextTest, TheEnvelopeNamesTheCommandTheStatusAndTheError) {
  // Success has an "error" of null rather than no such key; the next check asks the same of
  // "command" when none is known.
  EXPECT_EQ(JsonEnvelope("list", kExitDone, std::nullopt),
            Json::parse(R"({"schemaVersion":1,"command":"list","exitStatus":0,"error":null})"));
  EXPECT_EQ(JsonEnvelope(std::nullopt, kExitUsage,
                         RunFailure{kExitUsage, error_code::kUsage, "Unknown option “-x”."}),
            Json::parse(R"({"schemaVersion":1,"command":null,"exitStatus":2,)"
                        R"("error":{"code":"usage","message":"Unknown option “-x”."}})"));
  // The message gets the same treatment as a name: its lone byte FF comes back as base64, so text
  // that is not UTF-8 cannot spoil the document.
  EXPECT_EQ(JsonEnvelope("remove", kExitDeclined,
                         RunFailure{kExitDeclined, error_code::kDeclined, "\xff"})["error"]
                               ["message"]["base64"],
            "/w==");
}

}  // namespace
