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
#include <QWindow>
#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/CleanerViewController.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/RowArrayController.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/SegmentedControl.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/ToolWindow.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/WindowTranslation.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/WizardPage.h"
#include "platform/hosted/conventions/launch_services_database.h"
#include "protocol/CleanerRequest.h"
#include "simulator/testing/test_machine.h"
#include "tests/tool/tool_machine.h"
#include "tests/upd/running_application.h"

namespace quiltest {
namespace {

using namespace std::chrono_literals;
using platform::AlertStyle;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Alert buttons are numbered on from the first, so the second button is one more. That is Cancel
// in the alerts with "OK" and "Cancel"; in the outcome alert the same value means "Show Log".
constexpr int kOK = platform::kAlertFirstButtonReturn;
constexpr int kCancel = platform::kAlertFirstButtonReturn + 1;
constexpr const char* kSharedLog = "/private/tmp/QuilCleanerTool.log";
// Where the privileged helper would be installed. Tests that must not reach the removal check that
// this path does not exist at their end.
constexpr const char* kHelperTool =
    "/Library/PrivilegedHelperTools/com.korvath.Perusa.CleanerHelper";
// These texts are compared exactly with what the alerts and the page show, so a changed wording in
// the tool has to be changed here too. kEditorRunning also picks the alert that one test answers
// with Cancel.
constexpr const char* kChooseProduct = "Please choose the product you want to remove.";
constexpr const char* kNotFound = "The selected product is not found installed on this machine.";
constexpr const char* kListEmpty =
    "The application list is empty. Please select at least one application to continue.";
constexpr const char* kConfirmation = "Are you sure you want to remove the listed applications?";
constexpr const char* kEditorRunning =
    "Korvath Quillar is running. Please close the application for all users and retry.";
constexpr const char* kCheckingRunning = "Checking that the products are not running...";
constexpr const char* kNotEverythingRemoved =
    "The removal has finished, but not everything could be removed.";

// Every time the window is hidden or shown, while this lasts.
class VisibilityEvents final : public QObject {
 public:
  // The filter is on the window from here until the destructor takes it off, so the window has to
  // outlive this object. Events before the construction, such as the first show, are not in the
  // list.
  explicit VisibilityEvents(QWidget& window) : window_(window) { window_.installEventFilter(this); }
  ~VisibilityEvents() override { window_.removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide) seen.push_back("hide");
    if (event->type() == QEvent::Show) seen.push_back("show");
    // False lets the event go on to the window, which therefore behaves as it would without the
    // filter.
    return false;
  }
  std::vector<std::string> seen;

 private:
  QWidget& window_;
};

// Answers as `answer` says (the first button unless told), and keeps what
// was shown.
class AnsweringAlerts final : public platform::AlertPresenter {
 public:
  // The alert is recorded before it is answered, so an `answer` that looks at `shown` finds the
  // current alert last. Nothing is put on the screen and nothing waits: the caller gets its button
  // at once.
  int runModal(const platform::Alert& alert) override {
    shown.push_back(alert);
    return answer ? answer(alert) : kOK;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    for (const auto& alert : shown) texts.push_back(alert.messageText);
    return texts;
  }
  // May be left empty, which means OK to everything. It runs while the wizard is waiting for the
  // alert, so a test can use it to look at the page as it stands behind the alert.
  std::function<int(const platform::Alert&)> answer;
  std::vector<platform::Alert> shown;
};

// What the progress page shows: its two lines, the bar and the step under
// them.
struct ProgressShown {
  std::string processing;
  std::string removing;
  // The bar's value from 0 to 100: with two copies it stands at 50 when the second is announced.
  int bar;
  std::string step;
  // Compares all four fields, so an expected state has to give the step line too, as an empty
  // string when no step is shown.
  bool operator==(const ProgressShown&) const = default;
  // GoogleTest finds this by argument-dependent lookup and uses it to print both states when a
  // comparison fails.
  friend void PrintTo(const ProgressShown& shown, std::ostream* out) {
    *out << "{\"" << shown.processing << "\", \"" << shown.removing << "\", " << shown.bar << ", \""
         << shown.step << "\"}";
  }
};

// Reads the first column from the table's model, in the model's order, so rows scrolled out of
// sight count too. An empty table gives an empty vector.
std::vector<std::string> rowsShown(const QTableView& table) {
  std::vector<std::string> rows;
  const QAbstractItemModel& model = *table.model();
  for (int row = 0; row < model.rowCount(); ++row)
    rows.push_back(model.data(model.index(row, 0)).toString().toStdString());
  return rows;
}

// Each test gets its own machine with the tool's bundle on it and a wizard already open at the
// introduction. The wizard works on the machine's run loop, which it turns while it waits inside a
// click; whatever has to happen during a removal must therefore be set up before that click,
// through openHelperPort(), once() or the alerts' `answer`.
class WizardTest : public ::testing::Test {
 protected:
  WizardTest() : machine_(options()), waitClock_(platform::makeRunLoopWaitClock(loop())) {
    // The bundle goes onto the machine before the window opens, because the wizard is given its
    // path and reads the agreement from it.
    layToolBundle(machine_, QUIET_HELPER);
    openWizard();
  }

