// The wizard's controller: the application's delegate and its one window's.
// It leads a person through five pages (introduction, agreement, products,
// confirmation of the copies found, progress) and runs the removal of the
// confirmed copies in the session the command line runs too: the running
// check, its worker starting the helper, and the helper's progress.
//
// The outlets are connected by the interface description
// (CleanerInterface.cpp), which builds the window and its pages.
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerController.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ProductCopy.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/RemovalOutcome.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/RemovalSession.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ToolText.h"
#include "platform/alerts.h"
#include "platform/services.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTextBrowser;
class RowArrayController;
class SegmentedControl;
class ToolWindow;
class WizardPage;

// The number of rows of both tables when the removal starts.
extern double gTotalAppCount;

inline constexpr std::string_view kAgreementInBundle = "Contents/Resources/EULA.rtf";

// The tags of the segments under each table.
inline constexpr int kReloadSegmentTag = 0;
inline constexpr int kRemoveSegmentTag = 1;

class CleanerViewController final : public QObject {
  Q_OBJECT

 public:
  // `toolBundle` is the bundle the program runs from (none when it runs
  // from elsewhere); the alerts go to `alerts`, in the words of `texts`
  // (the window's own follow Qt's installed translator); `terminate` asks
  // the application to end normally. All must outlive the controller.
  CleanerViewController(const platform::Services& services, platform::AlertPresenter& alerts,
                        const Translator& texts, platform::WaitClock& waitClock,
                        std::optional<std::string> toolBundle, std::function<void()> terminate);
  ~CleanerViewController() override;

  // Application delegate.
  void applicationDidFinishLaunching();
  // Window delegate.
  void windowWillClose();

  // Actions; each takes the control that sent it.
  void introViewNextButtonPressed(QObject* sender);
  void introViewCancelButtonPressed(QObject* sender);
  void eulaViewAgreeButtonPressed(QObject* sender);
  void eulaViewDisagreeButtonPressed(QObject* sender);
  void eulaViewBackButtonPressed(QObject* sender);
  void optionsViewNextButtonPressed(QObject* sender);
  void optionsViewBackButtonPressed(QObject* sender);
  // The segments under one product's table.
  void confirmationViewSegmentPressed(SegmentedControl* sender);
  void confirmationViewCleanButtonPressed(QObject* sender);
  void confirmationViewBackButtonPressed(QObject* sender);
  void progressViewShowLogButtonPressed(QObject* sender);
  void progressViewDoneButtonPressed(QObject* sender);

  // Outlets, in the order of the interface description.
  ToolWindow* toolWindow = nullptr;
  WizardPage* introView = nullptr;
  WizardPage* eulaView = nullptr;
  WizardPage* optionsView = nullptr;
  WizardPage* confirmationView = nullptr;
  WizardPage* progressView = nullptr;
  QPushButton* introViewNextButton = nullptr;
  QPushButton* introViewCancelButton = nullptr;
  QPushButton* eulaViewAgreeButton = nullptr;
  QPushButton* eulaViewDisagreeButton = nullptr;
  QPushButton* eulaViewBackButton = nullptr;
  QTextBrowser* eulaTextArea = nullptr;
  // One for each product of the registry, in its order: its check box on
  // the products page, and on the confirmation page the table of its
  // copies, their rows and the segments under them.
  struct ProductTable {
    const products::Product* product;
    QCheckBox* check;
    QTableView* table;
    RowArrayController* rows;
    SegmentedControl* segments;
  };
  std::vector<ProductTable> productTables;
  // The editor's and the viewer's, by the names the description gives them.
  QCheckBox* checkQuillar = nullptr;
  QCheckBox* checkPerusa = nullptr;
  QPushButton* optionsViewNextButton = nullptr;
  QPushButton* optionsViewBackButton = nullptr;
  QTableView* confirmationViewQuilAppListTable = nullptr;
  QTableView* confirmationViewPrsAppListTable = nullptr;
  RowArrayController* quilAppContentArray = nullptr;
  RowArrayController* prsAppContentArray = nullptr;
  SegmentedControl* confirmationViewRemoveQuilAppButton = nullptr;
  SegmentedControl* confirmationViewRemovePrsAppButton = nullptr;
  QPushButton* confirmationViewCleanButton = nullptr;
  QPushButton* confirmationViewBackButton = nullptr;
  QProgressBar* progressBar = nullptr;
  QLabel* processingLabel = nullptr;
  QLabel* removingLabel = nullptr;
  // Under them: the step of the run's end under way, and at the end, what
  // did not go.
  QLabel* stepLabel = nullptr;
  QLabel* outcomeLabel = nullptr;
  QPushButton* showLogButton = nullptr;
  QPushButton* doneButton = nullptr;
  std::unique_ptr<CleanerController> worker;

 private:
  class ProgressWidgets;

  void showPage(WizardPage* page);
  void terminate();
  void readAgreement();
  // Tag 0 fills the rows afresh, tag 1 takes out the selected one.
  void segmentAction(SegmentedControl& sender, const ProductTable& table);
  void fillRows(RowArrayController& rows, const std::vector<std::string>& paths);
  // Adds the copies listed in `rows` to those removed, and those found for
  // them that the person took out of the list to those kept.
  void collectCopies(const RowArrayController& rows, const Product& product,
                     ChosenCopies& chosen) const;
  void showAlert(platform::AlertStyle style, ToolText message);
  // The progress page, once the session has run: what did not go, and the
  // buttons that end the run.
  void showOutcome(const RemovalOutcome& outcome);

  const platform::Services& services_;
  platform::AlertPresenter& alerts_;
  const Translator& texts_;
  platform::WaitClock& waitClock_;
  const std::optional<std::string> toolBundle_;
  const std::function<void()> terminate_;
  std::unique_ptr<ProgressWidgets> progressWidgets_;
  // What the last search found for each table.
  std::map<const RowArrayController*, std::vector<std::string>> found_;
  // The one removal a run of the program serves; it hears the helper's
  // notifications for as long as the window lasts.
  std::unique_ptr<RemovalSession> session_;
};
