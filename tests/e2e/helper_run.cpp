#include "tests/e2e/helper_run.h"

#include <chrono>
#include <fstream>
#include <stdexcept>

#include "cleaner-helper/SharedLogDate.h"
#include "cleaner-helper/protocol/CleanerRequest.h"
#include "platform/clock.h"
#include "platform/hosted/service_manager.h"
#include "platform/process.h"
#include "platform/run_loop.h"

namespace quiltest {
namespace {

constexpr const char* kLabel = "com.korvath.Perusa.CleanerHelper";

const char* senderProgram(SenderKind kind) {
  return kind == SenderKind::UnsignedTool ? QUIL_UNSIGNED_SENDER : QUIL_SIGNED_SENDER;
}

// A change in the ".comment" text: the program still runs, its signature no
// longer matches.
void editOneByte(const std::string& hostFile) {
  std::fstream file(hostFile, std::ios::in | std::ios::out | std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), {});
  const auto at = bytes.find("GCC: (");
  if (at == std::string::npos) throw std::runtime_error("no .comment text to edit");
  file.seekp(static_cast<std::streamoff>(at));
  file.put('g');
}

}  // namespace

void installToolBundle(TestMachine& machine, SenderKind sender) {
  const std::string bundle = kToolBundle;
  machine.writeFile(bundle + "/Contents/Info.plist",
                    R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.korvath.Quillar.CleanerTool</string>
<key>CFBundleExecutable</key><string>QuilCleanerTool</string>
</dict></plist>
)");
  machine.installExecutable(senderProgram(sender), kToolExecutable);
  if (sender == SenderKind::EditedTool) editOneByte(machine.host(kToolExecutable));
  machine.installExecutable(QUIL_HELPER_EXECUTABLE,
                            bundle + "/Contents/Library/LaunchServices/" + kLabel);
}

HelperRun runHelper(TestMachine& machine, const std::vector<std::vector<std::string>>& senders) {
  (void)machine;
  auto& loop = platform::RunLoop::current();
  HelperRun run;
  auto observer = platform::NotificationObserver::create(loop);
  if (!observer) throw std::runtime_error(observer.error().localizedDescription());
  bool done = false;
  for (const auto name : {cleaner::kProgressNotification, cleaner::kDoneNotification}) {
    (*observer)->observe(std::string(name), std::nullopt, [&](const platform::Notification& n) {
      run.notifications.push_back(n);
      if (n.name == cleaner::kDoneNotification) {
        done = true;
        loop.stop();
      }
    });
  }

  const std::string source = std::string(kToolBundle) + "/Contents/Library/LaunchServices/" + kLabel;
  if (auto installed = platform::hosted::installPrivilegedHelper(kLabel, source); !installed) {
    throw std::runtime_error(installed.error().localizedDescription());
  }
  auto daemon = platform::hosted::loadDaemon(kLabel);
  if (!daemon || !daemon->has_value()) throw std::runtime_error("the helper did not start");

  std::vector<platform::ChildProcess> children;
  for (const auto& arguments : senders) {
    auto child = platform::launchProcess(kToolExecutable, arguments);
    if (!child) throw std::runtime_error(child.error().localizedDescription());
    children.push_back(std::move(child.value()));
  }

  const auto deadline = platform::RunLoop::Clock::now() + std::chrono::seconds(30);
  while (!done && platform::RunLoop::Clock::now() < deadline) loop.runUntil(deadline);
  // Anything posted after the done notification would show up here.
  loop.runUntil(platform::RunLoop::Clock::now() + std::chrono::milliseconds(300));

  auto exit = (*daemon)->wait();
  run.helperExitStatus = exit && exit->reason == platform::TerminationReason::Exit ? exit->status : -1;
  for (auto& child : children) {
    auto status = child.wait();
    run.senderExitStatuses.push_back(status ? std::to_string(status->status) : "failed");
  }
  return run;
}

SharedLog readSharedLog(const TestMachine& machine) {
  SharedLog log;
  if (!machine.exists("/private/tmp/QuilCleanerTool.log")) return log;
  log.raw = machine.readFile("/private/tmp/QuilCleanerTool.log");
  std::size_t start = 0;
  while (start < log.raw.size()) {
    if (log.raw[start] != '\n') throw std::runtime_error("an entry does not start a line");
    auto end = log.raw.find('\n', start + 1);
    if (end == std::string::npos) end = log.raw.size();
    const std::string entry = log.raw.substr(start + 1, end - start - 1);
    const auto separator = entry.find(" - ");
    if (separator == std::string::npos) throw std::runtime_error("an entry has no date: " + entry);
    log.dates.push_back(entry.substr(0, separator));
    log.messages.push_back(entry.substr(separator + 3));
    start = end;
  }
  return log;
}

std::string todayInLogPattern() {
  const auto& clock = platform::Clock::system();
  return FormatSharedLogDate(clock.localDate(clock.now()));
}

}  // namespace quiltest
