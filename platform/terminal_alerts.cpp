#include "platform/terminal_alerts.h"

#include <charconv>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/terminal_text.h"

namespace platform {
namespace {

std::string_view trimmed(std::string_view text) {
  // The carriage return covers lines ending in "\r\n", of which getline removes only the newline.
  constexpr std::string_view kSpace = " \t\r";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The button number `line` names, 0 when it names none.
std::size_t choiceIn(std::string_view line, std::size_t buttonCount) {
  line = trimmed(line);
  std::size_t number = 0;
  const auto [end, failure] = std::from_chars(line.data(), line.data() + line.size(), number);
  // The number must fill the whole trimmed line: "2x", "-1", a blank line and a number too large
  // for size_t all give 0.
  if (failure != std::errc() || end != line.data() + line.size()) return 0;
  return number >= 1 && number <= buttonCount ? number : 0;
}

class TerminalAlertPresenter final : public AlertPresenter {
 public:
  TerminalAlertPresenter(std::istream& input, std::ostream& output)
      : input_(input), output_(output) {}

  int runModal(const Alert& alert) override {
    std::vector<std::string> buttons = alert.buttonTitles;
    if (buttons.empty()) buttons.push_back("OK");
    const std::size_t count = buttons.size();

    // An alert may name what a user named: a running copy, a path.
    output_ << TerminalLines(alert.messageText) << '\n';
    if (!alert.informativeText.empty()) output_ << TerminalLines(alert.informativeText) << '\n';
    for (std::size_t i = 0; i < count; ++i)
      output_ << "  " << i + 1 << ". " << TerminalText(buttons[i]) << '\n';
    const std::string prompt =
        count == 1 ? "Choose 1: " : "Choose 1-" + std::to_string(count) + ": ";

    for (;;) {
      // Whoever answers must see the question before we wait for them.
      output_ << prompt << std::flush;
      std::string line;
      if (!std::getline(input_, line)) {
        output_ << '\n' << std::flush;
        return kAlertFirstButtonReturn + static_cast<int>(count - 1);
      }
      if (const std::size_t chosen = choiceIn(line, count))
        return kAlertFirstButtonReturn + static_cast<int>(chosen - 1);
    }
  }

 private:
  std::istream& input_;
  std::ostream& output_;
};

}  // namespace

std::unique_ptr<AlertPresenter> makeTerminalAlertPresenter(std::istream& input,
                                                           std::ostream& output) {
  return std::make_unique<TerminalAlertPresenter>(input, output);
}

}  // namespace platform
