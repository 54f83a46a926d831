/*
 * Reads and changes the rule stored for a right in the rules file, a property list of the form
 * {"rights": {right: {"rule": name}}}. ruleForRight and setRule work on a parsed value alone;
 * readRuleForRight and writeRuleForRight put the file access around them. A right without an entry
 * is an empty optional, kept apart from the error for a malformed file.
 */
#include "platform/hosted/conventions/authorization_rules.h"

#include "platform/hosted/conventions/paths.h"
#include "platform/string_format.h"

namespace platform::hosted::conventions {
namespace {

constexpr std::string_view kRightsKey = "rights";
constexpr std::string_view kRuleKey = "rule";

Error malformed(std::string description) {
  return Error(ErrorCode::InvalidFormat, "read authorization rules",
               std::string(kAuthorizationRulesPath), std::move(description));
}

}  // namespace

// Compares against nameOf, so each spelling is kept in one place. A new enumerator must be added
// to this list as well, or its name will not be recognized.
std::optional<AuthorizationRule> authorizationRuleNamed(std::string_view name) {
  for (const AuthorizationRule rule :
       {AuthorizationRule::Allow, AuthorizationRule::Deny, AuthorizationRule::Cancel})
    if (nameOf(rule) == name) return rule;
  return std::nullopt;
}

std::string_view nameOf(AuthorizationRule rule) {
  switch (rule) {
    case AuthorizationRule::Allow:
      return "allow";
    case AuthorizationRule::Deny:
      return "deny";
    case AuthorizationRule::Cancel:
      return "cancel";
  }
  return "";
}

Result<std::optional<AuthorizationRule>> ruleForRight(const plist::Value& rules,
                                                      std::string_view right) {
  if (!rules.isDictionary()) return malformed("The authorization rules are not a dictionary.");
  const plist::Value* rights = rules.find(kRightsKey);
  if (!rights) return std::optional<AuthorizationRule>();
  if (!rights->isDictionary()) return malformed("The authorization rights are not a dictionary.");
  const plist::Value* entry = rights->find(right);
  // No entry is a normal answer, which HostedAuthorization takes as Allow; this is why broken
  // entries must come back as errors below.
  if (!entry) return std::optional<AuthorizationRule>();
  const std::optional<std::string> name = entry->stringForKey(kRuleKey);
  // A missing name and an unknown one, such as "maybe", both end in the error.
  const std::optional<AuthorizationRule> rule = name ? authorizationRuleNamed(*name) : std::nullopt;
  if (!rule) return malformed(format("The right “%@” has no rule that is known.", right));
  return rule;
}

Status setRule(plist::Value& rules, std::string_view right, AuthorizationRule rule) {
  plist::Dictionary* file = rules.asDictionary();
  if (!file) return malformed("The authorization rules are not a dictionary.");
  // try_emplace adds an empty dictionary only if "rights" is absent, so existing rights are kept;
  // the entry for this right is replaced whole.
  plist::Dictionary* rights =
      file->try_emplace(std::string(kRightsKey), plist::Dictionary{}).first->second.asDictionary();
  if (!rights) return malformed("The authorization rights are not a dictionary.");
  (*rights)[std::string(right)] =
      plist::Dictionary{{std::string(kRuleKey), std::string(nameOf(rule))}};
  return Status::success();
}

Result<std::optional<AuthorizationRule>> readRuleForRight(FileSystem& files,
                                                          std::string_view right) {
  // A dangling link counts as present here, so it goes on to readFile and is not mistaken for a
  // machine without rules.
  if (!files.existsNoFollow(kAuthorizationRulesPath)) return std::optional<AuthorizationRule>();
  QUIL_ASSIGN_OR_RETURN(rules, plist::readFile(files, kAuthorizationRulesPath));
  return ruleForRight(rules.value, right);
}

Status writeRuleForRight(FileSystem& files, std::string_view right, AuthorizationRule rule) {
  plist::Value rules = plist::Dictionary{};
  if (files.existsNoFollow(kAuthorizationRulesPath)) {
    // An unreadable file ends the call before anything is written, so its contents are not
    // replaced by a list with one right.
    QUIL_ASSIGN_OR_RETURN(existing, plist::readFile(files, kAuthorizationRulesPath));
    rules = std::move(existing.value);
  }
  QUIL_RETURN_IF_ERROR(setRule(rules, right, rule));
  return plist::writeFile(files, kAuthorizationRulesPath, rules, plist::Format::Xml);
}

}  // namespace platform::hosted::conventions
