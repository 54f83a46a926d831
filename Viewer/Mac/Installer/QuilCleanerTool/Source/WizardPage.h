// One page of the wizard as the window shows it: the steps down the side
// with this page's marked, a title, a short explanation, the page's own
// widgets, and a row of buttons under a rule: those that go back or leave
// on the left, those that act on the right, the default one last.
#pragma once

#include <QWidget>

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

 private:
  QVBoxLayout* content_;
  QHBoxLayout* leftButtons_;
  QHBoxLayout* rightButtons_;
  QPushButton* defaultButton_ = nullptr;
};
