#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/ToolWindow.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QWindow>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/WizardPage.h"

ToolWindow::ToolWindow() : pages_(new QStackedLayout(this)) {
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    connect(shortcut, &QShortcut::activated, this, &ToolWindow::pressDefaultButton);
  }
}

void ToolWindow::setContentView(WizardPage* page) {
  if (pages_->indexOf(page) < 0) pages_->addWidget(page);
  pages_->setCurrentWidget(page);
  if (QPushButton* button = page->defaultButton(); button && button->isEnabled())
    button->setFocus();
}

WizardPage* ToolWindow::contentView() const {
  return static_cast<WizardPage*>(pages_->currentWidget());
}

void ToolWindow::setCloseButtonEnabled(bool enabled) {
  closeButtonEnabled_ = enabled;
  // Only a window that customizes its title bar can leave out the button.
  const Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowMinimizeButtonHint |
                                (enabled ? Qt::WindowCloseButtonHint : Qt::WindowType(0));
  QWindow* native = windowHandle();
  if (!native) {
    setWindowFlags(flags);
    return;
  }
  // New flags through the widget make its native window anew, which hides
  // the window and shows it again: a flash. The native window takes the
  // title bar's new hints as it stands.
  overrideWindowFlags(flags);
  native->setFlags(flags);
}

void ToolWindow::closeEvent(QCloseEvent* event) {
  if (!closeButtonEnabled_) {
    event->ignore();
    return;
  }
  event->accept();
  if (windowWillClose_) windowWillClose_();
}

void ToolWindow::pressDefaultButton() {
  WizardPage* page = contentView();
  QPushButton* button = page ? page->defaultButton() : nullptr;
  if (button && button->isEnabled()) button->click();
}
