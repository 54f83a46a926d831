// The wizard's window driven as a person drives it, on Qt's offscreen
// platform, with the real controller and worker on a test machine: the
// tool's bundle as the build lays it out with a helper that starts and ends
// without a word, so that the test plays the helper's port and posts its
// notifications; the alerts are answered by the test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <memory>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/CleanerViewController.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/RowArrayController.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/SegmentedControl.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/ToolWindow.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/WizardPage.h"
#include "cleaner-helper/protocol/CleanerRequest.h"
#include "platform/hosted/conventions/launch_services_database.h"
#include "simulator/testing/test_machine.h"
#include "tests/tool/tool_machine.h"
#include "tests/upd/running_application.h"

namespace quiltest {
namespace {

using namespace std::chrono_literals;
using platform::AlertStyle;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The buttons answer with consecutive numbers from the first one on, in the order of the alert's
// titles, so with "OK", "Cancel" the second is one more.
constexpr int kOK = platform::kAlertFirstButtonReturn;
constexpr int kCancel = platform::kAlertFirstButtonReturn + 1;
constexpr const char* kSharedLog = "/private/tmp/QuilCleanerTool.log";
// Whether this file exists tells if a run got as far as installing the helper. The tests that stop
// before that, or are refused, check that it is absent.
constexpr const char* kHelperTool =
    "/Library/PrivilegedHelperTools/com.korvath.Perusa.CleanerHelper";
constexpr const char* kChooseProduct = "Please choose the product you want to remove.";
constexpr const char* kNotFound = "The selected product is not found installed on this machine.";
constexpr const char* kListEmpty =
    "The application list is empty. Please select at least one application to continue.";
constexpr const char* kConfirmation = "Are you sure you want to remove the listed applications?";
constexpr const char* kEditorRunning =
    "Korvath Quillar is running. Please close the application for all users and retry.";

// Answers as `answer` says (the first button unless told), and keeps what
// was shown.
class AnsweringAlerts final : public platform::AlertPresenter {
 public:
  // The alert is kept before it is answered, so `shown` holds the alerts in the order they came
  // up. Nothing blocks: the answer goes straight back to the controller.
  int runModal(const platform::Alert& alert) override {
    shown.push_back(alert);
    return answer ? answer(alert) : kOK;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    for (const auto& alert : shown) texts.push_back(alert.messageText);
    return texts;
  }
  // Left empty, every alert gets OK. A test that needs another answer sets this before the click
  // that brings up the alert.
  std::function<int(const platform::Alert&)> answer;
  std::vector<platform::Alert> shown;
};

// What the progress page shows.
struct ProgressShown {
  std::string processing;
  std::string removing;
  int bar;
  // The matchers compare whole snapshots with this, and PrintTo makes a failed comparison show the
  // labels and the bar.
  bool operator==(const ProgressShown&) const = default;
  friend void PrintTo(const ProgressShown& shown, std::ostream* out) {
    *out << "{\"" << shown.processing << "\", \"" << shown.removing << "\", " << shown.bar << "}";
  }
};

// Reads the first column through the table's model, so rows count whether or not the view has them
// scrolled into sight.
std::vector<std::string> rowsShown(const QTableView& table) {
  std::vector<std::string> rows;
  const QAbstractItemModel& model = *table.model();
  for (int row = 0; row < model.rowCount(); ++row)
    rows.push_back(model.data(model.index(row, 0)).toString().toStdString());
  return rows;
}

// Each test starts on the introduction page of a fresh wizard, on a machine of its own. The
// helpers below press the real buttons, while the fixture stands in for the person at the alerts,
// for the helper and for the end of the process.
class WizardTest : public ::testing::Test {
 protected:
  // The wait clock is made from the machine's run loop, which works because machine_ is declared,
  // and so constructed, before waitClock_.
  WizardTest() : machine_(options()), waitClock_(makeRunLoopWaitClock(loop())) {
    layToolBundle(machine_, QUIET_HELPER);
    openWizard();
  }

  // Notifications the test posts come from this process, which must pass
  // for the helper: as root, or as the user at the console.
  static MachineOptions options() {
    MachineOptions options{.trustTestSigning = true};
    // Without root, the test's own user is added to the machine and put at the console, so that
    // its notifications are accepted.
    if (::geteuid() != 0) {
      options.users = {{"tester", ::geteuid()}};
      options.consoleUser = "tester";
    }
    return options;
  }

