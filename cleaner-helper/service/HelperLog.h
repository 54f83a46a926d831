// The helper's entries in the shared log: each a line feed, its date and
// the message. A message is one entry on one line whatever paths it names;
// only a remover's own uninstall log goes in as it is.
#pragma once

#include <string_view>

#include "cleaner-helper/service/SharedLog.h"
#include "platform/result.h"
#include "platform/services.h"

class HelperLog {
 public:
  explicit HelperLog(const platform::Services& services)
      : services_(services), sharedLog_(services) {}
  HelperLog(const HelperLog&) = delete;
  HelperLog& operator=(const HelperLog&) = delete;

  // One entry, its control characters escaped.
  void writeLog(std::string_view message);
  // One entry, the message as it is.
  void writeEntry(std::string_view message);
  // The users' items (`left`) stay when their folders cannot be listed.
  void logUnlistedUsers(const platform::Error& error, std::string_view left);

 private:
  const platform::Services& services_;
  SharedLog sharedLog_;
};
