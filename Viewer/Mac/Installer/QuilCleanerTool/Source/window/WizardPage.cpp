#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/WizardPage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

namespace {

constexpr std::array<const char*, 5> kStepNames = {
    QT_TRANSLATE_NOOP("WizardPage", "Introduction"), QT_TRANSLATE_NOOP("WizardPage", "Licence"),
    QT_TRANSLATE_NOOP("WizardPage", "Products"), QT_TRANSLATE_NOOP("WizardPage", "Confirmation"),
    QT_TRANSLATE_NOOP("WizardPage", "Removal")};
constexpr int kStepsWidth = 168;

// The steps down the side: those done plain, this one in bold, those to
// come dimmed.
QFrame* makeSteps(WizardPage::Step current) {
  auto* steps = new QFrame;
  steps->setObjectName("steps");
  steps->setFixedWidth(kStepsWidth);
  steps->setFrameShape(QFrame::StyledPanel);
  steps->setAutoFillBackground(true);
  steps->setBackgroundRole(QPalette::AlternateBase);
  auto* layout = new QVBoxLayout(steps);
  layout->setContentsMargins(18, 22, 12, 18);
  layout->setSpacing(12);
  for (std::size_t i = 0; i < kStepNames.size(); ++i) {
    auto* name = new QLabel(WizardPage::tr(kStepNames[i]));
    const auto here = static_cast<std::size_t>(current);
    if (i == here) {
      QFont font = name->font();
      font.setBold(true);
      name->setFont(font);
    } else if (i > here) {
      name->setEnabled(false);
    }
    layout->addWidget(name);
  }
  layout->addStretch();
  return steps;
}

}  // namespace

WizardPage::WizardPage(Step step, const QString& title, const QString& explanation)
    : body_(new QWidget),
      content_(new QVBoxLayout(body_)),
      leftButtons_(new QWidget),
      rightButtons_(new QWidget),
      busyLabel_(new QLabel) {
  auto* heading = new QLabel(title);
  heading->setObjectName("title");
  QFont titleFont = heading->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.45);
  titleFont.setBold(true);
  heading->setFont(titleFont);

  auto* explained = new QLabel(explanation);
  explained->setObjectName("explanation");
  explained->setWordWrap(true);

  auto* rule = new QFrame;
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);

  content_->setContentsMargins(0, 0, 0, 0);
  for (QWidget* side : {leftButtons_, rightButtons_}) {
    auto* row = new QHBoxLayout(side);
    row->setContentsMargins(0, 0, 0, 0);
  }
  busyLabel_->setTextFormat(Qt::PlainText);
  busyLabel_->hide();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(leftButtons_);
  buttons->addStretch();
  buttons->addWidget(busyLabel_);
  buttons->addSpacing(10);
  buttons->addWidget(rightButtons_);

  auto* column = new QVBoxLayout;
  column->setContentsMargins(22, 18, 22, 14);
  column->setSpacing(10);
  column->addWidget(heading);
  column->addWidget(explained);
  column->addSpacing(6);
  column->addWidget(body_, 1);
  column->addSpacing(4);
  column->addWidget(rule);
  column->addLayout(buttons);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(makeSteps(step));
  layout->addLayout(column, 1);
}

QPushButton* WizardPage::addButton(const QString& title, ButtonPlace place) {
  auto* button = new QPushButton(title);
  button->setMinimumWidth(96);
  (place == ButtonPlace::Left ? leftButtons_ : rightButtons_)->layout()->addWidget(button);
  return button;
}

void WizardPage::setBusy(const QString& word) {
  const bool busy = !word.isEmpty();
  // The containers, not the widgets, so that each keeps its own state.
  for (QWidget* part : {body_, leftButtons_, rightButtons_}) part->setEnabled(!busy);
  busyLabel_->setText(word);
  busyLabel_->setVisible(busy);
}

void WizardPage::setDefaultButton(QPushButton* button) {
  if (defaultButton_) defaultButton_->setDefault(false);
  defaultButton_ = button;
  if (button) button->setDefault(true);
}
