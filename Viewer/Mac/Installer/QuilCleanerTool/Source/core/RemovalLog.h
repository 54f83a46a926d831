// What the shared log says a removal did: for each copy, and for what lies
// outside every copy's removal (shared components, leftovers, the helper's
// own installation), the items removed, not found, and not removed. Read
// from the helper's own lines and from the uninstall logs it folds in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bundle.h"

struct LoggedFailure {
  std::string item;
  std::string reason;
  friend bool operator==(const LoggedFailure&, const LoggedFailure&) = default;
};

struct LoggedItems {
  std::vector<std::string> removed;
  std::vector<std::string> missing;
  std::vector<LoggedFailure> failed;
};

struct CopyInLog {
  std::string appPath;
  LoggedItems items;
};

struct RemovalLogReport {
  // The helper took a request ("Cleaner AppPath"), or said it got none.
  bool requestServed = false;
  bool noRequest = false;
  std::vector<CopyInLog> copies;  // in the order the log names them
  LoggedItems others;
  std::size_t failureCount() const;
  // Keeps the failures the run still answers for; the others the log
  // records truthfully but they say nothing about the run's result.
  void keepFailuresThat(const std::function<bool(const LoggedFailure&)>& stillCounts);
};

// The status words the helper takes from the tool's bundle for uninstall
// logs; a log written without the bundle has the keys themselves.
class StatusWords {
 public:
  explicit StatusWords(const std::optional<platform::Bundle>& toolBundle);
  // The translation first, then the key.
  std::vector<std::string> forKey(std::string_view key) const;

 private:
  const std::optional<platform::Bundle>& toolBundle_;
};

RemovalLogReport ReadRemovalLog(std::string_view text, const StatusWords& words);

// What a run added to a log that read `before` when it started; all of it
// when the log was made afresh meanwhile.
std::string_view NewLogText(std::string_view before, std::string_view after);
