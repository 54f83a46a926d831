// How a run of the command line ends, for the script that started it: the
// exit status, one meaning each, and the stable code its JSON names the
// failure by.
#pragma once

#include <string>
#include <string_view>

enum ExitStatus {
  kExitDone = 0,  // also when nothing of the chosen products is installed
  kExitFailed = 1,
  kExitUsage = 2,
  kExitProductRunning = 3,
  kExitDeclined = 4,
  kExitDoneWithFailures = 5,
  kExitNotAuthorized = 6,
  kExitMachineUnreadable = 7,
};

// The codes a management tool may act on; they never change their meaning.
namespace error_code {
inline constexpr std::string_view kUsage = "usage";
inline constexpr std::string_view kUnknownExclusion = "unknown-exclusion";
inline constexpr std::string_view kProductRunning = "product-running";
inline constexpr std::string_view kDeclined = "declined";
inline constexpr std::string_view kAuthorizationCanceled = "authorization-canceled";
inline constexpr std::string_view kDoneWithFailures = "done-with-failures";
inline constexpr std::string_view kNotAuthorized = "not-authorized";
inline constexpr std::string_view kMachineUnreadable = "machine-unreadable";
inline constexpr std::string_view kOutsideBundle = "outside-bundle";
inline constexpr std::string_view kNotificationsUnavailable = "notifications-unavailable";
inline constexpr std::string_view kAuthorizationFailed = "authorization-failed";
inline constexpr std::string_view kHelperNotStarted = "helper-not-started";
inline constexpr std::string_view kHelperNotDone = "helper-not-done";
inline constexpr std::string_view kNoRequestServed = "no-request-served";
// A journaled run could not start: its quarantine lacks room, or cannot be
// made.
inline constexpr std::string_view kJournalNotStarted = "journal-not-started";
// The helper refused or failed a request on the kept runs.
inline constexpr std::string_view kJournalRequestFailed = "journal-request-failed";
// Something the tool did not foresee; its message says what.
inline constexpr std::string_view kInternal = "internal";
}  // namespace error_code

// Why a run did not end with kExitDone.
struct RunFailure {
  ExitStatus status;
  std::string_view code;  // one of error_code
  std::string message;    // for a person
};
