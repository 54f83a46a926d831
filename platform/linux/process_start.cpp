#include "platform/linux/process_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>

#include "platform/posix/descriptor_io.h"
#include "platform/posix/unique_fd.h"

namespace platform::linuxos {

using posix::readAll;
using posix::UniqueFd;

std::optional<std::uint64_t> processStartTime(ProcessId pid) {
  UniqueFd stat(::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
  std::string text;
  if (!stat.valid() || readAll(stat.get(), text, 4096) != 0) return std::nullopt;
  // The name in parentheses may hold anything; the fields follow its end.
  const auto end = text.rfind(')');
  if (end == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(end + 1));
  std::string field;
  // The state is the third field, the start time the twenty-second.
  for (int number = 3; number <= 22; ++number)
    if (!(fields >> field)) return std::nullopt;
  if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoull(field);
}

int makeClosingPipe(int (&ends)[2]) { return ::pipe2(ends, O_CLOEXEC) == 0 ? 0 : errno; }

}  // namespace platform::linuxos
