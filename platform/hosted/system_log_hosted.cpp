/*
 * Appends messages to the system log in the machine root, one formatted line per call. write()
 * escapes the message's control characters, adds the local date, the program's short name and the
 * process id, and opens the log afresh for each line. A failed open or write is not reported to
 * the caller. The log keeps references to the root and the clock, so both must outlive it.
 */
#include <errno.h>
#include <fcntl.h>

#include <array>
#include <cstdio>

#include "platform/clock.h"
#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/hosted_services.h"
#include "platform/hosted/machine_root.h"
#include "platform/hosted/system_log_line.h"
#include "platform/system_log.h"

namespace platform::hosted {

std::string systemLogLine(const CalendarDate& date, std::string_view process, long pid,
                          std::string_view message) {
  static constexpr std::array<const char*, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* month = date.month >= 1 && date.month <= 12 ? kMonths[date.month - 1] : "???";
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%s %2d %02d:%02d:%02d", month, date.day, date.hour,
                date.minute, date.second);
  std::string line = stamp;
  line += ' ';
  line += process;
  line += '[' + std::to_string(pid) + "]: ";
  line += message;
  if (!line.ends_with('\n')) line += '\n';
  return line;
}

namespace {

class HostedSystemLog final : public SystemLog {
 public:
  HostedSystemLog(const MachineRoot& root, const Clock& clock) : root_(root), clock_(clock) {}

  void write(std::string_view message) override {
    const std::string line =
        systemLogLine(clock_.localDate(clock_.now()), program_invocation_short_name,
                      static_cast<long>(getpid()), escapingControlCharacters(message));
    // O_APPEND puts the line at the file's end as it is at the moment of writing, even when
    // another process has just extended it.
    Result<UniqueFd> log = root_.open(conventions::kSystemLogPath,
                                      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644,
                                      "write system log");
    if (!log) return;
    // One write, so that lines of concurrent writers never interleave.
    [[maybe_unused]] ssize_t written = ::write(log->get(), line.data(), line.size());
  }

 private:
  const MachineRoot& root_;
  const Clock& clock_;
};

}  // namespace

std::unique_ptr<SystemLog> makeHostedSystemLog(const MachineRoot& root, const Clock& clock) {
  return std::make_unique<HostedSystemLog>(root, clock);
}

}  // namespace platform::hosted
