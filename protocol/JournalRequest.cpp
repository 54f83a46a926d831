/*
 * Converts journal commands to and from short texts, and kept runs, left places and results to and
 * from property-list dictionaries. A command is a verb, followed by ';' and one argument unless it
 * is the listing. Each dictionary reader takes the keys its writer sets and yields a value only
 * when every one is present with the expected type, so callers never get a half-filled record.
 * Keys that a reader does not know are ignored.
 */
#include "protocol/JournalRequest.h"

#include <charconv>

namespace cleaner {
namespace {

namespace plist = platform::plist;
using Verb = JournalRequest::Verb;

constexpr std::string_view kList = "list";
constexpr std::string_view kRestore = "restore";
constexpr std::string_view kPurge = "purge";
constexpr std::string_view kPurgeOlderThan = "purge-older-than";

// Writers and readers share these keys, so changing a text here makes dictionaries written with
// the former one unreadable.
constexpr std::string_view kIdKey = "id";
constexpr std::string_view kStartedKey = "started";
constexpr std::string_view kCopiesKey = "copies";
constexpr std::string_view kBytesKey = "bytes";
constexpr std::string_view kPathKey = "path";
constexpr std::string_view kReasonKey = "reason";
constexpr std::string_view kSucceededKey = "succeeded";
constexpr std::string_view kMessageKey = "message";
constexpr std::string_view kRunIdKey = "runId";
constexpr std::string_view kRestoredKey = "restored";
constexpr std::string_view kLeftKey = "left";
constexpr std::string_view kRunsKey = "runs";
constexpr std::string_view kPurgedKey = "purged";

// Null when the key is missing or its value is no string; callers must check before they copy the
// string out.
const std::string* stringMember(const plist::Dictionary& info, std::string_view key) {
  const auto found = info.find(std::string(key));
  return found == info.end() ? nullptr : found->second.asString();
}

// A value of another type counts as missing, so a real number or a boolean is not converted.
std::optional<std::int64_t> integerMember(const plist::Dictionary& info, std::string_view key) {
  const auto found = info.find(std::string(key));
  if (found == info.end() || found->second.type() != plist::Type::Integer) return std::nullopt;
  return found->second.asInteger();
}

// One element that is not a string rejects the whole array, rather than giving a shorter list. An
// empty array is valid and gives an empty list, which is distinct from none.
std::optional<std::vector<std::string>> stringsMember(const plist::Dictionary& info,
                                                      std::string_view key) {
  const auto found = info.find(std::string(key));
  const plist::Array* array = found == info.end() ? nullptr : found->second.asArray();
  if (!array) return std::nullopt;
  std::vector<std::string> strings;
  for (const plist::Value& value : *array) {
    if (!value.asString()) return std::nullopt;
    strings.push_back(*value.asString());
  }
  return strings;
}

plist::Array arrayOf(const std::vector<std::string>& strings) {
  return plist::Array(strings.begin(), strings.end());
}

}  // namespace

// The run's identifier is written as it stands, without quoting; for 30 days the last verb gives
// "purge-older-than;30".
std::string buildJournalRequestText(const JournalRequest& request) {
  switch (request.verb) {
    case Verb::List:
      return std::string(kList);
    case Verb::Restore:
      return std::string(kRestore) + ';' + request.runId;
    case Verb::Purge:
      return std::string(kPurge) + ';' + request.runId;
    case Verb::PurgeOlderThan:
      return std::string(kPurgeOlderThan) + ';' + std::to_string(request.days);
  }
  return {};
}

std::optional<JournalRequest> parseJournalRequestText(std::string_view text) {
  // The listing must match as a whole: "list;" passes this line, is cut at the ';' and is then
  // refused as an unknown verb.
  if (text == kList) return JournalRequest{Verb::List};
  const auto separator = text.find(';');
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string_view verb = text.substr(0, separator);
  // Only the first ';' separates, so any further ones stay part of the argument.
  const std::string_view argument = text.substr(separator + 1);
  if (verb == kRestore) return JournalRequest{Verb::Restore, std::string(argument)};
  if (verb == kPurge) return JournalRequest{Verb::Purge, std::string(argument)};
  if (verb != kPurgeOlderThan) return std::nullopt;
  int days = 0;
  const auto [end, error] =
      std::from_chars(argument.data(), argument.data() + argument.size(), days);
  // Parsing stops at the first character that is no digit, so the end must be compared as well:
  // "30x" reads 30 but leaves "x" and is refused. An empty argument or a number too large for an
  // int sets the error, and "-1" parses but fails the range check. Zero is accepted.
  if (error != std::errc() || end != argument.data() + argument.size() || days < 0)
    return std::nullopt;
  return JournalRequest{Verb::PurgeOlderThan, {}, days};
}

// The size is unsigned in the run but travels as a signed integer, which the reader converts back.
plist::Dictionary UserInfoOf(const KeptRun& run) {
  return {{std::string(kIdKey), run.id},
          {std::string(kStartedKey), run.started},
          {std::string(kCopiesKey), arrayOf(run.copies)},
          {std::string(kBytesKey), static_cast<std::int64_t>(run.bytes)}};
}

std::optional<KeptRun> KeptRunFrom(const plist::Dictionary& userInfo) {
  const std::string* id = stringMember(userInfo, kIdKey);
  const auto started = integerMember(userInfo, kStartedKey);
  auto copies = stringsMember(userInfo, kCopiesKey);
  const auto bytes = integerMember(userInfo, kBytesKey);
  // A negative size is refused before the cast below, which would turn -1 into the largest
  // unsigned value.
  if (!id || !started || !copies || !bytes || *bytes < 0) return std::nullopt;
  return KeptRun{*id, *started, std::move(*copies), static_cast<std::uint64_t>(*bytes)};
}

plist::Dictionary UserInfoOf(const LeftPlace& left) {
  return {{std::string(kPathKey), left.path}, {std::string(kReasonKey), left.reason}};
}

std::optional<LeftPlace> LeftPlaceFrom(const plist::Dictionary& userInfo) {
  const std::string* path = stringMember(userInfo, kPathKey);
  const std::string* reason = stringMember(userInfo, kReasonKey);
  // Only a missing or mistyped member is refused; an empty path or reason passes.
  if (!path || !reason) return std::nullopt;
  return LeftPlace{*path, *reason};
}

plist::Dictionary UserInfoOf(const JournalResult& result) {
  return {{std::string(kSucceededKey), result.succeeded},
          {std::string(kMessageKey), result.message},
          {std::string(kRunIdKey), result.runId},
          {std::string(kRestoredKey), result.restored},
          {std::string(kLeftKey), result.left},
          {std::string(kRunsKey), result.runs},
          {std::string(kPurgedKey), arrayOf(result.purged)}};
}

std::optional<JournalResult> JournalResultFrom(const plist::Dictionary& userInfo) {
  // Looked up by hand because the flag must be a boolean: an integer 1 in its place is refused
  // below.
  const auto succeeded = userInfo.find(std::string(kSucceededKey));
  const std::string* message = stringMember(userInfo, kMessageKey);
  const std::string* runId = stringMember(userInfo, kRunIdKey);
  const auto restored = integerMember(userInfo, kRestoredKey);
  const auto left = integerMember(userInfo, kLeftKey);
  const auto runs = integerMember(userInfo, kRunsKey);
  auto purged = stringsMember(userInfo, kPurgedKey);
  // The test against the end has to come first, since the type check dereferences the iterator.
  if (succeeded == userInfo.end() || succeeded->second.type() != plist::Type::Boolean || !message ||
      !runId || !restored || !left || !runs || !purged)
    return std::nullopt;
  // The members are filled by position, so this order must follow the declaration of the result.
  // The flag can be dereferenced because its type was checked above.
  return JournalResult{*succeeded->second.numberBoolValue(),
                       *message,
                       *runId,
                       *restored,
                       *left,
                       *runs,
                       std::move(*purged)};
}

}  // namespace cleaner
