// Authorization by the machine's rules file: nobody is asked, the rule of
// the right answers. A rules file that cannot be read or is malformed, and
// a right whose entry is malformed, refuse: a broken file never grants.
#include "platform/authorization.h"
#include "platform/hosted/conventions/authorization_rules.h"
#include "platform/hosted/hosted_services.h"

namespace platform::hosted {
namespace {

using conventions::AuthorizationRule;

class HostedAuthorization final : public Authorization {
 public:
  explicit HostedAuthorization(FileSystem& files) : files_(files) {}

  AuthorizationStatus createWithRight(std::string_view rightName) override {
    const auto rule = conventions::readRuleForRight(files_, rightName);
    if (!rule) return kAuthorizationDenied;
    switch (rule->value_or(AuthorizationRule::Allow)) {
      case AuthorizationRule::Allow:
        return kAuthorizationSuccess;
      case AuthorizationRule::Deny:
        return kAuthorizationDenied;
      case AuthorizationRule::Cancel:
        return kAuthorizationCanceled;
    }
    return kAuthorizationDenied;
  }

 private:
  FileSystem& files_;
};

}  // namespace

std::unique_ptr<Authorization> makeHostedAuthorization(FileSystem& files) {
  return std::make_unique<HostedAuthorization>(files);
}

}  // namespace platform::hosted
