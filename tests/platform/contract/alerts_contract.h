// The alert contract suite (alerts_contract_test.cpp): a presenter's test
// program instantiates it with a way to make a presenter whose person
// chooses a given button, e.g.
//
//   INSTANTIATE_TEST_SUITE_P(Terminal, AlertsContractTest,
//                            ::testing::Values(AlertPresenterUnderTest{"Terminal", &answering}));
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/alerts.h"

namespace quiltest {

struct AlertPresenterUnderTest {
  std::string name;
  // A presenter at which the person chooses the button at `index` (0 for
  // the first) of whatever alert it presents.
  std::function<std::unique_ptr<platform::AlertPresenter>(std::size_t index)> answering;
  friend void PrintTo(const AlertPresenterUnderTest& presenter, std::ostream* out) {
    *out << presenter.name;
  }
};

class AlertsContractTest : public ::testing::TestWithParam<AlertPresenterUnderTest> {};

}  // namespace quiltest
