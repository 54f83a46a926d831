// Names a user chose for folders in their Trash, printed by the real tool:
// on the terminal nothing of them can set a title, clear the screen or move
// the cursor, and the JSON keeps every byte of them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/utf8.h"
#include "tests/e2e/tool_session.h"
#include "tests/tool/tool_machine.h"

namespace quiltest {
namespace {

using ::testing::HasSubstr;

// Where `text` holds something a terminal acts on, other than a line break:
// a C0 control, DEL, a C1 code or a byte that is not UTF-8.
std::optional<std::size_t> firstActedOn(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto decoded = platform::decodeUtf8(text.substr(at));
    if (!decoded) return at;
    const std::uint32_t code = decoded->value;
    if ((code < 0x20 && code != '\n') || (code >= 0x7F && code <= 0x9F)) return at;
    at += decoded->length;
  }
  return std::nullopt;
}

void expectNothingActedOn(const ToolRun& run, std::string_view what) {
  for (const std::string* stream : {&run.standardOutput, &run.standardError}) {
    const auto at = firstActedOn(*stream);
    EXPECT_FALSE(at) << what << ": raw byte at " << *at << " of\n" << *stream;
  }
}

struct NamedCopy {
  const char* name;
  std::string entry;  // in alice's Trash
  std::string shown;  // as the terminal shows it
  friend void PrintTo(const NamedCopy& copy, std::ostream* out) { *out << copy.name; }
};

const NamedCopy kNames[] = {
    {"TitleSetting", "Korvath \x1b]0;owned\x07Perusa.app", "Korvath \\x1b]0;owned\\x07Perusa.app"},
    {"ScreenClearing", "Korvath \x1b[2J\x1b[3JPerusa.app", "Korvath \\x1b[2J\\x1b[3JPerusa.app"},
    {"CursorMoving", "Korvath \x1b[1A\x1b[2K\x1b[99DPerusa.app",
     "Korvath \\x1b[1A\\x1b[2K\\x1b[99DPerusa.app"},
    {"C1Codes", "Korvath \xc2\x9b" "2J\xc2\x9d" "0;t\xc2\x9cPerusa.app",
     "Korvath \\u009b2J\\u009d0;t\\u009cPerusa.app"},
    {"InvalidUtf8", "Korvath\xff Perusa.app", "Korvath\\xff Perusa.app"},
};

class TrashNames : public ::testing::TestWithParam<NamedCopy> {
 protected:
  TrashNames() : machine_(MachineOptions{.users = {{"alice"}, {"bob"}}}) {
    layToolBundle(machine_);
    // Named like a viewer copy, it is listed; not a bundle, the helper
    // leaves it, so that it is still installed after the run.
    machine_.writeFile(path(), "not a bundle");
  }
  std::string path() const { return "/Users/alice/.Trash/" + GetParam().entry; }
  std::string shown() const { return "/Users/alice/.Trash/" + GetParam().shown; }

  TestMachine machine_;
};

TEST_P(TrashNames, AreEscapedInTheListTheQuestionAndWhatStaysAndKeptWholeInJson) {
  const ToolRun list = runTool(machine_, {"--cli", "--list", "--perusa"});
  EXPECT_EQ(list.standardOutput, shown() + "\n");
  expectNothingActedOn(list, "--list");

  const ToolRun declined = runTool(machine_, {"--cli", "--remove", "--perusa"}, "2\n");
  EXPECT_EQ(declined.exitStatus, 4);
  EXPECT_THAT(declined.standardOutput,
              HasSubstr("  Korvath Perusa (viewer)\n    " + shown() + "\nAre you sure"));
  expectNothingActedOn(declined, "--remove's question");

  const ToolRun removal = runTool(machine_, {"--cli", "--remove", "--perusa", "--yes"});
  EXPECT_THAT(removal.standardOutput, HasSubstr("Still installed:\n  " + shown() + "\n"))
      << removal.standardError;
  expectNothingActedOn(removal, "the removal");

  const ToolRun json = runTool(machine_, {"--cli", "--list", "--perusa", "--json"});
  const auto document = nlohmann::json::parse(json.standardOutput);
  ASSERT_EQ(document["copies"].size(), 1u) << json.standardOutput;
  const auto& listed = document["copies"][0]["path"];
  if (platform::isValidUtf8(path())) {
    EXPECT_EQ(listed, path());
  } else {
    EXPECT_EQ(listed["base64"], "L1VzZXJzL2FsaWNlLy5UcmFzaC9Lb3J2YXRo/yBQZXJ1c2EuYXBw");
    EXPECT_EQ(listed["text"], "/Users/alice/.Trash/Korvath\xef\xbf\xbd Perusa.app");
  }
  expectNothingActedOn(json, "--json");
}

INSTANTIATE_TEST_SUITE_P(Names, TrashNames, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quiltest
