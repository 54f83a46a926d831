// Alerts (NSAlert): a message, an explanation and a row of buttons; the
// answer is the button chosen.
//
// Only the tool has alerts. Its main makes the one presenter of the program
// (the window's, or the terminal's for the command line) and hands it to the
// units that ask; tests hand them one that answers as scripted. The helper, a
// daemon with nobody in front of it, has none, which is why the presenter is
// not one of platform::Services.
#pragma once

#include <string>
#include <vector>

namespace platform {

// NSAlertStyle; an alert is a warning unless it says otherwise.
enum class AlertStyle { Warning = 0, Informational = 1, Critical = 2 };

struct Alert {
  AlertStyle style = AlertStyle::Warning;
  std::string messageText;
  std::string informativeText;  // may be empty
  // In the order they are added; the first is the default button. With
  // none, the alert has one "OK" button.
  std::vector<std::string> buttonTitles;
};

// NSAlertFirstButtonReturn: the first button answers 1000, the second 1001, ...
inline constexpr int kAlertFirstButtonReturn = 1000;

class AlertPresenter {
 public:
  virtual ~AlertPresenter() = default;
  // Presents the alert modally until a button is chosen (runModal).
  virtual int runModal(const Alert& alert) = 0;
};

}  // namespace platform