  // Notifications the test posts come from this process, which must pass
  // for the helper: as root, or as the user at the console.
  static MachineOptions options() {
    MachineOptions options{.trustTestSigning = true};
    // Without root the machine gets a single user with this process's own id, who is also the one
    // at the console. Both settings must name the same user. As root the machine's default users
    // stay as they are.
    if (::geteuid() != 0) {
      options.users = {{"tester", ::geteuid()}};
      options.consoleUser = "tester";
    }
    return options;
  }

  platform::RunLoop& loop() const { return machine_.services().runLoop; }
  CleanerViewController& wizard() { return *wizard_; }
  WizardPage* page() { return wizard_->toolWindow->contentView(); }

  // In the words of `texts`; the window's own follow the translator
  // installed, if any.
  void openWizard(const Translator& texts = EnglishTexts()) {
    // The old wizard has to go first: make_unique alone would build the new one while the old one
    // still lived on the same machine, alerts and clock.
    wizard_.reset();
    // The last argument is what the wizard calls to end the program. Here it counts, so that a
    // test can go on after Cancel or Done and see that the end was asked for exactly once.
    wizard_ = std::make_unique<CleanerViewController>(machine_.services(), alerts_, texts,
                                                      *waitClock_, std::string(kToolBundle),
                                                      [this] { ++terminations_; });
    wizard_->applicationDidFinishLaunching();
    wizard_->toolWindow->show();
  }

