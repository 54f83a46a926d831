#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/QtAlertPresenter.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerMessages.h"

namespace {

QMessageBox::Icon iconOf(platform::AlertStyle style) {
  switch (style) {
    case platform::AlertStyle::Informational:
      return QMessageBox::Information;
    case platform::AlertStyle::Critical:
      return QMessageBox::Critical;
    case platform::AlertStyle::Warning:
      break;
  }
  return QMessageBox::Warning;
}

class MessageBoxAlertPresenter final : public platform::AlertPresenter {
 public:
  explicit MessageBoxAlertPresenter(const Translator& texts) : texts_(texts) {}

  int runModal(const platform::Alert& alert) override {
    QMessageBox box(QApplication::activeWindow());
    // Desktops other than the Mac's give every window a title.
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(iconOf(alert.style));
    // Alerts name copies and programs: their names are shown as written,
    // never read as markup. The box keeps its explanation in a label of
    // its own, which does not follow the message's format.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(alert.messageText));
    if (!alert.informativeText.empty()) {
      const QString explanation = QString::fromStdString(alert.informativeText);
      box.setInformativeText(explanation);
      for (QLabel* label : box.findChildren<QLabel*>())
        if (label->text() == explanation) label->setTextFormat(Qt::PlainText);
    }

    std::vector<std::string> titles = alert.buttonTitles;
    if (titles.empty()) titles.push_back(texts_.translate(kOKButton));
    const std::string cancel = texts_.translate(kCancelButton);
    std::vector<QPushButton*> buttons;
    for (std::size_t i = 0; i < titles.size(); ++i) {
      // The roles place the buttons where this desktop puts such buttons;
      // the answer is the button's place in the alert's list.
      const bool cancels = titles[i] == cancel;
      const auto role = i == 0    ? QMessageBox::AcceptRole
                        : cancels ? QMessageBox::RejectRole
                                  : QMessageBox::ActionRole;
      buttons.push_back(box.addButton(QString::fromStdString(titles[i]), role));
      // As on a Mac, Escape chooses a button titled Cancel.
      if (cancels) box.setEscapeButton(buttons.back());
    }
    box.setDefaultButton(buttons.front());
    if (buttons.size() == 1) box.setEscapeButton(buttons.front());
    box.exec();

    for (std::size_t i = 0; i < buttons.size(); ++i)
      if (box.clickedButton() == buttons[i])
        return platform::kAlertFirstButtonReturn + static_cast<int>(i);
    // Closed another way: the last button, by convention the one that
    // cancels, as the terminal's alerts answer at the end of their input.
    return platform::kAlertFirstButtonReturn + static_cast<int>(buttons.size()) - 1;
  }

 private:
  const Translator& texts_;
};

}  // namespace

std::unique_ptr<platform::AlertPresenter> makeMessageBoxAlertPresenter(const Translator& texts) {
  return std::make_unique<MessageBoxAlertPresenter>(texts);
}
