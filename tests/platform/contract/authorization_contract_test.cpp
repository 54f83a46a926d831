// What every implementation of authorization (platform/authorization.h)
// answers for a right an administrator allowed, denied or made ask.
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "platform/authorization.h"
#include "tests/platform/contract/platform_under_test.h"

namespace quiltest {
namespace {

constexpr const char* kBless = "com.apple.ServiceManagement.blesshelper";

class AuthorizationContractTest : public ContractTest {};

TEST_P(AuthorizationContractTest, AnswersTheRuleOfTheRight) {
  struct Case {
    RightRule rule;
    platform::AuthorizationStatus expected;
  };
  std::vector<Case> cases = {{RightRule::Deny, platform::kAuthorizationDenied},
                             {RightRule::Cancel, platform::kAuthorizationCanceled}};
  // Whom else an allowed right is granted to is the administrators' choice.
  if (::geteuid() == 0) cases.push_back({RightRule::Allow, platform::kAuthorizationSuccess});
  for (const Case& c : cases) {
    if (!machine().arrangeRight(kBless, c.rule)) GTEST_SKIP() << "rights cannot be arranged here";
    EXPECT_EQ(services().authorization.createWithRight(kBless), c.expected)
        << static_cast<int>(c.rule);
  }
}

QUIL_CONTRACT_SUITE(AuthorizationContractTest);

}  // namespace
}  // namespace quiltest
