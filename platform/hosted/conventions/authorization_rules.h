// The rules of the authorization rights (paths.h): a dictionary whose
// "rights" dictionary maps a right's name to a dictionary whose "rule" is
// "allow", "deny" or "cancel". A right without an entry is allowed.
#pragma once

#include <optional>
#include <string_view>

#include "platform/files.h"
#include "platform/plist.h"
#include "platform/result.h"

namespace platform::hosted::conventions {

enum class AuthorizationRule { Allow, Deny, Cancel };

std::optional<AuthorizationRule> authorizationRuleNamed(std::string_view name);
std::string_view nameOf(AuthorizationRule rule);

// None when the rules give `right` no entry; an InvalidFormat error when
// they, or the right's entry, are not shaped as above.
Result<std::optional<AuthorizationRule>> ruleForRight(const plist::Value& rules,
                                                      std::string_view right);
// Replaces the entry of `right` in `rules`; the other rights stay.
Status setRule(plist::Value& rules, std::string_view right, AuthorizationRule rule);

// No rules file: no right has an entry.
Result<std::optional<AuthorizationRule>> readRuleForRight(FileSystem& files,
                                                          std::string_view right);
// Sets the right's rule in the rules file, which is made when missing.
Status writeRuleForRight(FileSystem& files, std::string_view right, AuthorizationRule rule);

}  // namespace platform::hosted::conventions
