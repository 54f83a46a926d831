#include "platform/terminal_alerts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <ext/stdio_filebuf.h>
#include <future>
#include <sstream>
#include <string>

#include "tests/platform/contract/alerts_contract.h"

namespace platform {
namespace {

using quiltest::AlertsContractTest;

const Alert kRemoveAlert{AlertStyle::Critical,
                         "Remove the listed applications?",
                         "This cannot be undone.",
                         {"Remove", "Keep", "Cancel"}};

struct Presented {
  int answer;
  std::string shown;
};

Presented present(const Alert& alert, const std::string& typed) {
  std::istringstream input(typed);
  std::ostringstream output;
  const int answer = makeTerminalAlertPresenter(input, output)->runModal(alert);
  return {answer, output.str()};
}

// The person types the button's number, and the streams live as long as
// the presenter.
class AnsweringTerminal final : public AlertPresenter {
 public:
  explicit AnsweringTerminal(std::size_t index)
      : input_(std::to_string(index + 1) + "\n"),
        presenter_(makeTerminalAlertPresenter(input_, output_)) {}
  int runModal(const Alert& alert) override { return presenter_->runModal(alert); }

 private:
  std::istringstream input_;
  std::ostringstream output_;
  std::unique_ptr<AlertPresenter> presenter_;
};

INSTANTIATE_TEST_SUITE_P(Terminal, AlertsContractTest,
                         ::testing::Values(quiltest::AlertPresenterUnderTest{
                             "Terminal",
                             [](std::size_t index) -> std::unique_ptr<AlertPresenter> {
                               return std::make_unique<AnsweringTerminal>(index);
                             }}),
                         [](const auto& info) { return info.param.name; });

TEST(TerminalAlertsTest, AnswersTheButtonWhoseNumberIsTyped) {
  struct Case {
    const char* typed;
    int answer;
  };
  // Blanks and a carriage return around the number are ignored, and the last line may lack its
  // newline. Lines that are no valid number are passed over: "4\n0\n-1\n2\n" is refused three
  // times, then gives 1001. Input that ends without a valid answer gives 1002, here the third
  // button.
  const Case cases[] = {
      {"1\n", 1000},
      {"2\n", 1001},
      {"3\n", 1002},
      {"  2 \r\n", 1001},
      {"1", 1000},
      {"4\n0\n-1\n2\n", 1001},
      {"Remove\n\n1x\n1\n", 1000},
      {"", 1002},
      {"9\nyes", 1002},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(present(kRemoveAlert, c.typed).answer, c.answer) << "typed: " << c.typed;
  }
}

TEST(TerminalAlertsTest, ShowsTheTextsAndNumberedButtonsAndAsksAgainAfterANonAnswer) {
  // The 7 is out of range, so the prompt is printed twice. Nothing separates the two because typed
  // text, its newline included, is not part of the output stream.
  EXPECT_EQ(present(kRemoveAlert, "7\n3\n").shown,
            "Remove the listed applications?\n"
            "This cannot be undone.\n"
            "  1. Remove\n"
            "  2. Keep\n"
            "  3. Cancel\n"
            "Choose 1-3: Choose 1-3: ");
}

TEST(TerminalAlertsTest, AnAlertWithoutButtonsHasOneOk) {
  // An empty second text must leave no blank line, and a single button is offered as "1", not as a
  // range.
  const Alert notice{AlertStyle::Informational, "Done!", "", {}};
  const Presented answered = present(notice, "1\n");
  EXPECT_EQ(answered.answer, kAlertFirstButtonReturn);
  EXPECT_EQ(answered.shown, "Done!\n  1. OK\nChoose 1: ");
  EXPECT_EQ(present(notice, "").answer, kAlertFirstButtonReturn);
}

// Over pipes the output is buffered: the question must reach whoever answers
// before the presenter waits for the answer, or both sides wait forever.
TEST(TerminalAlertsTest, TheQuestionReachesThePipeBeforeTheAnswerIsAwaited) {
  int toPresenter[2], fromPresenter[2];
  ASSERT_EQ(::pipe2(toPresenter, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(fromPresenter, O_CLOEXEC), 0);
  // The two buffers own these descriptors and close them when destroyed; the other two pipe ends
  // are left to the closers below.
  __gnu_cxx::stdio_filebuf<char> inputBuffer(toPresenter[0], std::ios::in);
  __gnu_cxx::stdio_filebuf<char> outputBuffer(fromPresenter[1], std::ios::out);
  std::istream input(&inputBuffer);
  std::ostream output(&outputBuffer);
  // The future's destructor waits for the task. It is declared after the streams, so they outlive
  // the presenter's use of them.
  auto answer = std::async(std::launch::async, [&] {
    return makeTerminalAlertPresenter(input, output)->runModal(kRemoveAlert);
  });
  // Closed before the answer is awaited on every way out, so that a failed
  // check ends the presenter instead of hanging the test.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closeAnswers{toPresenter[1]}, closeQuestions{fromPresenter[0]};

  std::string seen;
  while (!seen.ends_with("Choose 1-3: ")) {
    // The prompt may arrive in several reads, so chunks are gathered until it is complete. The
    // ten-second limit turns an unflushed question into a failure.
    pollfd readable{fromPresenter[0], POLLIN, 0};
    ASSERT_EQ(::poll(&readable, 1, 10'000), 1) << "the question never came; seen: " << seen;
    char chunk[256];
    const ssize_t got = ::read(fromPresenter[0], chunk, sizeof chunk);
    ASSERT_GT(got, 0);
    seen.append(chunk, static_cast<std::size_t>(got));
  }
  ASSERT_EQ(::write(toPresenter[1], "2\n", 2), 2);
  EXPECT_EQ(answer.get(), 1001);
}

}  // namespace
}  // namespace platform
