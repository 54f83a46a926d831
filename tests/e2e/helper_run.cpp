/*
 * Prepares a test machine with the tool bundle and, where asked, an impostor, runs the senders
 * against the helper, and turns what the run leaves into plain strings a test can compare.
 * installToolBundle has to come before runHelper, with the same sender kind, because runHelper
 * only names the program to launch and does not install it. The readers work afterwards: one
 * splits the shared log into entries, the other flattens the recorded notifications. Setup and log
 * format errors are thrown, while oddities among the notifications are reported as test failures
 * and the reading goes on.
 */
#include "tests/e2e/helper_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <stdexcept>

#include "cleaner-helper/service/SharedLogDate.h"
#include "platform/clock.h"
#include "simulator/session/helper_session.h"

namespace quiltest {
namespace {

const std::string kLabel(cleaner::kHelperLabel);
constexpr const char* kToolLauncher = "/usr/local/bin/tool-launcher";

// A change in the ".comment" text: the program still runs, its signature no
// longer matches.
void editOneByte(const std::string& hostFile) {
  // Opening for both reading and writing keeps the file's content; output mode alone would empty
  // it.
  std::fstream file(hostFile, std::ios::in | std::ios::out | std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), {});
  const auto at = bytes.find("GCC: (");
  if (at == std::string::npos) throw std::runtime_error("no .comment text to edit");
  // A file stream needs a seek between reading and writing. Only the "G" becomes "g", so the
  // file's size and every offset in it stay the same.
  file.seekp(static_cast<std::streamoff>(at));
  file.put('g');
}

// The sender's launch, through the launcher when it is started otherwise
// than this process is.
simulator::ProgramLaunch senderLaunch(TestMachine& machine, const char* executable,
                                      const std::vector<std::string>& arguments,
                                      const ToolStart& start) {
  // With a default start the sender runs directly. Otherwise ids 501:20 and a variable A=b give
  // the launcher "--ids 501:20 --set A=b PROGRAM ARGUMENTS...", its own options before the
  // program.
  if (start.environment.empty() && !start.runAs) return {executable, arguments};
  if (!machine.exists(kToolLauncher)) machine.installExecutable(QUIL_TOOL_LAUNCHER, kToolLauncher);
  std::vector<std::string> launcherArguments;
  if (start.runAs) {
    launcherArguments = {"--ids",
                         std::to_string(start.runAs->uid) + ":" + std::to_string(start.runAs->gid)};
  }
  for (const auto& [name, value] : start.environment)
    launcherArguments.insert(launcherArguments.end(), {"--set", name + "=" + value});
  launcherArguments.push_back(machine.host(executable));
  launcherArguments.insert(launcherArguments.end(), arguments.begin(), arguments.end());
  return {kToolLauncher, launcherArguments};
}

}  // namespace

void installToolBundle(TestMachine& machine, SenderKind sender, const char* helper) {
  const std::string bundle = machine.installCleanerTool();
  machine.installExecutable(QUIL_SIGNED_SENDER, kToolExecutable);
  machine.installExecutable(helper, bundle + "/Contents/Library/LaunchServices/" + kLabel);
  // As the tool's build seals it, now with the programs it holds here.
  machine.sealBundle(bundle);
  if (sender == SenderKind::SignedTool) return;

  // The edited impostor starts out as the signed program, since its signature has to exist before
  // the edit can break the match.
  machine.installExecutable(
      sender == SenderKind::UnsignedTool ? QUIL_UNSIGNED_SENDER : QUIL_SIGNED_SENDER,
      kImpostorExecutable);
  if (sender == SenderKind::EditedTool) editOneByte(machine.host(kImpostorExecutable));
  machine.writeFile("/Applications/Impostor.app/Contents/Info.plist",
                    machine.readFile(bundle + "/Contents/Info.plist"));
}

const char* senderExecutable(SenderKind kind) {
  return kind == SenderKind::SignedTool ? kToolExecutable : kImpostorExecutable;
}

