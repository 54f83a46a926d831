// The messages of journaled runs between the tool and its helper: a
// journaled removal (the removal request's text under its own id), and a
// request on the runs kept (list, restore, purge), each with the same proof
// as a removal; and the notifications that bring their results back, since
// only root can read the quarantine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/plist.h"

namespace cleaner {

inline constexpr std::int32_t kJournaledRequestMessageId = 101;
inline constexpr std::int32_t kJournalRequestMessageId = 102;

struct JournalRequest {
  enum class Verb { List, Restore, Purge, PurgeOlderThan };
  Verb verb = Verb::List;
  std::string runId;  // Restore and Purge
  int days = 0;       // PurgeOlderThan
  bool operator==(const JournalRequest&) const = default;
};

// "list", "restore;<run id>", "purge;<run id>", "purge-older-than;<days>".
std::string buildJournalRequestText(const JournalRequest& request);
// None for any other text; a run id is taken as it is, for the helper to
// judge.
std::optional<JournalRequest> parseJournalRequestText(std::string_view text);

// One kept run, for the list: {id, started, copies, bytes}.
inline constexpr std::string_view kJournalRunNotification = "JournalRunNotification";
// A place a restore left alone: {path, reason}.
inline constexpr std::string_view kJournalLeftNotification = "JournalLeftNotification";
// How the request ended, before done: {succeeded, message, runId, restored,
// left, runs, purged}; for a journaled removal, its run's id once it
// started, or why it did not. The counts tell the tool whether it heard
// every run and place, which it may not: the first kMaximumLeftPosted
// places left are posted, and every one is counted.
inline constexpr std::string_view kJournalResultNotification = "JournalResultNotification";

inline constexpr std::size_t kMaximumLeftPosted = 100;

struct KeptRun {
  std::string id;
  std::int64_t started = 0;  // seconds since 1970-01-01 00:00:00 UTC
  std::vector<std::string> copies;
  std::uint64_t bytes = 0;
  bool operator==(const KeptRun&) const = default;
};

struct LeftPlace {
  std::string path;
  std::string reason;
  bool operator==(const LeftPlace&) const = default;
};

struct JournalResult {
  bool succeeded = false;
  std::string message;        // why it failed; empty when it did not
  std::string runId;          // the journaled removal's run
  std::int64_t restored = 0;  // places put back
  std::int64_t left = 0;      // places a restore left alone
  std::int64_t runs = 0;      // runs listed
  std::vector<std::string> purged;
  bool operator==(const JournalResult&) const = default;
};

platform::plist::Dictionary UserInfoOf(const KeptRun& run);
std::optional<KeptRun> KeptRunFrom(const platform::plist::Dictionary& userInfo);
platform::plist::Dictionary UserInfoOf(const LeftPlace& left);
std::optional<LeftPlace> LeftPlaceFrom(const platform::plist::Dictionary& userInfo);
platform::plist::Dictionary UserInfoOf(const JournalResult& result);
std::optional<JournalResult> JournalResultFrom(const platform::plist::Dictionary& userInfo);

}  // namespace cleaner