  static void click(QAbstractButton* button) {
    // A button is visible only when its page is the one shown, so each click also checks that the
    // wizard is where the test believes it is. A failed check leaves this function without
    // clicking, but the test itself carries on.
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // Starts from the introduction, so it can be used once for each window opened.
  void goToOptions() {
    click(wizard_->introViewNextButton);
    click(wizard_->eulaViewAgreeButton);
  }

  // Goes on from goToOptions(), so it too needs a window at the introduction. At least one of the
  // ticked products must be installed: otherwise the options page stays, and the failure prints
  // the alerts that explain why.
  void goToConfirmation(bool quillar, bool perusa) {
    goToOptions();
    wizard_->checkQuillar->setChecked(quillar);
    wizard_->checkPerusa->setChecked(perusa);
    click(wizard_->optionsViewNextButton);
    ASSERT_EQ(page(), wizard_->confirmationView) << ::testing::PrintToString(alerts_.messages());
  }

  // Finds the segment by its tag and not by its position. The click fails on a disabled segment,
  // so the remove segment needs a selected row first, as selectRow() makes one.
  void pressSegment(SegmentedControl* control, int tag) {
    for (int segment = 0; segment < control->segmentCount(); ++segment)
      if (control->tagForSegment(segment) == tag) click(control->segmentButton(segment));
  }

  void selectRow(QTableView* table, int row) {
    // Replaces whatever was selected before, and Rows widens the selection from the one cell to
    // its whole row.
    table->selectionModel()->select(
        table->model()->index(row, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  // Copies the texts, so a snapshot taken in the middle of a run keeps its values while the page
  // moves on.
  ProgressShown progressShown() const {
    return {wizard_->processingLabel->text().toStdString(),
            wizard_->removingLabel->text().toStdString(), wizard_->progressBar->value(),
            wizard_->stepLabel->text().toStdString()};
  }

  // Returns the path of the installed copy, which is also the text of its row in the confirmation
  // table. A second editor copy gets another track ("Trunk" beside "KX").
  std::string installEditor(const std::string& track = "KX") {
    return machine_.installQuillar({.track = track, .version = "21.001.20145"});
  }
  // All viewer copies here have the same track, so a second one is set apart by its folder, as
  // "/Applications/Older" does. Without a place it goes where the machine puts it by default.
  std::string installViewer(std::optional<std::string> place = std::nullopt) {
    return machine_.installPerusa(
        {.track = "KX", .version = "21.001.20145", .place = std::move(place)});
  }

  // The test takes the helper's part on its port.
  void openHelperPort(std::function<void(const std::string&)> onRequest) {
    // The port is served on the machine's loop, so `onRequest` runs inside the click on Remove,
    // while the wizard waits for its helper. Messages with another id or without data are passed
    // over.
    auto port = machine_.services().messagePorts.createLocal(
        cleaner::kRequestPortName,
        [onRequest](std::int32_t id, const std::optional<std::string>& data,
                    const platform::MessageSender&) {
          if (id == cleaner::kRequestMessageId && data) onRequest(*data);
        },
        loop());
    ASSERT_TRUE(port.ok()) << port.error().localizedDescription();
    // The member keeps the port after this function returns, for as long as the test runs.
    port_ = std::move(port).value();
  }

  // Without a path the notification carries no dictionary at all, as for "DoneNotification".
  // Notifications with other keys, such as a step's, go through postWith().
  void post(std::string_view name, std::optional<std::string> appPath = std::nullopt) {
    std::optional<platform::plist::Dictionary> info;
    if (appPath) info = platform::plist::Dictionary{{"appPath", *appPath}};
    postWith(name, std::move(info));
  }
  void postWith(std::string_view name, std::optional<platform::plist::Dictionary> info) {
    const platform::Notification notification{std::string(name), std::nullopt, std::move(info), {}};
    const auto posted = machine_.services().notifications.post(notification);
    EXPECT_TRUE(posted.ok()) << posted.error().localizedDescription();
  }

  // Runs `then` on the loop once `condition` holds; gives up after a few
  // seconds with a failure, and then too runs `then`, so that a removal
  // under way is not left waiting for its 900 s.
  void once(std::function<bool()> condition, std::function<void()> then) {
    // The limit is counted from the moment once() is called, not from the click that follows. A
    // condition expected late in a run is therefore registered from within the step before it,
    // which gives every step its own ten seconds.
    const auto giveUp = platform::RunLoop::Clock::now() + 10s;
    // The timer's callback needs the timer's own id to remove it, but addTimer() returns that id
    // only after the callback has been made. Both share this place, which is filled before the
    // loop can fire the timer.
    auto timer = std::make_shared<platform::RunLoop::SourceId>();
    *timer = loop().addTimer(10ms, true, [=, this] {
      const bool held = condition();
      if (!held && platform::RunLoop::Clock::now() < giveUp) return;
      // A non-fatal failure, so that the lines after it still stop the timer and run `then`.
      if (!held) ADD_FAILURE() << "the page did not change as expected";
      // The timer repeats, so it is removed before `then` runs: `then` may turn the loop itself,
      // and a timer still in place would find the condition true and run it a second time.
      loop().removeSource(*timer);
      then();
    });
  }

  // Whether the tool asked for the shared log to be opened, within a few
  // seconds: the open runs beside the window.
  bool waitForTheLogToOpen() {
    const std::string opened = "Asked to open /private/tmp/QuilCleanerTool.log with TextEdit";
    // The machine's system log is read afresh on each call, since the line is written there while
    // this function waits.
    const auto openedLine = [&] {
      const std::string log = machine_.readFile("/private/var/log/system.log");
      return log.find(opened) != std::string::npos;
    };
    // Turns the loop in steps of 20 ms instead of sleeping, so that work waiting on it can go on.
    // If the line is already there, the loop is not turned at all.
    for (const auto end = platform::RunLoop::Clock::now() + 10s;
         !openedLine() && platform::RunLoop::Clock::now() < end;)
      loop().runUntil(platform::RunLoop::Clock::now() + 20ms);
    return openedLine();
  }

  // The order of these members matters. The clock is made from the machine's loop, and the wizard
  // holds on to the machine's services, the alerts and the clock; as members are destroyed in
  // reverse order, the port and the wizard go before what they use.
  TestMachine machine_;
  std::unique_ptr<platform::WaitClock> waitClock_;
  AnsweringAlerts alerts_;
  std::unique_ptr<CleanerViewController> wizard_;
  // How often the wizard has asked to end the program since the test started or set this back to
  // 0.
  int terminations_ = 0;
  std::unique_ptr<platform::LocalMessagePort> port_;
};

TEST_F(WizardTest, TheAgreementIsReadFromTheBundleOnEveryVisitAndThePagesLeadBackAndOn) {
  EXPECT_EQ(page(), wizard().introView);
  // The text is loaded on entering the agreement page, so before the first visit it is still
  // empty.
  EXPECT_TRUE(wizard().eulaTextArea->toPlainText().isEmpty());
  // Return presses the page's default button.
  wizard().toolWindow->activateWindow();
  // The key press reaches the default button only in an active window, and activation arrives
  // through the event loop, so it is waited for.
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
  // The space after \b only ends the control word, while the one after the closing brace is text,
  // which gives "Changed agreement". The final \par adds no line at the end.
  machine_.writeFile(inBundle, R"({\rtf1 {\b Changed} agreement\par})");
  click(wizard().introViewNextButton);
  EXPECT_EQ(wizard().eulaTextArea->toPlainText(), "Changed agreement");

  // Missing or not RTF: the text stays as it was, without a word.
  for (const char* replacement : {"not RTF", static_cast<const char*>(nullptr)}) {
    // The cast gives both elements of the braced list the same type. The first pass overwrites the
    // file with plain text, the second deletes it. Each pass goes back first, because the file is
    // read on the way into the page.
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
  // Needed by the last of the ways: the confirmation page is reached only with a chosen product
  // that is installed.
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
    // Set back after the new window is open, so that each way is counted from 0. Expecting exactly
    // 1 also catches a way that asks for the end twice.
    terminations_ = 0;
    way();
    EXPECT_EQ(terminations_, 1);
  }
  // One check after all the ways is enough, since they share one machine and a helper installed by
  // one of them would still be there.
  EXPECT_FALSE(machine_.exists(kHelperTool));
}

TEST_F(WizardTest, TheOptionsCheckNamesWhatIsMissingAndStays) {
  // With nothing ticked the person is asked to choose, although the viewer is there. With the
  // editor ticked and only the viewer installed, or both ticked and neither installed, the answer
  // is that nothing was found.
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
  for (const Case& test : cases) {
    // The cases differ in what is installed, so each has a machine, alerts and wizard of its own.
    // The wizard is declared last and thus destroyed before the machine and alerts it refers to.
    TestMachine machine(options());
    if (test.installViewer) machine.installPerusa({.track = "KX", .version = "21.001.20145"});
    AnsweringAlerts alerts;
    CleanerViewController wizard(machine.services(), alerts, EnglishTexts(), *waitClock_,
                                 std::string(kToolBundle), [] {});
    wizard.applicationDidFinishLaunching();
    wizard.toolWindow->show();
    click(wizard.introViewNextButton);
    click(wizard.eulaViewAgreeButton);
    wizard.checkQuillar->setChecked(test.quillar);
    wizard.checkPerusa->setChecked(test.perusa);
    click(wizard.optionsViewNextButton);
    EXPECT_EQ(wizard.toolWindow->contentView(), wizard.optionsView) << test.message;
    // Fatal, because the lines after it read the first alert. One click must bring up exactly one.
    ASSERT_EQ(alerts.shown.size(), 1u) << test.message;
    EXPECT_EQ(alerts.shown[0].messageText, test.message);
    EXPECT_EQ(alerts.shown[0].style, AlertStyle::Informational);
    EXPECT_THAT(alerts.shown[0].buttonTitles, ElementsAre("OK"));
  }
}

TEST_F(WizardTest, WithOnlyTheViewerInstalledTheEditorsTableIsEmpty) {
  const std::string viewer = installViewer();
  const std::string older = installViewer("/Applications/Older");
  // Both products are ticked but only one is installed. One match is enough to get past the
  // options page, and the missing product brings no alert, only an empty table.
  goToConfirmation(true, true);
  EXPECT_THAT(rowsShown(*wizard().confirmationViewQuilAppListTable), IsEmpty());
  EXPECT_THAT(rowsShown(*wizard().confirmationViewPrsAppListTable), ElementsAre(viewer, older));
  EXPECT_THAT(alerts_.shown, IsEmpty());
}

TEST_F(WizardTest, BackAndNextRebuildBothTablesAndASearchAgainRebuildsOne) {
  const std::string editor = installEditor("KX");
  const std::string viewer = installViewer();
  goToConfirmation(true, true);
  QTableView* editors = wizard().confirmationViewQuilAppListTable;
  QTableView* viewers = wizard().confirmationViewPrsAppListTable;
  selectRow(viewers, 0);
  // Takes the row out of the list and leaves the copy on the disk, which is why the viewer's path
  // is back once the tables are rebuilt below.
  pressSegment(wizard().confirmationViewRemovePrsAppButton, kRemoveSegmentTag);
  EXPECT_THAT(rowsShown(*viewers), IsEmpty());

  // Installed while the confirmation page is already open, so neither copy can be in a table until
  // that table is searched again.
  const std::string laterEditor = installEditor("Trunk");
  const std::string laterViewer = installViewer("/Applications/Later");
  pressSegment(wizard().confirmationViewRemoveQuilAppButton, kReloadSegmentTag);
  EXPECT_THAT(rowsShown(*editors), ElementsAre(editor, laterEditor));
  EXPECT_THAT(rowsShown(*viewers), IsEmpty()) << "the viewer's rows stay as they were";

  click(wizard().confirmationViewBackButton);
  EXPECT_EQ(page(), wizard().optionsView);
  // Next searches again for both products: the row taken out returns, and the viewer installed
  // meanwhile joins it. What was taken out is not remembered across Back.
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
  // The second of two rows. With it gone, the selection moves to the row that is left, so the next
  // click needs no selectRow().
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
  // The only alert: with both tables empty the question whether to remove is not asked at all.
  EXPECT_THAT(alerts_.messages(), ElementsAre(kListEmpty));
  EXPECT_EQ(alerts_.shown[0].style, AlertStyle::Informational);
  EXPECT_EQ(page(), wizard().confirmationView);
  EXPECT_DOUBLE_EQ(gTotalAppCount, 0);
  EXPECT_FALSE(machine_.exists(kHelperTool));
}

TEST_F(WizardTest, CancelInTheConfirmationAlertChangesNothing) {
  const std::string viewer = installViewer();
  goToConfirmation(false, true);
  // The first alert is the question itself, so Cancel here stops before the running check and
  // before the helper.
  alerts_.answer = [](const platform::Alert&) { return kCancel; };
  click(wizard().confirmationViewCleanButton);
  ASSERT_THAT(alerts_.messages(), ElementsAre(kConfirmation));
  EXPECT_EQ(alerts_.shown[0].style, AlertStyle::Warning);
  EXPECT_THAT(alerts_.shown[0].buttonTitles, ElementsAre("OK", "Cancel"));
  EXPECT_EQ(page(), wizard().confirmationView);
  EXPECT_THAT(rowsShown(*wizard().confirmationViewPrsAppListTable), ElementsAre(viewer));
  // The close button is taken away only when the removal begins, so after Cancel it must still
  // work.
  EXPECT_TRUE(wizard().toolWindow->isCloseButtonEnabled());
  EXPECT_FALSE(machine_.exists(kHelperTool));
}

TEST_F(WizardTest, GivingUpInTheEditorsRunningAlertDoesNotStartTheRemoval) {
  installEditor();
  installViewer();
  // Makes the editor count as running on the machine while this object lives, which is until the
  // end of the test.
  RunningApplication running(machine_, "/Applications/Quillar.app",
                             {{"CFBundleIdentifier", "com.korvath.Quillar.Pro"},
                              {"CFBundleName", "Quillar"},
                              {"CFBundleVersion", "21.001.20145"}});
  goToConfirmation(true, true);
  // What the page shows while the check waits on the running product.
  std::vector<std::string> words;
  std::vector<bool> removeEnabled;
  // Called for two alerts. During the question the page is idle, so an empty word and an enabled
  // button are noted; during the running alert the check is under way, which gives the checking
  // text and a disabled button.
  alerts_.answer = [&](const platform::Alert& alert) {
    words.push_back(wizard().confirmationView->busyLabel()->isVisible()
                        ? wizard().confirmationView->busyLabel()->text().toStdString()
                        : "");
    removeEnabled.push_back(wizard().confirmationViewCleanButton->isEnabled());
    return alert.messageText == kEditorRunning ? kCancel : kOK;
  };
  // Each of the two products is checked for about a second. The bound of 1900 ms leaves some slack
  // for the clock, yet the editor's check of about a second could not reach it alone.
  const auto start = platform::RunLoop::Clock::now();
  click(wizard().confirmationViewCleanButton);
  const auto took = platform::RunLoop::Clock::now() - start;
  ASSERT_THAT(alerts_.messages(), ElementsAre(kConfirmation, kEditorRunning));
  EXPECT_EQ(alerts_.shown[1].style, AlertStyle::Critical);
  EXPECT_THAT(alerts_.shown[1].buttonTitles, ElementsAre("OK", "Cancel"));
  EXPECT_THAT(words, ElementsAre("", kCheckingRunning));
  EXPECT_THAT(removeEnabled, ElementsAre(true, false));
  // The viewer's check runs all the same: about a second more.
  EXPECT_GE(took, 1900ms);
  // The page has to be usable again: the checking text is gone and the button works, so the person
  // can close the product and retry.
  EXPECT_EQ(page(), wizard().confirmationView);
  EXPECT_TRUE(wizard().confirmationView->isEnabled());
  EXPECT_TRUE(wizard().confirmationViewCleanButton->isEnabled());
  EXPECT_FALSE(wizard().confirmationView->busyLabel()->isVisible());
  EXPECT_TRUE(wizard().toolWindow->isCloseButtonEnabled());
  EXPECT_FALSE(machine_.exists(kHelperTool));
}

// Two rows, A and B: progress for A, progress for B, the steps of the
// run's end, done.
TEST_F(WizardTest, TheHelpersNotificationsDriveTheLabelsAndTheBarStepByStep) {
  const std::string editor = installEditor();
  const std::string viewer = installViewer();
  // The home folder of the user this process runs as. Done moves the log into Library/Logs/Korvath
  // below it, where the last lines of the test read it.
  const std::string home = machine_.services().users.userWithId(::geteuid())->home;
  machine_.makeFolder(home + "/Library/Logs/Korvath");
  goToConfirmation(true, true);

  // Nothing runs, so the check takes its second and then some: the page
  // says what it waits for meanwhile.
  std::string wordDuringCheck;
  // Registered before the click on Remove, because that click returns only when the whole run is
  // over. The timer fires on the loop that the wizard turns during the check.
  once([&] { return wizard().confirmationView->busyLabel()->isVisible(); },
       [&] {
         wordDuringCheck = wizard().confirmationView->busyLabel()->text().toStdString();
         EXPECT_FALSE(wizard().confirmationViewCleanButton->isEnabled());
       });

  std::vector<std::string> requests;
  std::vector<ProgressShown> shown;
  // Starts as true, so that the test also fails when the run never gets as far as trying to close
  // the window.
  bool closedWhileRunning = true;
  const std::string stepShown = "Cleaning up after each person: 2 of 3 (alice)...";
  // Each notification is posted only after the page has shown the one before. Posted together,
  // they could be handled in one go, and the states in between would never be recorded.
  openHelperPort([&](const std::string& request) {
    requests.push_back(request);
    post("ProgressNotification", editor);
    once([&] { return wizard().processingLabel->text() == "Processing (1/2)..."; },
         [&] {
           shown.push_back(progressShown());
           post("ProgressNotification", viewer);
           // Announcing the second copy means that the first is finished: one of two makes 50.
           once([&] { return wizard().progressBar->value() == 50; },
                [&] {
                  shown.push_back(progressShown());
                  wizard().toolWindow->close();
                  closedWhileRunning = !wizard().toolWindow->isVisible();
                  // As the helper does, it removes both copies, then
                  // announces the end of its run.
                  for (const std::string& copy : {editor, viewer})
                    ASSERT_TRUE(machine_.files().removeItem(copy).ok());
                  // Written before the run is announced as done, as the helper leaves its log
                  // behind. The test later opens this file and finds the same words in the
                  // person's home folder.
                  machine_.writeFile(kSharedLog, "CleanerHelper: done\n");
                  // The user, index and count make up the line "2 of 3 (alice)". A step changes
                  // only that line: the labels and the bar stay as the last copy left them.
                  postWith("StepNotification",
                           platform::plist::Dictionary{{"step", "personCleanUp"},
                                                       {"user", "alice"},
                                                       {"index", 2},
                                                       {"count", 3}});
                  once([&] { return wizard().stepLabel->text().toStdString() == stepShown; },
                       [&] {
                         shown.push_back(progressShown());
                         // The wait ends in the same turn that fills the
                         // bar, so only the bar's own signal sees the page
                         // at that moment.
                         auto full = std::make_shared<QMetaObject::Connection>();
                         *full = QObject::connect(wizard().progressBar, &QProgressBar::valueChanged,
                                                  [&, full](int value) {
                                                    // The signal comes with each change of the bar, and
                                                    // only the last value matters here. The connection
                                                    // is then cut, so the page is recorded once.
                                                    if (value != 100) return;
                                                    shown.push_back(progressShown());
                                                    QObject::disconnect(*full);
                                                  });
                         // Posted after the signal has been connected, since the bar may be filled
                         // as soon as the wizard handles it.
                         post("DoneNotification");
                       });
                });
         });
  });

  click(wizard().confirmationViewCleanButton);
  EXPECT_EQ(wordDuringCheck, kCheckingRunning);
  // The helper gets one text: the editor's copies, then the viewer's, then the tool's own bundle,
  // with semicolons between them.
  EXPECT_THAT(requests, ElementsAre(editor + ";" + viewer + ";" + kToolBundle));
  const std::string removingViewer = "Removing: " + viewer + "...";
  EXPECT_THAT(
      shown, ElementsAre(ProgressShown{"Processing (1/2)...", "Removing: " + editor + "...", 0, ""},
                         ProgressShown{"Processing (2/2)...", removingViewer, 50, ""},
                         ProgressShown{"Processing (2/2)...", removingViewer, 50, stepShown},
                         ProgressShown{"Processing (2/2)...", removingViewer, 100, stepShown}));
  // After the run the labels say that it is over and the step line is cleared. The last state
  // recorded above still has the old labels, because the bar is filled before they change.
  EXPECT_EQ(progressShown(), (ProgressShown{"Processed (2/2)", "Done!", 100, ""}));
  EXPECT_THAT(alerts_.messages(),
              ElementsAre(kConfirmation, "All selected applications were removed succssfully."));
  EXPECT_EQ(alerts_.shown.back().style, AlertStyle::Informational);
  EXPECT_THAT(alerts_.shown.back().buttonTitles, ElementsAre("OK"));
  EXPECT_FALSE(wizard().outcomeLabel->isVisible()) << "everything went";
  EXPECT_DOUBLE_EQ(gTotalAppCount, 2);

  // From the removal on, the window cannot be closed.
  EXPECT_FALSE(closedWhileRunning);
  // Checked three ways: the window's own state, Qt's window flag, and a close() that leaves the
  // window visible and does not end the program.
  EXPECT_FALSE(wizard().toolWindow->isCloseButtonEnabled());
  EXPECT_FALSE(wizard().toolWindow->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  wizard().toolWindow->close();
  EXPECT_TRUE(wizard().toolWindow->isVisible());
  EXPECT_EQ(terminations_, 0);

  // The removed editor copy left launch services; the viewer's stays
  // registered, as viewer copies always do.
  const auto registered = platform::hosted::conventions::readRegistrations(machine_.files());
  ASSERT_TRUE(registered.ok());
  EXPECT_EQ(std::count(registered->begin(), registered->end(), editor), 0);
  EXPECT_EQ(std::count(registered->begin(), registered->end(), viewer), 1);

  // The log is opened before Done is clicked, because Done moves it away from the shared place.
  click(wizard().showLogButton);
  EXPECT_TRUE(waitForTheLogToOpen());

  click(wizard().doneButton);
  EXPECT_EQ(terminations_, 1);
  EXPECT_FALSE(machine_.exists(kSharedLog));
  EXPECT_EQ(machine_.readFile(home + "/Library/Logs/Korvath/QuilCleanerTool.log"),
            "CleanerHelper: done\n");
}

// The helper reports done, but the viewer copy is still there: the page and
// the alert say so and name it, and the log is one click away.
TEST_F(WizardTest, ACopyThatStayedIsNamedAndTheAlertOpensTheLog) {
  const std::string editor = installEditor();
  const std::string viewer = installViewer();
  goToConfirmation(true, true);
  // The helper's part here posts no progress at all. The editor copy is removed and the viewer
  // copy left, so the outcome cannot come from the done notification alone, which is the same as
  // after a full removal.
  openHelperPort([&](const std::string&) {
    ASSERT_TRUE(machine_.files().removeItem(editor).ok());
    machine_.writeFile(
        kSharedLog, "\n2024-18-06 - CleanerHelper: Cleaner AppPath = " + std::string(kToolBundle));
    post("DoneNotification");
  });
  std::string outcomeWhileAlerted;
  // OK to the question, and the second button, "Show Log", to the outcome. The label is read while
  // the alert is up, which shows that the page already carries the message behind it.
  alerts_.answer = [&](const platform::Alert& alert) {
    if (alert.messageText == kConfirmation) return kOK;
    outcomeWhileAlerted =
        wizard().outcomeLabel->isVisible() ? wizard().outcomeLabel->text().toStdString() : "";
    return kOK + 1;
  };
  click(wizard().confirmationViewCleanButton);

  ASSERT_EQ(alerts_.shown.size(), 2u);
  const platform::Alert& outcome = alerts_.shown[1];
  EXPECT_EQ(outcome.messageText, kNotEverythingRemoved);
  EXPECT_EQ(outcome.informativeText, "Still installed: " + viewer + "\nThe log lists every item.");
  EXPECT_THAT(outcome.buttonTitles, ElementsAre("OK", "Show Log"));
  // The label joins the alert's two texts with a line break, so the person still has the copy's
  // name after the alert is closed.
  EXPECT_EQ(outcomeWhileAlerted,
            std::string(kNotEverythingRemoved) + "\n" + outcome.informativeText);
  EXPECT_TRUE(wizard().outcomeLabel->isVisible());
  EXPECT_TRUE(waitForTheLogToOpen()) << "Show Log in the alert";
  // The labels and the bar end as after a full removal: what stayed is told by the outcome label
  // and the alert alone.
  EXPECT_EQ(progressShown(), (ProgressShown{"Processed (2/2)", "Done!", 100, ""}));
  EXPECT_TRUE(wizard().showLogButton->isEnabled());
  EXPECT_TRUE(wizard().doneButton->isEnabled());
}

// An editor copy the person kept keeps the application manager too, as the
// deployment library answers: that is no failure of the run.
TEST_F(WizardTest, AnEditorCopyTakenOutOfTheListKeepsTheApplicationManagerWithoutAFailure) {
  const std::string removed = installEditor("KX");
  installEditor("Trunk");
  // The folder stays on the disk through the whole run. Together with the KAMUninstallFailed line
  // in the log it must not turn the outcome into a failure, since the one copy asked for is gone.
  machine_.makeFolder("/Applications/Utilities/Korvath Application Manager");
  goToConfirmation(true, false);
  selectRow(wizard().confirmationViewQuilAppListTable, 1);
  pressSegment(wizard().confirmationViewRemoveQuilAppButton, kRemoveSegmentTag);
  // Makes sure that the right copy is left in the list, since the helper's part below removes
  // exactly this one.
  ASSERT_THAT(rowsShown(*wizard().confirmationViewQuilAppListTable), ElementsAre(removed));
  openHelperPort([&](const std::string&) {
    ASSERT_TRUE(machine_.files().removeItem(removed).ok());
    // Each entry begins with a line break, so the entries can be joined without anything between
    // them.
    const std::string date = "\n2024-18-06 - ";
    machine_.writeFile(kSharedLog,
                       date + "CleanerHelper: Cleaner AppPath = " + kToolBundle + date +
                           "CleanerHelper: Start removing Quillar app at [" + removed + "]" + date +
                           "KAMUninstallFailed DPL_USTATUS_IGNORE." + date +
                           "CleanerHelper: Successfully removed Quillar app at [" + removed + "]");
    post("DoneNotification");
  });
  click(wizard().confirmationViewCleanButton);
  EXPECT_THAT(alerts_.messages(),
              ElementsAre(kConfirmation, "All selected applications were removed succssfully."));
  EXPECT_FALSE(wizard().outcomeLabel->isVisible());
}

// The authorization is refused: no helper, and the page ends as after any
// run, with the failure's message. Taking the close button away neither
// hides the window nor makes it anew.
TEST_F(WizardTest, AFailedRemovalEndsThePageWithTheErrorAndWithoutTheLog) {
  using platform::hosted::conventions::AuthorizationRule;
  installViewer();
  // Denying this right stops the run before any helper is installed, so the test opens no port and
  // no request is waited for.
  machine_.setAuthorizationRule("com.apple.ServiceManagement.blesshelper", AuthorizationRule::Deny);
  goToConfirmation(false, true);
  // Set up once the window is already showing, so the list must stay empty. In Qt, changing the
  // flags with setWindowFlags() hides a widget, which would be seen here.
  VisibilityEvents events(*wizard().toolWindow);
  // A window made anew would get another id, so the same id after the run shows that the native
  // window was kept.
  const WId window = wizard().toolWindow->winId();
  click(wizard().confirmationViewCleanButton);
  EXPECT_THAT(alerts_.messages(),
              ElementsAre(kConfirmation, "An error occured in the uninstall process."));
  EXPECT_EQ(page(), wizard().progressView);
  EXPECT_EQ(progressShown(), (ProgressShown{"Processed (1/1)", "Done!", 100, ""}));
  EXPECT_FALSE(wizard().outcomeLabel->isVisible());
  // No helper ran, so there is no log to show, but Done still has to let the person out.
  EXPECT_FALSE(wizard().showLogButton->isEnabled());
  EXPECT_TRUE(wizard().doneButton->isEnabled());
  EXPECT_FALSE(wizard().toolWindow->isCloseButtonEnabled());
  EXPECT_THAT(events.seen, IsEmpty());
  EXPECT_EQ(wizard().toolWindow->winId(), window);
  ASSERT_NE(wizard().toolWindow->windowHandle(), nullptr);
  EXPECT_FALSE(wizard().toolWindow->windowHandle()->flags().testFlag(Qt::WindowCloseButtonHint))
      << "the native window lost its close button too";
  click(wizard().doneButton);
  EXPECT_EQ(terminations_, 1);
  EXPECT_FALSE(machine_.exists(kHelperTool));
}

// The texts a page shows: its title, its steps down the side and its
// buttons, in their order.
std::vector<std::string> textsOf(WizardPage& shown) {
  // Relies on the object names "title" and "steps" that the page gives its label and its frame.
  // findChild returns null for a name it does not find, so these names must stay in step with the
  // page.
  std::vector<std::string> texts = {shown.findChild<QLabel*>("title")->text().toStdString()};
  for (QLabel* step : shown.findChild<QFrame*>("steps")->findChildren<QLabel*>())
    texts.push_back(step->text().toStdString());
  for (QPushButton* button : shown.findChildren<QPushButton*>())
    texts.push_back(button->text().toStdString());
  return texts;
}

// A person whose first language is German: the window's own texts, the
// alerts and the progress page, all in German, from the translation the
// bundle carries.
TEST_F(WizardTest, ThePersonsLanguageIsTheWindowsAndItsAlertsAndItsProgress) {
  using platform::hosted::conventions::AuthorizationRule;
  installViewer();
  machine_.setAuthorizationRule("com.apple.ServiceManagement.blesshelper", AuthorizationRule::Deny);
  // Installed before the window is opened again, because the window's own texts follow the
  // installed translator while the wizard takes the rest from the object it is given. "de-DE" has
  // no folder of its own here and is served by de.lproj.
  const auto german =
      WindowTranslation::install(machine_.files(), std::string(kToolBundle), {"de-DE", "en"});
  ASSERT_EQ(german->translationFile(),
            std::string(kToolBundle) + "/Contents/Resources/de.lproj/QuilCleanerTool.qm");
  openWizard(*german);
  EXPECT_THAT(textsOf(*wizard().introView),
              ElementsAre("Willkommen bei QuilCleanerTool", "Einführung", "Lizenz", "Produkte",
                          "Bestätigung", "Entfernen", "Abbrechen", "Weiter"));

  goToOptions();
  // Clicked with nothing ticked on purpose, to bring up one more alert in German. The page stays,
  // so the product can be ticked and Next clicked again.
  click(wizard().optionsViewNextButton);
  wizard().checkPerusa->setChecked(true);
  click(wizard().optionsViewNextButton);
  ASSERT_EQ(page(), wizard().confirmationView);
  EXPECT_EQ(wizard()
                .confirmationViewPrsAppListTable->model()
                ->headerData(0, Qt::Horizontal)
                .toString()
                .toStdString(),
            "Programm");
  click(wizard().confirmationViewCleanButton);

  // The request to choose, the question, and the failure from the denied authorization: three
  // alerts from three stages, each with its text from the translation.
  ASSERT_EQ(alerts_.shown.size(), 3u);
  EXPECT_THAT(alerts_.messages(),
              ElementsAre("Bitte wählen Sie das Produkt, das Sie entfernen möchten.",
                          "Möchten Sie die aufgeführten Programme wirklich entfernen?",
                          "Beim Entfernen ist ein Fehler aufgetreten."));
  EXPECT_THAT(alerts_.shown[1].buttonTitles, ElementsAre("OK", "Abbrechen"));
  EXPECT_EQ(progressShown(), (ProgressShown{"Erledigt (1/1)", "Fertig!", 100, ""}));
  EXPECT_THAT(textsOf(*wizard().progressView),
              ElementsAre("Die Produkte werden entfernt", "Einführung", "Lizenz", "Produkte",
                          "Bestätigung", "Entfernen", "Protokoll zeigen", "Fertig"));
}

// A translation without a text leaves that text in English, the texts' own
// language, and translates the rest.
TEST_F(WizardTest, ATextTheTranslationLacksIsShownInEnglish) {
  const std::string translation =
      std::string(kToolBundle) + "/Contents/Resources/de.lproj/QuilCleanerTool.qm";
  std::ifstream fixture(PARTIAL_GERMAN_TRANSLATION, std::ios::binary);
  // Replaces the full translation in the machine's bundle with the partial one. This has to come
  // before install(), which picks the file to use. The fixture is read in binary mode because a
  // .qm file is not text.
  machine_.writeFile(translation, std::string(std::istreambuf_iterator<char>(fixture), {}));
  const auto partial =
      WindowTranslation::install(machine_.files(), std::string(kToolBundle), {"de"});
  ASSERT_EQ(partial->translationFile(), translation);
  openWizard(*partial);
  // Both sides of the rule on one page: Next has its German text, while Cancel falls back to
  // English where the full translation says "Abbrechen".
  EXPECT_EQ(wizard().introViewNextButton->text().toStdString(), "Weiter");
  EXPECT_EQ(wizard().introViewCancelButton->text().toStdString(), "Cancel");
  goToOptions();
  click(wizard().optionsViewNextButton);
  // No product is installed on this machine, so the second Next brings the not-found message. It
  // is missing from the partial translation and follows a German alert in English.
  wizard().checkQuillar->setChecked(true);
  click(wizard().optionsViewNextButton);
  EXPECT_THAT(alerts_.messages(),
              ElementsAre("Bitte wählen Sie das Produkt, das Sie entfernen möchten.", kNotFound));
}

}  // namespace
}  // namespace quiltest
