// The viewer's preference edits run several at once, each person's beside
// the others': a served run on one machine, by the helper as it ships, and
// on an identical machine by the helper that runs them one at a time, end
// with the same files and write the same lines, in the same order, to the
// shared log and to the system log (dates and process ids aside), a
// failure to start an edit included, where it came.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "platform/plist.h"
#include "tests/e2e/helper_run.h"

namespace quiltest {
namespace {

using ::testing::StartsWith;

constexpr const char* kSystemLog = "/private/var/log/system.log";
constexpr int kPeople = 24;

std::string personName(int number) { return "person" + std::to_string(100 + number); }

std::string preferencesOf(const std::string& person) {
  return "/Users/" + person + "/Library/Preferences/com.korvath.Perusa.plist";
}

// Two viewer copies and an editor copy go, another editor copy stays (and
// with it every person's viewer preferences, less the two copies' keys).
// Each person's file is edited by both viewer removals, but for one whose
// file holds neither key (the edit fails, which the run does not read) and
// one whose file is a link (it is left as it is).
struct LaidMachine {
  std::unique_ptr<TestMachine> machine;
  std::vector<std::string> editors, viewers;
};

LaidMachine layMachine() {
  MachineOptions options{.trustTestSigning = true};
  for (int number = 0; number < kPeople; ++number) options.users.push_back({personName(number)});
  LaidMachine laid{std::make_unique<TestMachine>(options), {}, {}};
  TestMachine& machine = *laid.machine;
  machine.installQuillar({.track = "KX", .version = "21.0.1"});
  laid.editors.push_back(machine.installQuillar({.track = "Trunk", .version = "23.0.1"}));
  laid.viewers.push_back(machine.installPerusa({.track = "KX", .version = "21.0.1"}));
  laid.viewers.push_back(machine.installPerusa(
      {.track = "Classic", .version = "20.0.5", .place = "/Applications/Classic"}));
  namespace plist = platform::plist;
  machine.writeFile(
      preferencesOf(personName(1)),
      plist::serialize(plist::Value(plist::Dictionary{{"Other", true}}), plist::Format::Xml)
          .value(),
      personName(1));
  std::filesystem::remove(machine.host(preferencesOf(personName(2))));
  machine.makeLink(preferencesOf(personName(2)), preferencesOf(personName(3)));
  return laid;
}

// Each process's lines without their dates and process ids, in order.
std::map<std::string, std::vector<std::string>> systemLogLines(const TestMachine& machine) {
  static const std::regex kLine(R"(^[A-Z][a-z]{2} [ 0-9]{2} [0-9:]{8} ([^\[]+)\[[0-9]+\]: (.*)$)");
  std::map<std::string, std::vector<std::string>> lines;
  std::istringstream log(machine.exists(kSystemLog) ? machine.readFile(kSystemLog) : "");
  for (std::string line; std::getline(log, line);) {
    std::smatch parts;
    if (!std::regex_match(line, parts, kLine)) throw std::runtime_error("not a log line: " + line);
    lines[parts[1]].push_back(parts[2]);
  }
  return lines;
}

void serveRemoval(TestMachine& machine, const LaidMachine& laid) {
  std::vector<std::string> arguments{"--delay", "2"};
  for (const std::string& editor : laid.editors)
    arguments.insert(arguments.end(), {"--quillar", editor});
  for (const std::string& viewer : laid.viewers)
    arguments.insert(arguments.end(), {"--perusa", viewer});
  arguments.insert(arguments.end(), {"--cleaner", kToolBundle});
  runHelper(machine, SenderKind::SignedTool, {arguments});
}

const struct {
  const char* name;
  bool withoutSudo;
} kCases[] = {{"WithTheSystemsTools", false}, {"WithoutSudo", true}};

TEST(PreferenceEditsTest, AtOnceTheyLeaveWhatOneAtATimeLeaves) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const LaidMachine laid = layMachine();
    TestMachine& overlapped = *laid.machine;
    if (c.withoutSudo) std::filesystem::remove(overlapped.host("/usr/bin/sudo"));
    const auto oneAtATime = TestMachine::copyOf(overlapped);
    installToolBundle(overlapped, SenderKind::SignedTool);
    installToolBundle(*oneAtATime, SenderKind::SignedTool, HELPER_ONE_EDIT_AT_A_TIME);

    serveRemoval(overlapped, laid);
    serveRemoval(*oneAtATime, laid);

    const auto messages = readSharedLog(overlapped).messages;
    EXPECT_EQ(messages, readSharedLog(*oneAtATime).messages);
    EXPECT_EQ(systemLogLines(overlapped), systemLogLines(*oneAtATime));
    // Every person's, once per copy ("Shared" has none), each failure to
    // start right after its line.
    std::size_t edits = 0;
    const std::string linked = preferencesOf(personName(2));
    for (auto line = messages.begin(); line != messages.end(); ++line) {
      if (!line->starts_with("CleanerHelper: Removing hive [")) continue;
      ++edits;
      if (c.withoutSudo && !line->ends_with("[" + linked + "]")) {
        EXPECT_THAT(line + 1 == messages.end() ? "" : *(line + 1),
                    StartsWith("CleanerHelper: Could not run [/usr/bin/sudo]"));
      }
    }
    EXPECT_EQ(edits, 2u * kPeople);
    for (int number = 0; number < kPeople; ++number) {
      const std::string file = preferencesOf(personName(number));
      if (file == linked) continue;
      const auto preferences = overlapped.readPlist(file);
      for (const char* key : {"KX", "Classic"})
        EXPECT_EQ(preferences.value.asDictionary()->contains(key), c.withoutSudo && number != 1)
            << file << " " << key;
      EXPECT_EQ(overlapped.readFile(file), oneAtATime->readFile(file)) << file;
    }
  }
}

}  // namespace
}  // namespace quiltest
