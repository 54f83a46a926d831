// The simulated Mac's records in property lists, read from files that the
// machine, a user or an attacker may have written: receipts, the launch
// services database, the console user and the authorization rules.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/hosted/conventions/authorization_rules.h"
#include "platform/hosted/conventions/console_user_record.h"
#include "platform/hosted/conventions/launch_services_database.h"
#include "platform/hosted/conventions/receipts.h"
#include "platform/plist.h"

namespace {

using namespace platform;
using namespace platform::hosted::conventions;

constexpr std::string_view kBlessRight = "com.apple.ServiceManagement.blesshelper";

// A NaN date is read back as a NaN, which equals nothing.
bool sameDate(const std::optional<plist::Date>& a, const std::optional<plist::Date>& b) {
  if (!a || !b) return !a && !b;
  const double x = a->secondsSinceReferenceDate;
  const double y = b->secondsSinceReferenceDate;
  return x == y || (std::isnan(x) && std::isnan(y));
}

void checkReceipt(const plist::Value& record) {
  const auto receipt = receiptFromRecord(record);
  QUIL_FUZZ_CHECK(receipt.has_value() == record.stringForKey("PackageIdentifier").has_value());
  if (!receipt) return;
  const auto reread = receiptFromRecord(receiptRecord(*receipt));
  QUIL_FUZZ_CHECK(
      reread && reread->identifier == receipt->identifier && reread->version == receipt->version &&
      sameDate(reread->installDate, receipt->installDate) && reread->volume == receipt->volume);
}

void checkRegistrations(const plist::Value& database) {
  const auto paths = registrationsFromValue(database);
  if (!paths) return;
  QUIL_FUZZ_CHECK(database.isArray() && database.asArray()->size() == paths->size());
  QUIL_FUZZ_CHECK(registrationsFromValue(registrationsValue(*paths)) == paths);
}

void checkConsoleUser(const plist::Value& record) {
  const auto user = consoleUserFromRecord(record);
  if (!user) return;
  QUIL_FUZZ_CHECK(!user->name.empty() && record.stringForKey("Name") == user->name);
  QUIL_FUZZ_CHECK(record.find("UID")->asInteger() == static_cast<std::int64_t>(user->uid));
  QUIL_FUZZ_CHECK(record.find("GID")->asInteger() == static_cast<std::int64_t>(user->gid));
  const auto reread = consoleUserFromRecord(consoleUserRecord(*user));
  QUIL_FUZZ_CHECK(reread && reread->name == user->name && reread->uid == user->uid &&
                  reread->gid == user->gid);
}

// Setting a right's rule is what reading it then answers, and leaves every
// other right as it was.
void checkAuthorizationRules(const plist::Value& rules) {
  std::vector<std::string> rights{std::string(kBlessRight)};
  if (const auto* entries = rules.find("rights"); entries && entries->asDictionary()) {
    for (const auto& [right, entry] : *entries->asDictionary()) rights.push_back(right);
  }
  for (const std::string& right : rights) {
    const auto rule = ruleForRight(rules, right);
    if (!rule) QUIL_FUZZ_CHECK(rule.error().code() == ErrorCode::InvalidFormat);
    for (const AuthorizationRule changed :
         {AuthorizationRule::Allow, AuthorizationRule::Deny, AuthorizationRule::Cancel}) {
      plist::Value copy = rules;
      const Status other = setRule(copy, "com.example.other", changed);
      // Only rules that are no dictionary, or whose rights are none, refuse.
      if (rule) QUIL_FUZZ_CHECK(other.ok());
      if (!other) continue;
      if (right != "com.example.other") {
        const auto after = ruleForRight(copy, right);
        QUIL_FUZZ_CHECK(after.ok() == rule.ok() && (!rule || *after == *rule));
      }
      QUIL_FUZZ_CHECK(setRule(copy, right, changed).ok());
      const auto set = ruleForRight(copy, right);
      QUIL_FUZZ_CHECK(set.ok() && *set == changed);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parsed = plist::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  checkReceipt(parsed->value);
  checkRegistrations(parsed->value);
  checkConsoleUser(parsed->value);
  checkAuthorizationRules(parsed->value);
  return 0;
}
