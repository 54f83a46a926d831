/*
 * Checks that a result or status hands its error on through early returns, even into a result of
 * another type, and that asking for the side it does not hold ends the program.
 */
#include "platform/result.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::Error;
using platform::ErrorCode;
using platform::Result;
using platform::Status;

Result<int> failed() { return Error(ErrorCode::NotFound, "open", "/Missing", "It is not there."); }

// The error crosses from `Result<int>` to `Result<std::string>` unchanged, while 21 comes out as
// "42".
Result<std::string> doubled(Result<int> given) {
  QUIL_ASSIGN_OR_RETURN(number, std::move(given));
  return std::to_string(number * 2);
}

Status checked(Status given) {
  QUIL_RETURN_IF_ERROR(given);
  return Status::success();
}

// In every build type, not only where assertions are compiled in.
TEST(ResultDeathTest, UsingTheValueOfAFailedResultEndsTheProgramNamingTheError) {
  // Each statement runs in a child process, so its end does not stop the tests. The pattern wants
  // operation, path and message in that order.
  EXPECT_DEATH((void)failed().value(),
               "value of a failed result was used \\(open .*/Missing.*It is not there");
  EXPECT_DEATH((void)*failed(), "value of a failed result");
  EXPECT_DEATH((void)Result<int>(1).error(), "error of a successful result");
  EXPECT_DEATH((void)Status::success().error(), "error of a successful result");
}

TEST(ResultTest, EarlyReturnsPassTheErrorOnAndTheValueThrough) {
  EXPECT_EQ(doubled(21).value(), "42");
  const auto passed = doubled(failed());
  ASSERT_FALSE(passed.ok());
  EXPECT_EQ(passed.error().path(), "/Missing");
  EXPECT_TRUE(checked(Status::success()).ok());
  EXPECT_EQ(checked(failed().error()).error().code(), ErrorCode::NotFound);
}

}  // namespace
