#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/CleanerViewController.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTextBrowser>
#include <algorithm>
#include <cmath>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerLog.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerMessages.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/rtf/RtfReader.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/CleanerInterface.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/RemovalOutcomeAlert.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/RichTextRenderer.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/RowArrayController.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/SegmentedControl.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/ToolWindow.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/WizardPage.h"
#include "platform/path.h"
#include "platform/system_log.h"
#include "protocol/CleanerRequest.h"

double gTotalAppCount = 0;

namespace {

constexpr std::string_view kOpenTool = "/usr/bin/open";
// An agreement is a few pages; more is not an agreement text.
constexpr std::uint64_t kMaximumAgreementSize = 4 * 1024 * 1024;

}  // namespace

// The progress page's two lines and its bar, as HelperProgress drives them.
class CleanerViewController::ProgressWidgets final : public ProgressPage {
 public:
  explicit ProgressWidgets(CleanerViewController& controller) : controller_(controller) {}
  void setProcessingLabel(const std::string& text) override {
    controller_.processingLabel->setText(QString::fromStdString(text));
  }
  void setRemovingLabel(const std::string& text) override {
    controller_.removingLabel->setText(QString::fromStdString(text));
  }
  void setProgressBar(double level) override {
    controller_.progressBar->setValue(static_cast<int>(std::lround(level)));
  }
  void setStepLabel(const std::string& text) override {
    controller_.stepLabel->setText(QString::fromStdString(text));
  }

 private:
  CleanerViewController& controller_;
};

CleanerViewController::CleanerViewController(const platform::Services& services,
                                             platform::AlertPresenter& alerts,
                                             const Translator& texts,
                                             platform::WaitClock& waitClock,
                                             std::optional<std::string> toolBundle,
                                             std::function<void()> terminate)
    : services_(services),
      alerts_(alerts),
      texts_(texts),
      waitClock_(waitClock),
      toolBundle_(std::move(toolBundle)),
      terminate_(std::move(terminate)),
      progressWidgets_(std::make_unique<ProgressWidgets>(*this)) {
  LoadCleanerInterface(*this);
}

// The window goes first: its tables show the array controllers' rows.
CleanerViewController::~CleanerViewController() { delete toolWindow; }

void CleanerViewController::applicationDidFinishLaunching() {
  showPage(introView);
  worker = std::make_unique<CleanerController>(services_, toolBundle_.value_or(""), waitClock_);
  toolWindow->setDelegate([this] { windowWillClose(); });
}

void CleanerViewController::windowWillClose() { terminate(); }

void CleanerViewController::showPage(WizardPage* page) { toolWindow->setContentView(page); }

void CleanerViewController::terminate() { terminate_(); }

void CleanerViewController::introViewNextButtonPressed(QObject*) {
  readAgreement();
  showPage(eulaView);
}

void CleanerViewController::introViewCancelButtonPressed(QObject*) { terminate(); }

void CleanerViewController::eulaViewAgreeButtonPressed(QObject*) { showPage(optionsView); }

void CleanerViewController::eulaViewDisagreeButtonPressed(QObject*) { terminate(); }

void CleanerViewController::eulaViewBackButtonPressed(QObject*) { showPage(introView); }

void CleanerViewController::optionsViewBackButtonPressed(QObject*) { showPage(eulaView); }

void CleanerViewController::confirmationViewBackButtonPressed(QObject*) { showPage(optionsView); }

// A missing or unreadable agreement leaves the text as it was.
void CleanerViewController::readAgreement() {
  if (!toolBundle_) return;
  const std::string path = platform::path::appendingComponent(*toolBundle_, kAgreementInBundle);
  const auto bytes = services_.files.readRegularFileText(path, kMaximumAgreementSize);
  if (!bytes) return;
  const auto agreement = ReadRtf(*bytes);
  if (!agreement) return;
  RenderRichText(*agreement, *eulaTextArea->document());
  // Read from the top.
  eulaTextArea->moveCursor(QTextCursor::Start);
}

void CleanerViewController::showAlert(platform::AlertStyle style, ToolText message) {
  alerts_.runModal({.style = style,
                    .messageText = texts_.translate(message),
                    .buttonTitles = {texts_.translate(kOKButton)}});
}

void CleanerViewController::fillRows(RowArrayController& rows,
                                     const std::vector<std::string>& paths) {
  rows.removeAllObjects();
  for (const std::string& path : paths) rows.addObject(MakeConfirmationRow(path));
  found_[&rows] = paths;
}

void CleanerViewController::collectCopies(const RowArrayController& rows, const Product& product,
                                          ChosenCopies& chosen) const {
  const std::vector<std::string> paths = PathsOf(rows.arrangedObjects());
  for (const std::string& path : paths) chosen.removed.push_back({&product, path});
  const auto found = found_.find(&rows);
  if (found == found_.end()) return;
  for (const std::string& path : found->second)
    if (std::find(paths.begin(), paths.end(), path) == paths.end())
      chosen.kept.push_back({&product, path});
}