HelperRun runHelper(TestMachine& machine, SenderKind kind,
                    const std::vector<std::vector<std::string>>& senders, const ToolStart& start,
                    const std::function<void(const platform::Notification&)>& onNotification) {
  std::vector<simulator::ProgramLaunch> launches;
  for (const auto& arguments : senders)
    launches.push_back(senderLaunch(machine, senderExecutable(kind), arguments, start));
  auto session =
      simulator::runHelperSession(machine.services(), kToolBundle, launches, onNotification);
  if (!session) throw std::runtime_error(session.error().localizedDescription());
  return std::move(session.value());
}

// An entry's date: "YYYY-dd-MM".
bool startsWithDate(std::string_view line) {
  // Only the shape is checked, not the ranges, so "2024-31-12 - " passes whichever of the last two
  // numbers is the day.
  static const std::regex kDate("^[0-9]{4}-[0-9]{2}-[0-9]{2} - ");
  return std::regex_search(line.begin(), line.end(), kDate);
}

SharedLog readSharedLog(const TestMachine& machine) {
  SharedLog log;
  if (!machine.exists("/private/tmp/QuilCleanerTool.log")) return log;
  log.raw = machine.readFile("/private/tmp/QuilCleanerTool.log");
  // Each entry is expected to begin with a newline, so the first character is skipped below by
  // starting at 1.
  if (!log.raw.empty() && log.raw.front() != '\n')
    throw std::runtime_error("the first entry does not start a line");
  // A line without a date continues the entry before it: an uninstall log
  // folded in is one entry of many lines.
  std::size_t start = 1;
  // "\n2024-05-03 - A\nB" gives one date and the one message "A\nB". A newline at the very end
  // yields one more, empty line, which adds a newline to the last message.
  while (start <= log.raw.size() && !log.raw.empty()) {
    auto end = log.raw.find('\n', start);
    if (end == std::string::npos) end = log.raw.size();
    const std::string line = log.raw.substr(start, end - start);
    if (startsWithDate(line)) {
      // The pattern has already matched, so the first " - " is the one right after the date; later
      // ones stay in the message.
      const auto separator = line.find(" - ");
      log.dates.push_back(line.substr(0, separator));
      log.messages.push_back(line.substr(separator + 3));
    } else if (log.messages.empty()) {
      throw std::runtime_error("an entry has no date: " + line);
    } else {
      log.messages.back() += "\n" + line;
    }
    start = end + 1;
  }
  return log;
}

std::vector<std::string> endOfRunSteps(const HelperRun& run) {
  std::vector<std::string> steps;
  std::int64_t lastPerson = 0;
  for (const auto& notification : run.notifications) {
    if (notification.name != cleaner::kStepNotification) continue;
    if (!notification.userInfo) {
      ADD_FAILURE() << "a step notification without user information";
      continue;
    }
    const platform::plist::Dictionary& info = *notification.userInfo;
    // Values that are neither text nor integers show as "<?>", so they stay visible in the
    // compared line.
    const auto textOf = [](const platform::plist::Value& value) {
      if (const std::string* text = value.asString()) return *text;
      const auto number = value.asInteger();
      return number ? std::to_string(*number) : std::string("<?>");
    };
    std::string line = info.count("step") ? textOf(info.at("step")) : "<no step>";
    for (const auto& [key, value] : info)
      if (key != "step") line += " " + key + "=" + textOf(value);
    const auto index = info.count("index") ? info.at("index").asInteger() : std::nullopt;
    const auto count = info.count("count") ? info.at("count").asInteger() : std::nullopt;
    if (index && count) {
      // Checked before the thinning below, so dropped people count too. Indexes 1, 3, 5 of 5 pass
      // and leave the lines for 1 and 5; a repeated or smaller index fails. Steps lacking either
      // number skip this and are kept.
      EXPECT_GT(*index, lastPerson) << line;
      lastPerson = *index;
      if (*index != 1 && *index != *count) continue;
    }
    steps.push_back(std::move(line));
  }
  return steps;
}

std::string todayInLogPattern(const TestMachine& machine) {
  const platform::Clock& clock = machine.services().clock;
  // Takes the day from the machine's clock and formats it with the helper's own function, so the
  // pattern is not repeated here.
  return FormatSharedLogDate(clock.localDate(clock.now()));
}

}  // namespace quiltest
