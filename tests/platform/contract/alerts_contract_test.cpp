// What every alert presenter (platform/alerts.h) answers: the number of the
// chosen button, counted from kAlertFirstButtonReturn in the order the
// buttons were given, and one "OK" button when none was given.
#include "tests/platform/contract/alerts_contract.h"

namespace quiltest {
namespace {

const platform::Alert kRemoveAlert{platform::AlertStyle::Critical,
                                   "Remove the listed applications?",
                                   "This cannot be undone.",
                                   {"Remove", "Keep", "Cancel"}};

TEST_P(AlertsContractTest, AnswersTheChosenButtonInTheOrderGiven) {
  for (std::size_t index = 0; index < kRemoveAlert.buttonTitles.size(); ++index) {
    EXPECT_EQ(GetParam().answering(index)->runModal(kRemoveAlert),
              platform::kAlertFirstButtonReturn + static_cast<int>(index))
        << kRemoveAlert.buttonTitles[index];
  }
}

TEST_P(AlertsContractTest, AnAlertWithoutButtonsHasOneOk) {
  const platform::Alert notice{platform::AlertStyle::Informational, "Done!", "", {}};
  EXPECT_EQ(GetParam().answering(0)->runModal(notice), platform::kAlertFirstButtonReturn);
}

}  // namespace
}  // namespace quiltest
