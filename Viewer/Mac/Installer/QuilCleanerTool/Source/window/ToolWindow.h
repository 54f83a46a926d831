// The wizard's one window (NSWindow): its content view is replaced to show a
// page, its close button can be taken away, and it tells its delegate that
// it closes. Return and Enter press the shown page's default button.
#pragma once

#include <QWidget>
#include <functional>

class QStackedLayout;
class WizardPage;

class ToolWindow final : public QWidget {
  Q_OBJECT

 public:
  ToolWindow();

  // The window keeps every page it was given; one is shown at a time.
  void setContentView(WizardPage* page);
  WizardPage* contentView() const;

  // standardWindowButton(NSWindowCloseButton).enabled: without it the
  // window cannot be closed at all.
  void setCloseButtonEnabled(bool enabled);
  bool isCloseButtonEnabled() const { return closeButtonEnabled_; }

  // windowWillClose:
  void setDelegate(std::function<void()> windowWillClose) {
    windowWillClose_ = std::move(windowWillClose);
  }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void pressDefaultButton();

  QStackedLayout* pages_;
  bool closeButtonEnabled_ = true;
  std::function<void()> windowWillClose_;
};
