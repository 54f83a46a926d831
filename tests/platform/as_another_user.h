// A check run in a child process that has become another user, for what a
// process without root's rights sees of the same machine.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace quiltest {

// The check's answer in a child running as `uid`; none when the child could
// not become that user (the test does not run as root, or may not switch).
inline std::optional<bool> checkAsUser(uid_t uid, gid_t gid, const std::function<bool()>& check) {
  constexpr int kCouldNotSwitch = 77;
  if (geteuid() != 0) return std::nullopt;
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(kCouldNotSwitch);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return false;
  if (WEXITSTATUS(status) == kCouldNotSwitch) return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

}  // namespace quiltest