void CleanerViewController::optionsViewNextButtonPressed(QObject*) {
  // Every lookup comes before any test.
  std::vector<std::vector<std::string>> found;
  bool anyChosen = false, anyFound = false;
  for (const ProductTable& table : productTables) {
    const bool chosen = table.check->isChecked();
    found.push_back(chosen ? worker->getInstalledProductListForBundleID(
                                 table.product->bundleIdentifier)
                           : std::vector<std::string>());
    anyChosen |= chosen;
    anyFound |= !found.back().empty();
  }
  if (!anyChosen) {
    showAlert(platform::AlertStyle::Informational, kChooseProductMessage);
    return;
  }
  if (!anyFound) {
    showAlert(platform::AlertStyle::Informational, kProductNotFoundMessage);
    return;
  }
  showPage(confirmationView);
  for (std::size_t i = 0; i < productTables.size(); ++i) fillRows(*productTables[i].rows, found[i]);
}

void CleanerViewController::confirmationViewSegmentPressed(SegmentedControl* sender) {
  for (const ProductTable& table : productTables)
    if (table.segments == sender) segmentAction(*sender, table);
}

void CleanerViewController::segmentAction(SegmentedControl& sender, const ProductTable& table) {
  switch (sender.tagForSegment(sender.selectedSegment())) {
    case kRemoveSegmentTag:
      // Nothing is selected: nothing to take out.
      if (const auto selected = table.rows->selectionIndex())
        table.rows->removeObjectAtArrangedObjectIndex(*selected);
      break;
    case kReloadSegmentTag:
      fillRows(*table.rows,
               worker->getInstalledProductListForBundleID(table.product->bundleIdentifier));
      break;
    default:
      break;
  }
}

void CleanerViewController::confirmationViewCleanButtonPressed(QObject*) {
  std::size_t listed = 0;
  for (const ProductTable& table : productTables) listed += table.rows->arrangedObjects().size();
  gTotalAppCount = static_cast<double>(listed);
  if (gTotalAppCount == 0) {
    showAlert(platform::AlertStyle::Informational, kListEmptyMessage);
    return;
  }
  const int answer = alerts_.runModal(
      {.style = platform::AlertStyle::Warning,
       .messageText = texts_.translate(kConfirmRemovalMessage),
       .buttonTitles = {texts_.translate(kOKButton), texts_.translate(kCancelButton)}});
  if (answer != platform::kAlertFirstButtonReturn) return;
  ChosenCopies chosen;
  for (const ProductTable& table : productTables) collectCopies(*table.rows, *table.product, chosen);
  auto session = std::make_unique<RemovalSession>(services_, alerts_, texts_, *worker,
                                                  *progressWidgets_, std::move(chosen));
  // The running check turns the event loop for a second or more between
  // its passes; meanwhile the page takes no second click, and says why.
  confirmationView->setBusy(QString::fromStdString(texts_.translate(kCheckingRunningMessage)));
  const bool gaveUp = !session->heldWhileRunning().empty();
  confirmationView->setBusy({});
  if (gaveUp) return;

  showPage(progressView);
  toolWindow->setCloseButtonEnabled(false);
  session_ = std::move(session);
  if (const auto heard = session_->listen(); !heard) {
    services_.systemLog.writeFormat("Cannot observe the helper's notifications: %@",
                                    heard.error().localizedDescription());
  }
  showOutcome(session_->run(RemovalSession::ProcessedLines::AfterEveryRun));
}

void CleanerViewController::showOutcome(const RemovalOutcome& outcome) {
  const platform::Alert alert = RemovalOutcomeAlert(outcome, texts_);
  // What did not go stays on the page once the alert is closed.
  if (!alert.informativeText.empty()) {
    outcomeLabel->setText(QString::fromStdString(alert.messageText + "\n" + alert.informativeText));
    outcomeLabel->show();
  }
  const auto chosen =
      static_cast<std::size_t>(alerts_.runModal(alert) - platform::kAlertFirstButtonReturn);
  if (chosen < alert.buttonTitles.size() &&
      alert.buttonTitles[chosen] == texts_.translate(kShowLogButton))
    progressViewShowLogButtonPressed(nullptr);
  if (services_.files.existsNoFollow(kHelperSharedLogPath)) showLogButton->setEnabled(true);
  doneButton->setEnabled(true);
  doneButton->setFocus();
}

void CleanerViewController::progressViewShowLogButtonPressed(QObject*) {
  // Not waited for: the log opens beside the window.
  const auto opened =
      services_.processes.launch(kOpenTool, {"-a", "TextEdit", std::string(kHelperSharedLogPath)});
  if (!opened) {
    services_.systemLog.writeFormat("Could not run %@ for the log: %@", kOpenTool,
                                    opened.error().localizedDescription());
  }
}

void CleanerViewController::progressViewDoneButtonPressed(QObject*) {
  // The log stays where it is when it cannot be moved.
  (void)MoveSharedLogToUserLogs(services_);
  terminate();
}
