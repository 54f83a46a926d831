#include "platform/system_log.h"

#include <errno.h>
#include <fcntl.h>

#include <array>
#include <cstdio>

#include "platform/clock.h"
#include "platform/hosted/machine_root.h"
#include "platform/hosted/system_log_line.h"

namespace platform {
namespace hosted {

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

}  // namespace hosted

// Logging never fails its caller: a missing or unwritable log loses the line.
void systemLog(std::string_view message) {
  const Clock& clock = Clock::system();
  const std::string line = hosted::systemLogLine(
      clock.localDate(clock.now()), program_invocation_short_name, static_cast<long>(getpid()),
      message);
  Result<hosted::UniqueFd> log =
      hosted::openInRoot("/private/var/log/system.log",
                         O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644,
                         "write system log");
  if (!log) return;
  // One write, so that lines of concurrent writers never interleave.
  [[maybe_unused]] ssize_t written = ::write(log->get(), line.data(), line.size());
}

}  // namespace platform
