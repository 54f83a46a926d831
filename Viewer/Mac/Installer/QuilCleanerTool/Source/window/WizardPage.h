// One page of the wizard as the window shows it: the steps down the side
// with this page's marked, a title, a short explanation, the page's own
// widgets, and a row of buttons under a rule: those that go back or leave
// on the left, those that act on the right, the default one last.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

class WizardPage final : public QWidget {
  Q_OBJECT

 public:
  enum class Step { Introduction, Licence, Products, Confirmation, Removal };
  enum class ButtonPlace { Left, Right };

  WizardPage(Step step, const QString& title, const QString& explanation);

  // Where the page's own widgets go, under the explanation.
  QVBoxLayout* content() const { return content_; }

  QPushButton* addButton(const QString& title, ButtonPlace place);
  // Drawn as the default button; Return and Enter press it.
  void setDefaultButton(QPushButton* button);
  QPushButton* defaultButton() const { return defaultButton_; }

  // While the page waits for something: its widgets and buttons take no
  // click, and `word` beside the buttons says what it waits for. An empty
  // word gives the page back.
  void setBusy(const QString& word);
  QLabel* busyLabel() const { return busyLabel_; }

 private:
  QWidget* body_;
  QVBoxLayout* content_;
  QWidget* leftButtons_;
  QWidget* rightButtons_;
  QLabel* busyLabel_;
  QPushButton* defaultButton_ = nullptr;
};