  platform::RunLoop& loop() const { return machine_.services().runLoop; }
  CleanerViewController& wizard() { return *wizard_; }
  WizardPage* page() { return wizard_->toolWindow->contentView(); }

  void openWizard() {
    // The old controller goes first. Assigning the new one directly would construct it while the
    // old one and its window still exist.
    wizard_.reset();
    // The last argument is what the controller calls to end the program. Here it only counts, so a
    // test can go on after Cancel or Done and check that it was called exactly once.
    wizard_ = std::make_unique<CleanerViewController>(machine_.services(), alerts_, *waitClock_,
                                                      std::string(kToolBundle),
                                                      [this] { ++terminations_; });
    wizard_->applicationDidFinishLaunching();
    wizard_->toolWindow->show();
  }

  static void click(QAbstractButton* button) {
    // A hidden or disabled button fails the test instead of being clicked without effect. The
    // assertion leaves only this function, so the caller carries on after the failure.
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // Expects the introduction page to be showing, as it is right after openWizard().
  void goToOptions() {
    click(wizard_->introViewNextButton);
    click(wizard_->eulaViewAgreeButton);
  }

  void goToConfirmation(bool quillar, bool perusa) {
    goToOptions();
    wizard_->checkQuillar->setChecked(quillar);
    wizard_->checkPerusa->setChecked(perusa);
    click(wizard_->optionsViewNextButton);
    // When the options check refuses the choice, the page stays and an alert says why, so the
    // failure prints the alerts shown. The chosen products must give at least one copy installed
    // beforehand.
    ASSERT_EQ(page(), wizard_->confirmationView) << ::testing::PrintToString(alerts_.messages());
  }

  void pressSegment(SegmentedControl* control, int tag) {
    // Segments are found by tag, not by position. The click needs the segment enabled, so a row
    // has to be selected before the remove segment is pressed.
    for (int segment = 0; segment < control->segmentCount(); ++segment)
      if (control->tagForSegment(segment) == tag) click(control->segmentButton(segment));
  }

  void selectRow(QTableView* table, int row) {
    // Replaces any earlier selection with the whole row, without a mouse click, so the row need
    // not be visible.
    table->selectionModel()->select(
        table->model()->index(row, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  ProgressShown progressShown() const {
    return {wizard_->processingLabel->text().toStdString(),
            wizard_->removingLabel->text().toStdString(), wizard_->progressBar->value()};
  }

  // Returns the path of the installed copy, which is also the text expected in its row. A second
  // editor on the same machine is installed with another track, a second viewer in another place.
  std::string installEditor(const std::string& track = "KX") {
    return machine_.installQuillar({.track = track, .version = "21.001.20145"});
  }
  std::string installViewer(std::optional<std::string> place = std::nullopt) {
    return machine_.installPerusa(
        {.track = "KX", .version = "21.001.20145", .place = std::move(place)});
  }

  // The test takes the helper's part on its port.
  void openHelperPort(std::function<void(const std::string&)> onRequest) {
    // The port has to be open before Clean is clicked, since the request is sent during that
    // click. The handler runs on the machine's loop.
    auto port = machine_.services().messagePorts.createLocal(
        cleaner::kRequestPortName,
        [onRequest](std::int32_t id, const std::optional<std::string>& data,
                    const platform::MessageSender&) {
          // Messages with another id or without data are passed over.
          if (id == cleaner::kRequestMessageId && data) onRequest(*data);
        },
        loop());
    ASSERT_TRUE(port.ok()) << port.error().localizedDescription();
    // Kept in the fixture so that the port outlives this function and stays open for the whole
    // run.
    port_ = std::move(port).value();
  }

  void post(std::string_view name, std::optional<std::string> appPath = std::nullopt) {
    platform::Notification notification{std::string(name), std::nullopt, std::nullopt, {}};
    // Only progress names a copy. Without a path the user info stays empty, as for the done
    // notification.
    if (appPath) notification.userInfo = platform::plist::Dictionary{{"appPath", *appPath}};
    const auto posted = machine_.services().notifications.post(notification);
    EXPECT_TRUE(posted.ok()) << posted.error().localizedDescription();
  }

  // Runs `then` on the loop once `condition` holds; gives up after a few
  // seconds with a failure, and then too runs `then`, so that a removal
  // under way is not left waiting for its 900 s.
  void once(std::function<bool()> condition, std::function<void()> then) {
    // Ten seconds are far below the removal's own wait, so a page that never changes fails
    // quickly.
    const auto giveUp = platform::RunLoop::Clock::now() + 10s;
    // The timer's callback needs the id that addTimer returns only after the callback has been
    // made. The shared pointer lets it read the id once it has been filled in.
    auto timer = std::make_shared<platform::RunLoop::SourceId>();
    *timer = loop().addTimer(10ms, true, [=, this] {
      const bool held = condition();
      if (!held && platform::RunLoop::Clock::now() < giveUp) return;
      if (!held) ADD_FAILURE() << "the page did not change as expected";
      // Removed before `then` runs: the timer repeats, and a `then` that runs the loop would
      // otherwise be called again.
      loop().removeSource(*timer);
      then();
    });
  }

  // The order of these members matters. They are destroyed from the last to the first, so the port
  // and the wizard go before the alerts, the wait clock and the machine that the wizard was given.
  TestMachine machine_;
  std::unique_ptr<WaitClock> waitClock_;
  AnsweringAlerts alerts_;
  std::unique_ptr<CleanerViewController> wizard_;
  int terminations_ = 0;
  std::unique_ptr<platform::LocalMessagePort> port_;
};

TEST_F(WizardTest, TheAgreementIsReadFromTheBundleOnEveryVisitAndThePagesLeadBackAndOn) {
  EXPECT_EQ(page(), wizard().introView);
  // The text is not loaded at launch; it arrives with the first visit to the agreement page.
  EXPECT_TRUE(wizard().eulaTextArea->toPlainText().isEmpty());
  // Return presses the page's default button.
  wizard().toolWindow->activateWindow();
  // The key press is meant for the active window, so the test waits until it is.
  ASSERT_TRUE(QTest::qWaitForWindowActive(wizard().toolWindow));
  QTest::keyClick(wizard().toolWindow, Qt::Key_Return);
  ASSERT_EQ(page(), wizard().eulaView);
  const QString agreement = wizard().eulaTextArea->toPlainText();
  EXPECT_TRUE(agreement.startsWith("QuilCleanerTool\nEnd-User Licence Agreement"))
      << agreement.left(80).toStdString();
  EXPECT_TRUE(agreement.contains("1. What QuilCleanerTool does"));

  click(wizard().eulaViewBackButton);
  EXPECT_EQ(page(), wizard().introView);
  const std::string inBundle = std::string(kToolBundle) + "/Contents/Resources/EULA.rtf";
  // The bundle's file is changed while the introduction shows, so the next visit has to read it
  // anew. The exact comparison below also shows that the old text is replaced, not added to.
  machine_.writeFile(inBundle, R"({\rtf1 {\b Changed} agreement\par})");
  click(wizard().introViewNextButton);
  EXPECT_EQ(wizard().eulaTextArea->toPlainText(), "Changed agreement");

  // Missing or not RTF: the text stays as it was, without a word.
  for (const char* replacement : {"not RTF", static_cast<const char*>(nullptr)}) {
    // The first round puts plain text in the file's place and the second removes it. Both expect
    // the text from the last good read.
    click(wizard().eulaViewBackButton);
    if (replacement) {
      machine_.writeFile(inBundle, replacement);
    } else {
      ASSERT_TRUE(machine_.files().removeItem(inBundle).ok());
    }
    click(wizard().introViewNextButton);
    EXPECT_EQ(wizard().eulaTextArea->toPlainText(), "Changed agreement");
  }

  click(wizard().eulaViewAgreeButton);
  EXPECT_EQ(page(), wizard().optionsView);
  click(wizard().optionsViewBackButton);
  EXPECT_EQ(page(), wizard().eulaView);
  EXPECT_THAT(alerts_.shown, IsEmpty());
  EXPECT_EQ(terminations_, 0);
}

TEST_F(WizardTest, CancelDisagreeAndClosingTheWindowBeforeTheRemovalTerminate) {
  // The way that reaches the confirmation page needs a copy to be found; the options check would
  // otherwise hold it back.
  installViewer();
  const std::function<void()> ways[] = {
      [&] { click(wizard().introViewCancelButton); },
      [&] {
        click(wizard().introViewNextButton);
        click(wizard().eulaViewDisagreeButton);
      },
      [&] { wizard().toolWindow->close(); },
      [&] {
        goToOptions();
        wizard().toolWindow->close();
      },
      [&] {
        goToConfirmation(false, true);
        wizard().toolWindow->close();
      },
  };
  for (const auto& way : ways) {
    openWizard();
    // Reset after openWizard(), which destroys the previous wizard, so that only calls made by
    // this way are counted.
    terminations_ = 0;
    way();
    EXPECT_EQ(terminations_, 1);
  }
  EXPECT_FALSE(machine_.exists(kHelperTool));
}

TEST_F(WizardTest, TheOptionsCheckNamesWhatIsMissingAndStays) {
  const struct Case {
    bool installViewer;
    bool quillar;
    bool perusa;
    const char* message;
  } cases[] = {
      {true, false, false, kChooseProduct},
      {true, true, false, kNotFound},
      {false, true, true, kNotFound},
  };
  // With only the viewer installed, choosing just the editor finds nothing; with neither
  // installed, choosing both finds nothing either. The next test has one of two chosen products
  // installed, and that is enough to go on.
  for (const Case& test : cases) {
    // Each case has its own machine, because what is installed differs. The fixture's machine and
    // wizard are not used for the clicks.
    TestMachine machine(options());
    if (test.installViewer) machine.installPerusa({.track = "KX", .version = "21.001.20145"});
    AnsweringAlerts alerts;
    CleanerViewController wizard(machine.services(), alerts, *waitClock_, std::string(kToolBundle),
                                 [] {});
    wizard.applicationDidFinishLaunching();
    wizard.toolWindow->show();
    click(wizard.introViewNextButton);
    click(wizard.eulaViewAgreeButton);
    wizard.checkQuillar->setChecked(test.quillar);
    wizard.checkPerusa->setChecked(test.perusa);
    click(wizard.optionsViewNextButton);
    EXPECT_EQ(wizard.toolWindow->contentView(), wizard.optionsView) << test.message;
    // Asserted before the alert is read, because indexing an empty list would be undefined.
    ASSERT_EQ(alerts.shown.size(), 1u) << test.message;
    EXPECT_EQ(alerts.shown[0].messageText, test.message);
    EXPECT_EQ(alerts.shown[0].style, AlertStyle::Informational);
    EXPECT_THAT(alerts.shown[0].buttonTitles, ElementsAre("OK"));
  }
}

TEST_F(WizardTest, WithOnlyTheViewerInstalledTheEditorsTableIsEmpty) {
  const std::string viewer = installViewer();
  const std::string older = installViewer("/Applications/Older");
  goToConfirmation(true, true);
  EXPECT_THAT(rowsShown(*wizard().confirmationViewQuilAppListTable), IsEmpty());
  // Both copies of the one product are listed, the one in the default place first.
  EXPECT_THAT(rowsShown(*wizard().confirmationViewPrsAppListTable), ElementsAre(viewer, older));
  EXPECT_THAT(alerts_.shown, IsEmpty());
}

TEST_F(WizardTest, BackAndNextRebuildBothTablesAndASearchAgainRebuildsOne) {
  const std::string editor = installEditor("KX");
  const std::string viewer = installViewer();
  goToConfirmation(true, true);
  QTableView* editors = wizard().confirmationViewQuilAppListTable;
  QTableView* viewers = wizard().confirmationViewPrsAppListTable;
  // The viewer's row is taken out of the list only; its copy stays on disk and can be found again.
  selectRow(viewers, 0);
  pressSegment(wizard().confirmationViewRemovePrsAppButton, kRemoveSegmentTag);
  EXPECT_THAT(rowsShown(*viewers), IsEmpty());

  const std::string laterEditor = installEditor("Trunk");
  const std::string laterViewer = installViewer("/Applications/Later");
  // The second editor and the second viewer are both on disk by now, but this segment searches for
  // editors alone.
  pressSegment(wizard().confirmationViewRemoveQuilAppButton, kReloadSegmentTag);
  EXPECT_THAT(rowsShown(*editors), ElementsAre(editor, laterEditor));
  EXPECT_THAT(rowsShown(*viewers), IsEmpty()) << "the viewer's rows stay as they were";

  click(wizard().confirmationViewBackButton);
  EXPECT_EQ(page(), wizard().optionsView);
  // Going on from the options page searches for both products again, so the viewer taken out by
  // hand is back, next to the later one.
  click(wizard().optionsViewNextButton);
  EXPECT_THAT(rowsShown(*editors), ElementsAre(editor, laterEditor));
  EXPECT_THAT(rowsShown(*viewers), ElementsAre(viewer, laterViewer));
}

TEST_F(WizardTest, RemovingEveryRowAndThenCleanSaysTheListIsEmpty) {
  installEditor("KX");
  installEditor("Trunk");
  installViewer();
  goToConfirmation(true, true);
  QTableView* editors = wizard().confirmationViewQuilAppListTable;
  SegmentedControl* editorSegments = wizard().confirmationViewRemoveQuilAppButton;
  // Without a selection there is nothing to take out.
  EXPECT_FALSE(editorSegments->segmentButton(1)->isEnabled());
  // With two rows, taking out row 1 leaves row 0 selected, so the second press needs no new
  // selection and empties the table.
  selectRow(editors, 1);
  pressSegment(editorSegments, kRemoveSegmentTag);
  ASSERT_EQ(rowsShown(*editors).size(), 1u);
  // The row that takes the place is selected: the next click takes it out.
  pressSegment(editorSegments, kRemoveSegmentTag);
  EXPECT_THAT(rowsShown(*editors), IsEmpty());
  EXPECT_FALSE(editorSegments->segmentButton(1)->isEnabled());
  selectRow(wizard().confirmationViewPrsAppListTable, 0);
  pressSegment(wizard().confirmationViewRemovePrsAppButton, kRemoveSegmentTag);

  click(wizard().confirmationViewCleanButton);
  EXPECT_THAT(alerts_.messages(), ElementsAre(kListEmpty));
  EXPECT_EQ(alerts_.shown[0].style, AlertStyle::Informational);
  EXPECT_EQ(page(), wizard().confirmationView);
  // The total is a global that counts the rows left in both tables when Clean is clicked: 0 here,
  // and 2 in the test with one editor and one viewer.
  EXPECT_DOUBLE_EQ(gTotalAppCount, 0);
  EXPECT_FALSE(machine_.exists(kHelperTool));
}

TEST_F(WizardTest, CancelInTheConfirmationAlertChangesNothing) {
  const std::string viewer = installViewer();
  goToConfirmation(false, true);
  // Every alert gets Cancel, so the confirmation must be the only one: nothing further is asked
  // once it is declined.
  alerts_.answer = [](const platform::Alert&) { return kCancel; };
  click(wizard().confirmationViewCleanButton);
  ASSERT_THAT(alerts_.messages(), ElementsAre(kConfirmation));
  EXPECT_EQ(alerts_.shown[0].style, AlertStyle::Warning);
  EXPECT_THAT(alerts_.shown[0].buttonTitles, ElementsAre("OK", "Cancel"));
  EXPECT_EQ(page(), wizard().confirmationView);
  EXPECT_THAT(rowsShown(*wizard().confirmationViewPrsAppListTable), ElementsAre(viewer));
  EXPECT_TRUE(wizard().toolWindow->isCloseButtonEnabled());
  EXPECT_FALSE(machine_.exists(kHelperTool));
}

TEST_F(WizardTest, GivingUpInTheEditorsRunningAlertDoesNotStartTheRemoval) {
  installEditor();
  installViewer();
  // The editor counts as running for as long as this object lives, so it has to stay in scope
  // until the click below has returned.
  RunningApplication running(machine_, "/Applications/Quillar.app",
                             {{"CFBundleIdentifier", "com.korvath.Quillar.Pro"},
                              {"CFBundleName", "Quillar"},
                              {"CFBundleVersion", "21.001.20145"}});
  goToConfirmation(true, true);
  // Only the alert about the running editor is declined. The confirmation gets OK, or the running
  // check would never be reached.
  alerts_.answer = [](const platform::Alert& alert) {
    return alert.messageText == kEditorRunning ? kCancel : kOK;
  };
  // The time is taken around the click, which returns only after both running checks. The bound of
  // 1900 ms is just under two waits of about a second, so a single check could not meet it.
  const auto start = platform::RunLoop::Clock::now();
  click(wizard().confirmationViewCleanButton);
  const auto took = platform::RunLoop::Clock::now() - start;
  ASSERT_THAT(alerts_.messages(), ElementsAre(kConfirmation, kEditorRunning));
  EXPECT_EQ(alerts_.shown[1].style, AlertStyle::Critical);
  EXPECT_THAT(alerts_.shown[1].buttonTitles, ElementsAre("OK", "Cancel"));
  // The viewer's check runs all the same: about a second more.
  EXPECT_GE(took, 1900ms);
  EXPECT_EQ(page(), wizard().confirmationView);
  EXPECT_TRUE(wizard().confirmationView->isEnabled());
  EXPECT_TRUE(wizard().toolWindow->isCloseButtonEnabled());
  EXPECT_FALSE(machine_.exists(kHelperTool));
}

// Two rows, A and B: progress for A, progress for B, done.
TEST_F(WizardTest, TheHelpersNotificationsDriveTheLabelsAndTheBarStepByStep) {
  const std::string editor = installEditor();
  const std::string viewer = installViewer();
  // The home of the user running the test. Its log folder is made now because Done moves the
  // shared log there at the end.
  const std::string home = machine_.services().users.userWithId(::geteuid())->home;
  machine_.makeFolder(home + "/Library/Logs/Korvath");
  goToConfirmation(true, true);

  std::vector<std::string> requests;
  std::vector<ProgressShown> shown;
  bool closedWhileRunning = true;
  // The click on Clean returns only when the run is over, so all steps in between are set up here
  // and happen on the loop during that click. The locals are captured by reference and checked
  // afterwards.
  openHelperPort([&](const std::string& request) {
    requests.push_back(request);
    post("ProgressNotification", editor);
    // The next notification waits until the page shows the last one, so each state can be recorded
    // before it is replaced.
    once([&] { return wizard().processingLabel->text() == "Processing (1/2)..."; },
         [&] {
           shown.push_back(progressShown());
           post("ProgressNotification", viewer);
           // The bar counts copies finished, not started: with two copies it stands at 0 during
           // the first and at 50 once the second begins.
           once([&] { return wizard().progressBar->value() == 50; },
                [&] {
                  shown.push_back(progressShown());
                  wizard().toolWindow->close();
                  closedWhileRunning = !wizard().toolWindow->isVisible();
                  // As the helper does, it removes the editor copy; the
                  // viewer's stays on disk.
                  ASSERT_TRUE(machine_.files().removeItem(editor).ok());
                  machine_.writeFile(kSharedLog, "CleanerHelper: done\n");
                  // The wait ends in the same turn that fills the bar, so
                  // only the bar's own signal sees the page at that moment.
                  auto full = std::make_shared<QMetaObject::Connection>();
                  *full = QObject::connect(wizard().progressBar, &QProgressBar::valueChanged,
                                           [&, full](int value) {
                                             // Only the full bar is recorded, and the connection
                                             // is then cut so that nothing is added later. The
                                             // labels still name the second copy at that moment;
                                             // "Processed" and "Done!" follow afterwards.
                                             if (value != 100) return;
                                             shown.push_back(progressShown());
                                             QObject::disconnect(*full);
                                           });
                  post("DoneNotification");
                });
         });
  });

  click(wizard().confirmationViewCleanButton);
  // The request is one line of paths joined by semicolons: the editors, then the viewers, and last
  // the tool's own bundle.
  EXPECT_THAT(requests, ElementsAre(editor + ";" + viewer + ";" + kToolBundle));
  EXPECT_THAT(
      shown, ElementsAre(ProgressShown{"Processing (1/2)...", "Removing: " + editor + "...", 0},
                         ProgressShown{"Processing (2/2)...", "Removing: " + viewer + "...", 50},
                         ProgressShown{"Processing (2/2)...", "Removing: " + viewer + "...", 100}));
  EXPECT_EQ(progressShown(), (ProgressShown{"Processed (2/2)", "Done!", 100}));
  EXPECT_THAT(alerts_.messages(),
              ElementsAre(kConfirmation, "All selected applications were removed succssfully."));
  EXPECT_EQ(alerts_.shown.back().style, AlertStyle::Informational);
  EXPECT_DOUBLE_EQ(gTotalAppCount, 2);

  // From the removal on, the window cannot be closed.
  EXPECT_FALSE(closedWhileRunning);
  EXPECT_FALSE(wizard().toolWindow->isCloseButtonEnabled());
  EXPECT_FALSE(wizard().toolWindow->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  // The close button stays off after the run as well. Closing is refused and does not count as
  // ending the program; only Done does.
  wizard().toolWindow->close();
  EXPECT_TRUE(wizard().toolWindow->isVisible());
  EXPECT_EQ(terminations_, 0);

  // The removed editor copy left launch services; the viewer's stays
  // registered.
  const auto registered = platform::hosted::conventions::readRegistrations(machine_.files());
  ASSERT_TRUE(registered.ok());
  // Both copies were in the request, but what counts is the disk: the editor's folder is gone and
  // so is its entry, while the viewer's folder is still there and keeps its own.
  EXPECT_EQ(std::count(registered->begin(), registered->end(), editor), 0);
  EXPECT_EQ(std::count(registered->begin(), registered->end(), viewer), 1);

  click(wizard().showLogButton);
  const std::string opened = "Asked to open /private/tmp/QuilCleanerTool.log with TextEdit";
  // Opening the log shows up as a line in the machine's system log, which may come some time after
  // the click.
  const auto openedLine = [&] {
    const std::string log = machine_.readFile("/private/var/log/system.log");
    return log.find(opened) != std::string::npos;
  };
  // Runs the loop in slices of 20 ms until the line is there, for ten seconds at most; the
  // expectation after it then tells which of the two ended the wait.
  for (const auto end = platform::RunLoop::Clock::now() + 10s;
       !openedLine() && platform::RunLoop::Clock::now() < end;)
    loop().runUntil(platform::RunLoop::Clock::now() + 20ms);
  EXPECT_TRUE(openedLine());

  click(wizard().doneButton);
  EXPECT_EQ(terminations_, 1);
  // Done moves the log: the shared file is gone and the same text is found in the user's folder.
  EXPECT_FALSE(machine_.exists(kSharedLog));
  EXPECT_EQ(machine_.readFile(home + "/Library/Logs/Korvath/QuilCleanerTool.log"),
            "CleanerHelper: done\n");
}

// The authorization is refused: no helper, and the page ends as after any
// run, with the failure's message.
TEST_F(WizardTest, AFailedRemovalEndsThePageWithTheErrorAndWithoutTheLog) {
  using platform::hosted::conventions::AuthorizationRule;
  installViewer();
  // The refusal comes when the helper is to be installed, after the confirmation has been answered
  // with OK, so the run has already left the confirmation page.
  machine_.setAuthorizationRule("com.apple.ServiceManagement.blesshelper", AuthorizationRule::Deny);
  goToConfirmation(false, true);
  click(wizard().confirmationViewCleanButton);
  EXPECT_THAT(alerts_.messages(),
              ElementsAre(kConfirmation, "An error occured in the uninstall process."));
  EXPECT_EQ(page(), wizard().progressView);
  // The page counts the copy as processed and fills the bar although nothing was removed; only the
  // alert tells the failure.
  EXPECT_EQ(progressShown(), (ProgressShown{"Processed (1/1)", "Done!", 100}));
  EXPECT_FALSE(wizard().showLogButton->isEnabled());
  // Done has to work after a failure too, because the close button is already off and this is the
  // way out of the page.
  EXPECT_TRUE(wizard().doneButton->isEnabled());
  EXPECT_FALSE(wizard().toolWindow->isCloseButtonEnabled());
  click(wizard().doneButton);
  EXPECT_EQ(terminations_, 1);
  EXPECT_FALSE(machine_.exists(kHelperTool));
}

}  // namespace
}  // namespace quiltest
