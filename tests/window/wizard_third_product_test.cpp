// The wizard in a build with the test-only third product: its check box, its
// hint and its table come from its registry row as the shipped products'
// do, and its copies are listed, searched again and taken out in its own
// table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/CleanerViewController.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/SegmentedControl.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/ToolWindow.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/WizardPage.h"
#include "simulator/testing/test_machine.h"
#include "tests/e2e/third_product/ThirdProductCopy.h"
#include "tests/tool/tool_machine.h"

namespace quiltest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives the wizard through its intro, licence and options pages to the confirmation page on a
// simulated machine, then removes a row from one product's table and reloads it. The helpers press
// the real buttons and read table rows back as text, so the checks compare what the models hold
// with the paths returned when the copies were laid. Any alert fails the test.
class NoAlerts final : public platform::AlertPresenter {
 public:
  int runModal(const platform::Alert& alert) override {
    // Records the failure without stopping; the returned button code lets the caller carry on.
    ADD_FAILURE() << "unexpected alert: " << alert.messageText;
    return platform::kAlertFirstButtonReturn;
  }
};

// Reads column 0 in model order, so comparisons with ElementsAre also check the order of the rows.
std::vector<std::string> rowsShown(const QTableView& table) {
  std::vector<std::string> rows;
  const QAbstractItemModel& model = *table.model();
  for (int row = 0; row < model.rowCount(); ++row)
    rows.push_back(model.data(model.index(row, 0)).toString().toStdString());
  return rows;
}

// A failed assertion returns from this helper only, and the test goes on without the click.
void click(QAbstractButton* button) {
  ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->text().toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}

// Finds the segment by tag, not position. A tag that no segment carries clicks nothing, which only
// the row check afterwards would reveal.
void pressSegment(SegmentedControl* control, int tag) {
  for (int segment = 0; segment < control->segmentCount(); ++segment)
    if (control->tagForSegment(segment) == tag) click(control->segmentButton(segment));
}

TEST(WizardThirdProductTest, ItsRowGivesACheckBoxAndATableOfItsOwn) {
  TestMachine machine(MachineOptions{.users = {{"alice"}}});
  layToolBundle(machine);
  const std::string registered = LayScriblaCopy(machine, "/Applications", true);
  const std::string trashed = LayScriblaCopy(machine, "/Users/alice/.Trash", false);
  // Installed, but not chosen: its table stays empty.
  machine.installPerusa({.track = "KX", .version = "21.001.20145"});
  NoAlerts alerts;
  // Declared before the wizard that is given it, so it is destroyed after the wizard.
  const auto waitClock = platform::makeRunLoopWaitClock(machine.services().runLoop);
  CleanerViewController wizard(machine.services(), alerts, EnglishTexts(), *waitClock,
                               std::string(kToolBundle), [] {});
  wizard.applicationDidFinishLaunching();
  wizard.toolWindow->show();

  // Must stop the test on failure, since index 2 is read next.
  ASSERT_EQ(wizard.productTables.size(), 3u);
  const auto& scribla = wizard.productTables[2];
  // Compares addresses: the entry must point at the registry row itself, not an equal copy.
  EXPECT_EQ(scribla.product, &third_product::kScribla);
  EXPECT_EQ(scribla.check->text(), "Korvath Scribla");
  EXPECT_EQ(wizard.checkPerusa, wizard.productTables[1].check);

  click(wizard.introViewNextButton);
  click(wizard.eulaViewAgreeButton);
  scribla.check->setChecked(true);
  click(wizard.optionsViewNextButton);
  ASSERT_EQ(wizard.toolWindow->contentView(), wizard.confirmationView);
  EXPECT_THAT(rowsShown(*scribla.table), ElementsAre(registered, trashed));
  EXPECT_THAT(rowsShown(*wizard.confirmationViewQuilAppListTable), IsEmpty());
  EXPECT_THAT(rowsShown(*wizard.confirmationViewPrsAppListTable), IsEmpty());

  // Row 0 is the registered copy, so removing it should leave only the trashed one.
  scribla.table->selectionModel()->select(
      scribla.table->model()->index(0, 0),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  pressSegment(scribla.segments, kRemoveSegmentTag);
  EXPECT_THAT(rowsShown(*scribla.table), ElementsAre(trashed));
  // Searching again brings the removed row back, so both paths are expected in their first order.
  pressSegment(scribla.segments, kReloadSegmentTag);
  EXPECT_THAT(rowsShown(*scribla.table), ElementsAre(registered, trashed));
  EXPECT_THAT(rowsShown(*wizard.confirmationViewPrsAppListTable), IsEmpty());
}

}  // namespace
}  // namespace quiltest
