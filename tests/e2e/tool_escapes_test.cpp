// Names a user chose, printed by the real tool: on the terminal nothing of
// them can set a title, clear the screen or move the cursor, and the JSON is
// valid and keeps every character of them. A user names folders in their
// Trash, which the tool leaves out when the helper could not take them, and
// the applications they run, which the running check names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/plist.h"
#include "platform/utf8.h"
#include "tests/e2e/tool_session.h"
#include "tests/tool/tool_machine.h"
#include "tests/upd/running_application.h"

namespace quiltest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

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

struct HostileName {
  const char* name;
  std::string text;
  std::string shown;  // as the terminal shows it
  friend void PrintTo(const HostileName& name, std::ostream* out) { *out << name.name; }
};

const HostileName kNames[] = {
    {"TitleSetting", "Korvath \x1b]0;owned\x07Perusa", "Korvath \\x1b]0;owned\\x07Perusa"},
    {"ScreenClearing", "Korvath \x1b[2J\x1b[3JPerusa", "Korvath \\x1b[2J\\x1b[3JPerusa"},
    {"CursorMoving", "Korvath \x1b[1A\x1b[2K\x1b[99DPerusa",
     "Korvath \\x1b[1A\\x1b[2K\\x1b[99DPerusa"},
    {"C1Codes", "Korvath \xc2\x9b" "2J\xc2\x9d" "0;t\xc2\x9cPerusa",
     "Korvath \\u009b2J\\u009d0;t\\u009cPerusa"},
    {"InvalidUtf8", "Korvath\xff Perusa", "Korvath\\xff Perusa"},
};

class HostileNames : public ::testing::TestWithParam<HostileName> {
 protected:
  HostileNames() : machine_(MachineOptions{.users = {{"alice"}, {"bob"}}}) {
    layToolBundle(machine_);
    viewer_ = machine_.installPerusa({.track = "KX", .version = "21.001.20145"});
  }

  TestMachine machine_;
  std::string viewer_;
};

// A bundle of the viewer's, in alice's Trash under the name, is no copy a
// request may name: it is neither listed nor sent, and the listed copy is
// removed as if it were not there.
TEST_P(HostileNames, InTheTrashAreLeftOutOfTheListAndTheRequest) {
  const std::string trashed = "/Users/alice/.Trash/" + GetParam().text + ".app";
  machine_.writeFile(trashed + "/Contents/Info.plist",
                     "<plist><dict><key>CFBundleIdentifier</key><string>com.korvath.Perusa"
                     "</string></dict></plist>");

  const ToolRun list = runTool(machine_, {"--cli", "--list", "--perusa"});
  EXPECT_EQ(list.standardOutput, viewer_ + "\n");
  expectNothingActedOn(list, "--list");

  const ToolRun json = runTool(machine_, {"--cli", "--list", "--perusa", "--json"});
  const auto document = nlohmann::json::parse(json.standardOutput);
  ASSERT_EQ(document["copies"].size(), 1u) << json.standardOutput;
  EXPECT_EQ(document["copies"][0]["path"], viewer_);
  expectNothingActedOn(json, "--json");

  const ToolRun removal = runTool(machine_, {"--cli", "--remove", "--perusa", "--yes"});
  EXPECT_EQ(removal.exitStatus, 0) << removal.standardOutput << removal.standardError;
  EXPECT_FALSE(machine_.exists(viewer_));
  EXPECT_TRUE(machine_.exists(trashed + "/Contents/Info.plist"));
  expectNothingActedOn(removal, "the removal");
}

// A program of alice's that says it is the viewer, under the name: the run
// stops and names it, escaped on the terminal and whole in the JSON. (A name
// read from a property list is Unicode, so it holds no byte that is not
// UTF-8.)
TEST_P(HostileNames, OfARunningProgramAreShownEscapedAndKeptWholeInJson) {
  if (!platform::isValidUtf8(GetParam().text)) GTEST_SKIP() << "no property list holds it";
  const std::string bundle = "/Users/alice/Applications/Reader.app";
  const auto info =
      platform::plist::serialize(platform::plist::Dictionary{
                                     {"CFBundleIdentifier", std::string("com.korvath.Perusa")},
                                     {"CFBundleDisplayName", GetParam().text},
                                 },
                                 platform::plist::Format::Binary);
  ASSERT_TRUE(info) << info.error().localizedDescription();
  machine_.writeFile(bundle + "/Contents/Info.plist", *info);
  const RunningApplication running(machine_, bundle);

  const ToolRun removal = runTool(machine_, {"--cli", "--remove", "--perusa", "--yes"});
  EXPECT_EQ(removal.exitStatus, 3);
  EXPECT_THAT(removal.standardError, HasSubstr("A product is running: " + GetParam().shown + "."));
  expectNothingActedOn(removal, "the removal");

  const ToolRun json = runTool(machine_, {"--cli", "--remove", "--perusa", "--yes", "--json"});
  EXPECT_EQ(json.exitStatus, 3);
  const auto document = nlohmann::json::parse(json.standardOutput);
  ASSERT_EQ(document["running"].size(), 1u) << json.standardOutput;
  EXPECT_EQ(document["running"][0]["name"], GetParam().text);
  EXPECT_THAT(json.standardOutput, Not(HasSubstr("\x1b")));
  expectNothingActedOn(json, "--json");
  EXPECT_TRUE(machine_.exists(viewer_));
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNames, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quiltest
