// The shared log "/private/tmp/QuilCleanerTool.log", appended to entry by
// entry. It lies in a folder everybody can write, so the helper only adds
// to a file that it made itself: a regular file of its own user with one
// link. Anything else at the path (a link, someone else's file, a hard
// link to another file, a folder) is replaced by a fresh, empty log, as a
// log that could not be read would be.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/services.h"

inline constexpr std::string_view kSharedLogPath = "/private/tmp/QuilCleanerTool.log";

class SharedLog {
 public:
  explicit SharedLog(const platform::Services& services) : services_(services) {}

  // The text goes at the end, unchanged. The first failure goes to the
  // system log, as the log itself cannot hold it.
  void append(std::string_view text);

 private:
  // The log open for appending, made afresh when what is there is not ours.
  bool open();
  bool isOurs(const platform::files::FileAttributes& file) const;

  void reportFailure(const std::string& description);

  const platform::Services& services_;
  std::unique_ptr<platform::files::OutputStream> stream_;
  bool failureReported_ = false;
};
