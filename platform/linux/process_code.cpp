/*
 * Judges from /proc whether a process executes anything besides its own image and system
 * libraries. Three checks run in turn, for tracers, for loader overrides and for foreign mappings,
 * and the first to fail settles the answer. They share one bounded reader, and a file that is
 * unreadable, oversized or not understood counts against the process; only a thread that has
 * already ended is passed over. No state is kept between checks, and each opens its files by pid
 * anew.
 */
#include "platform/linux/process_code.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string>

#include "platform/linux/executable_mappings.h"
#include "platform/posix/folder_stream.h"
#include "platform/linux/loader_environment.h"
#include "platform/linux/system_libraries.h"
#include "platform/posix/unique_fd.h"

namespace platform::linuxos {
namespace {

using posix::FolderStream;
using posix::UniqueFd;

// Far above what any real program has; more cannot be judged.
constexpr size_t kMaximumMapsSize = 8 * 1024 * 1024;
constexpr size_t kMaximumEnvironmentSize = 1024 * 1024;
constexpr size_t kMaximumStatusSize = 64 * 1024;

std::string procPath(ProcessId pid, std::string_view rest) {
  return "/proc/" + std::to_string(pid) + "/" + std::string(rest);
}

// The whole file, or none when it is longer than `limit` or unreadable.
std::optional<std::string> readAtMost(const std::string& path, size_t limit,
                                      int* failure = nullptr) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) {
    if (failure) *failure = errno;
    return std::nullopt;
  }
  std::string contents;
  char buffer[64 * 1024];
  while (true) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count == 0) return contents;
    if (count < 0) {
      if (errno == EINTR) continue;
      if (failure) *failure = errno;
      return std::nullopt;
    }
    // Exceeding the limit leaves `failure` untouched, so a caller that set it to 0 can tell this
    // from a read error. With a limit of 65536, 60000 bytes held and 6000 more read give none,
    // while exactly 65536 bytes pass.
    if (contents.size() + static_cast<size_t>(count) > limit) return std::nullopt;
    contents.append(buffer, static_cast<size_t>(count));
  }
}

bool isKernelPseudoMapping(const ExecutableMapping& mapping) {
  // The name alone is not enough: a mapping backed by a real file has a nonzero key and must still
  // be judged below.
  return mapping.file == FileKey{} && (mapping.name == "[vdso]" || mapping.name == "[vsyscall]");
}

bool mapsOnlyImageAndSystemCode(ProcessId pid, const FileKey& image) {
  auto text = readAtMost(procPath(pid, "maps"), kMaximumMapsSize);
  auto mappings = text ? parseExecutableMappings(*text) : std::nullopt;
  if (!mappings) return false;
  for (const ExecutableMapping& mapping : *mappings) {
    if (isKernelPseudoMapping(mapping) || mapping.file == image) continue;
    // Anonymous code was written by the process itself.
    if (mapping.file.inode == 0 || !isSystemLibrary(mapping.name, mapping.file)) return false;
  }
  return true;
}

// The block the process started with: what the loader read.
bool startedWithoutLoaderOverride(ProcessId pid) {
  auto environment = readAtMost(procPath(pid, "environ"), kMaximumEnvironmentSize);
  return environment && !loaderOverrideIn(*environment);
}

std::optional<long> tracerOf(const std::string& statusPath, int* failure) {
  auto status = readAtMost(statusPath, kMaximumStatusSize, failure);
  if (!status) return std::nullopt;
  // The leading newline ties the match to the start of a line, so the same text inside another
  // field's value is not taken.
  constexpr std::string_view kField = "\nTracerPid:";
  const size_t at = status->find(kField);
  if (at == std::string::npos) return std::nullopt;
  const char* digits = status->c_str() + at + kField.size();
  while (*digits == '\t' || *digits == ' ') ++digits;
  long tracer = -1;
  const auto [end, error] = std::from_chars(digits, status->c_str() + status->size(), tracer);
  // "\t0\n" parses to 0 and stops at the newline; "12x" stops at the x and yields none rather than
  // 12.
  if (error != std::errc() || (*end != '\n' && *end != '\0')) return std::nullopt;
  return tracer;
}

// A tracer can hold any one thread, so every thread is asked.
bool hasNoTracer(ProcessId pid) {
  const std::string tasks = procPath(pid, "task");
  const FolderStream folder(::opendir(tasks.c_str()));
  if (!folder) return false;
  bool untraced = true;
  bool sawThread = false;
  while (dirent* entry = ::readdir(folder.get())) {
    if (entry->d_name[0] == '.') continue;
    int failure = 0;
    auto tracer = tracerOf(tasks + "/" + entry->d_name + "/status", &failure);
    // A thread that ended since the listing has no tracer any more.
    if (!tracer && (failure == ENOENT || failure == ESRCH)) continue;
    sawThread = true;
    // An empty optional also compares unequal to 0, so a status that could not be read or parsed
    // counts as traced.
    if (tracer != 0) untraced = false;
  }
  // A listing that yielded no living thread proves nothing, so it is refused too.
  return sawThread && untraced;
}

}  // namespace

bool runsOnlyImageAndSystemCode(ProcessId pid, const FileKey& image) {
  return hasNoTracer(pid) && startedWithoutLoaderOverride(pid) &&
         mapsOnlyImageAndSystemCode(pid, image);
}

}  // namespace platform::linuxos
