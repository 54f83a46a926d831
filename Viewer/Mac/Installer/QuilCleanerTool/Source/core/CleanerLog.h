// The helper's shared log, as the tool reads it after a removal and puts it
// away when the person is done.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/services.h"

inline constexpr std::string_view kHelperSharedLogPath = "/private/tmp/QuilCleanerTool.log";
inline constexpr std::string_view kUserLogPath = "~/Library/Logs/Korvath/QuilCleanerTool.log";

// The log's text; empty when there is none. Only a regular file is read, as
// a folder everybody writes to holds it.
std::string ReadSharedLog(platform::FileSystem& files);

// kUserLogPath with its tilde expanded to the home folder of the user who
// runs the tool.
platform::Result<std::string> UserLogPath(const platform::Services& services);

// Moves the shared log to UserLogPath(), as the window's Done button does:
// the folder is not made, and a log already there is not replaced. Answers
// where the log is now.
platform::Result<std::string> MoveSharedLogToUserLogs(const platform::Services& services);

// Copies the log at `from` to `to`, which it replaces whatever is there: a
// link at `to` is replaced, never followed, as the tool may run as root with
// `to` in a folder that users write to.
platform::Status CopyLog(platform::FileSystem& files, std::string_view from, std::string_view to);
