/*
 * Builds the wizard's whole window in code and hands its widgets to the controller. Small helpers
 * make the labels, tables and row buttons; LoadCleanerInterface() creates the five pages, fills
 * them, gives them to the window and connects the controls to the controller's actions. Each
 * product adds one entry to productTables, which supplies a check box on the products page and a
 * table on the confirmation page. The pages are filled before any button is connected, so each
 * pointer passed to a connection is already set.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/CleanerInterface.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/RowArrayController.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/SegmentedControl.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/ToolWindow.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/WizardPage.h"

namespace {

using Place = WizardPage::ButtonPlace;
using Step = WizardPage::Step;

// Width, then height: the window opens at 740 by 520 and can be shrunk to 660 by 480, no further.
constexpr QSize kWindowSize(740, 520);
constexpr QSize kSmallestWindow(660, 480);

// QT_TRANSLATE_NOOP only marks the text for the translation tools; tr() translates it when the
// page is filled. The context here must stay the class whose tr() is used, and a change of wording
// makes a new source text that existing translations no longer match.
const char* const kIntroduction = QT_TRANSLATE_NOOP(
    "CleanerViewController",
    "<p>It removes the copies you confirm, and everything their installers added: package "
    "receipts, preferences, support folders and caches, browser plug-ins and extensions, "
    "print components, Office add-ins, the updater and Korvath's application manager.</p>"
    "<p>Where another copy of a product stays installed, the components that the copies "
    "share are handed over to that copy.</p>"
    "<p><b>Before you continue:</b></p>"
    "<ul>"
    "<li>Quit Korvath Quillar, Korvath Perusa and every browser that shows PDF documents.</li>"
    "<li>Keep a copy of anything you may need: removed items cannot be restored.</li>"
    "<li>Have the name and password of an administrator of this Mac at hand.</li>"
    "</ul>");

// A product's text in the person's language, as tr() finds the window's.
QString translated(products::WindowText text) {
  // The context travels with the text, since a product's texts need not be marked under the
  // controller's context as the window's own are.
  return QCoreApplication::translate(text.context, text.source);
}

// Shows its text as markup, which the paragraphs and list of the introduction need. Text that
// comes from outside the program, such as a path, belongs in makeStatusLine() instead.
QLabel* makeText(const QString& text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  label->setTextFormat(Qt::RichText);
  label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  return label;
}

// A product's name over its table, and a line that says what it is.
QLabel* makeProductHeading(const QString& name) {
  auto* label = new QLabel(name);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

// The indent sets the hint in from the edge of the check box above it, and the palette role,
// rather than a fixed colour, lets it follow the person's theme.
QLabel* makeHint(const QString& text) {
  auto* hint = new QLabel(text);
  hint->setWordWrap(true);
  hint->setIndent(26);
  hint->setForegroundRole(QPalette::PlaceholderText);
  return hint;
}

// A line that names paths: shown as written, whatever they hold; a long
// one wraps or is cut at the edge, and never widens the window.
QLabel* makeStatusLine() {
  auto* line = new QLabel;
  // Without this, QLabel guesses the format, and a folder named "<b>x</b>" could appear as a bold
  // x.
  line->setTextFormat(Qt::PlainText);
  line->setWordWrap(true);
  // Ignored drops the width the text would ask for, so the layout alone decides how wide the line
  // is.
  line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return line;
}

// Binds the rows to a new table that can be selected from but not edited. Just one whole row can
// be selected at a time, so removing from the list concerns a single copy.
QTableView* makeCopiesTable(RowArrayController& rows) {
  auto* table = new QTableView;
  rows.bind(*table);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setAlternatingRowColors(true);
  table->setShowGrid(false);
  table->setWordWrap(false);
  // Cuts long text in the middle, so that its beginning and its end both stay readable.
  table->setTextElideMode(Qt::ElideMiddle);
  table->verticalHeader()->hide();
  table->horizontalHeader()->setStretchLastSection(true);
  table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Keeps a few rows in view when the tables share a window at its smallest size.
  table->setMinimumHeight(96);
  return table;
}

// Search Again (tag 0) and Remove from List (tag 1); the second only while
// a row is selected.
SegmentedControl* makeRowSegments(RowArrayController& rows) {
  auto* segments = new SegmentedControl;
  segments->addSegment(CleanerViewController::tr("Search Again"), kReloadSegmentTag,
                       CleanerViewController::tr("Look for the installed copies once more"));
  segments->addSegment(CleanerViewController::tr("Remove from List"), kRemoveSegmentTag,
                       CleanerViewController::tr("Keep the selected copy: it is not removed"));
  // Asks for the selection afresh on each call, so it can serve signals with different arguments.
  // It holds the rows by reference, so they must live as long as the connections below.
  const auto update = [&rows, segments] {
    segments->setSegmentEnabled(1, rows.selection().hasSelection());
  };
  // The selection's own signal is not enough: a selection model that is reset along with its model
  // clears itself without emitting selectionChanged, and removing rows can take the selected one
  // away. Passing segments as the context ends the connections when that control is destroyed.
  QObject::connect(&rows.selection(), &QItemSelectionModel::selectionChanged, segments, update);
  QObject::connect(&rows, &QAbstractItemModel::modelReset, segments, update);
  QObject::connect(&rows, &QAbstractItemModel::rowsRemoved, segments, update);
  // No signal has arrived yet, so the starting state is set by hand.
  update();
  return segments;
}

}  // namespace

// Call it once, on a controller whose productTables is still empty: the loop below appends to that
// list, and the first two entries are then taken by position. The controller's actions can run
// from the event loop as soon as this returns, so everything they touch has to be set here or
// before.
void LoadCleanerInterface(CleanerViewController& controller) {
  controller.toolWindow = new ToolWindow;
  controller.toolWindow->setWindowTitle(CleanerViewController::tr("QuilCleanerTool"));
  controller.toolWindow->resize(kWindowSize);
  controller.toolWindow->setMinimumSize(kSmallestWindow);
  // The pages are made without a parent and pass to the window near the end of this function. The
  // step given to each one tells the page its place in the wizard.
  controller.introView = new WizardPage(
      Step::Introduction, CleanerViewController::tr("Welcome to QuilCleanerTool"),
      CleanerViewController::tr("This assistant removes Korvath Quillar and Korvath Perusa "
                                "from this Mac."));
  controller.eulaView = new WizardPage(
      Step::Licence, CleanerViewController::tr("Licence Agreement"),
      CleanerViewController::tr("Please read the licence agreement. Click Agree to accept its "
                                "terms and continue, or Disagree to quit."));
  controller.optionsView = new WizardPage(
      Step::Products, CleanerViewController::tr("Choose the Products to Remove"),
      CleanerViewController::tr(
          "QuilCleanerTool looks for every installed copy of the products you choose, in the "
          "users' Trash too. You confirm the copies on the next page; nothing is removed before "
          "then."));
  controller.confirmationView = new WizardPage(
      Step::Confirmation, CleanerViewController::tr("Confirm the Copies to Remove"),
      CleanerViewController::tr(
          "These copies were found and will be removed. To keep a copy, select it and click "
          "Remove from List; click Search Again to look once more."));
  controller.progressView = new WizardPage(
      Step::Removal, CleanerViewController::tr("Removing the Products"),
      CleanerViewController::tr(
          "The helper removes the copies with an administrator's rights. This can take a few "
          "minutes; the window stays open until it has finished."));

  // Introduction.
  controller.introView->content()->addWidget(makeText(CleanerViewController::tr(kIntroduction)));
  controller.introView->content()->addStretch();
  controller.introViewCancelButton =
      controller.introView->addButton(CleanerViewController::tr("Cancel"), Place::Left);
  controller.introViewNextButton =
      controller.introView->addButton(CleanerViewController::tr("Next"), Place::Right);
  // The default button is the one that moves the wizard forward; the other pages follow the same
  // rule.
  controller.introView->setDefaultButton(controller.introViewNextButton);

  // Agreement.
  controller.eulaTextArea = new QTextBrowser;
  // Otherwise a click on a link would make the browser load its target in place of the agreement.
  controller.eulaTextArea->setOpenLinks(false);
  controller.eulaView->content()->addWidget(controller.eulaTextArea);
  controller.eulaViewBackButton =
      controller.eulaView->addButton(CleanerViewController::tr("Back"), Place::Left);
  controller.eulaViewDisagreeButton =
      controller.eulaView->addButton(CleanerViewController::tr("Disagree"), Place::Right);
  controller.eulaViewAgreeButton =
      controller.eulaView->addButton(CleanerViewController::tr("Agree"), Place::Right);
  // Agree is the default here, while Disagree has to be chosen on purpose.
  controller.eulaView->setDefaultButton(controller.eulaViewAgreeButton);

  // Products, and the tables of their copies.
  QVBoxLayout* options = controller.optionsView->content();
  QVBoxLayout* copies = controller.confirmationView->content();
  // One pass fills two pages at once, so the check boxes and the tables come in the same order,
  // that of AllProducts().
  for (const products::Product* product : products::AllProducts()) {
    // Must be read before the entry is added, as the list is not empty after that.
    const bool first = controller.productTables.empty();
    // The reference is used within this pass only. The helpers are given the rows object, not the
    // entry, so no connection depends on the entry staying at its address when the next one is
    // added.
    CleanerViewController::ProductTable& table =
        controller.productTables.emplace_back(CleanerViewController::ProductTable{product});
    const QString title = translated(product->title);
    table.check = new QCheckBox(title);
    // The first check box gets 6 pixels above it and each later one 10, which sets the products
    // apart from one another.
    options->addSpacing(first ? 6 : 10);
    options->addWidget(table.check);
    options->addWidget(makeHint(translated(product->hint)));
    // The controller is the parent, so the rows do not depend on the table that shows them and go
    // when the controller does.
    table.rows = new RowArrayController(&controller);
    // The table is made first, so the rows are already bound to it when makeRowSegments() connects
    // to their selection.
    table.table = makeCopiesTable(*table.rows);
    table.segments = makeRowSegments(*table.rows);
    if (!first) copies->addSpacing(8);
    copies->addWidget(makeProductHeading(title));
    // Each table has stretch 1 and the segments 0, so the tables share the spare height equally
    // while the row buttons keep their own.
    copies->addWidget(table.table, 1);
    copies->addWidget(table.segments, 0, Qt::AlignLeft);
  }
  options->addStretch();
  // Relies on AllProducts() giving at least two products, Quillar's entry first and Perusa's
  // second; another order would swap the named members below. The references are taken after the
  // loop, when no more entries are added.
  const CleanerViewController::ProductTable& editors = controller.productTables[0];
  const CleanerViewController::ProductTable& viewers = controller.productTables[1];
  // These members point to the same objects as the entries do, so a change made through one is
  // seen through the other. A third product would get its controls from the loop but no named
  // members here.
  controller.checkQuillar = editors.check;
  controller.checkPerusa = viewers.check;
  controller.quilAppContentArray = editors.rows;
  controller.prsAppContentArray = viewers.rows;
  controller.confirmationViewQuilAppListTable = editors.table;
  controller.confirmationViewPrsAppListTable = viewers.table;
  controller.confirmationViewRemoveQuilAppButton = editors.segments;
  controller.confirmationViewRemovePrsAppButton = viewers.segments;
  controller.optionsViewBackButton =
      controller.optionsView->addButton(CleanerViewController::tr("Back"), Place::Left);
  controller.optionsViewNextButton =
      controller.optionsView->addButton(CleanerViewController::tr("Next"), Place::Right);
  controller.optionsView->setDefaultButton(controller.optionsViewNextButton);

  // Confirmation.
  controller.confirmationViewBackButton =
      controller.confirmationView->addButton(CleanerViewController::tr("Back"), Place::Left);
  // From here on the removal can begin, so the button is named for what it does rather than Next.
  controller.confirmationViewCleanButton =
      controller.confirmationView->addButton(CleanerViewController::tr("Remove"), Place::Right);
  controller.confirmationView->setDefaultButton(controller.confirmationViewCleanButton);

  // Progress.
  controller.processingLabel =
      makeProductHeading(CleanerViewController::tr("Starting the helper..."));
  controller.progressBar = new QProgressBar;
  // Progress is given as a percentage: a value of 50 fills half the bar.
  controller.progressBar->setRange(0, 100);
  controller.progressBar->setValue(0);
  // The two lines and the outcome below may hold paths, so they are all made as plain text that
  // cannot widen the window.
  controller.removingLabel = makeStatusLine();
  controller.stepLabel = makeStatusLine();
  controller.stepLabel->setForegroundRole(QPalette::PlaceholderText);
  controller.outcomeLabel = makeStatusLine();
  controller.outcomeLabel->setFrameShape(QFrame::StyledPanel);
  controller.outcomeLabel->setMargin(8);
  // Lets the person select the outcome and copy it, for instance into a message.
  controller.outcomeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A widget hidden explicitly stays hidden when its page is shown, so the empty frame does not
  // appear until the outcome label itself is shown.
  controller.outcomeLabel->hide();
  QVBoxLayout* progress = controller.progressView->content();
  progress->addSpacing(12);
  progress->addWidget(controller.processingLabel);
  progress->addWidget(controller.progressBar);
  progress->addWidget(controller.removingLabel);
  progress->addWidget(controller.stepLabel);
  progress->addSpacing(8);
  progress->addWidget(controller.outcomeLabel);
  progress->addStretch();
  controller.showLogButton =
      controller.progressView->addButton(CleanerViewController::tr("Show Log"), Place::Left);
  controller.doneButton =
      controller.progressView->addButton(CleanerViewController::tr("Done"), Place::Right);
  controller.progressView->setDefaultButton(controller.doneButton);
  // Both start disabled, and a disabled button emits no clicked(), so neither action can be
  // reached from here until the button is enabled.
  controller.showLogButton->setEnabled(false);
  controller.doneButton->setEnabled(false);

  // The window owns its pages from the start.
  for (WizardPage* page : {controller.introView, controller.eulaView, controller.optionsView,
                           controller.confirmationView, controller.progressView})
    controller.toolWindow->setContentView(page);

  // The actions take the control that was pressed, but clicked() carries only a checked flag, so
  // the lambda supplies the button itself. The button and action are captured by value because
  // they are parameters that end with this call. With the controller as context, the connection
  // ends when the controller is destroyed.
  const auto connectButton = [&controller](QPushButton* button,
                                           void (CleanerViewController::*action)(QObject*)) {
    QObject::connect(button, &QPushButton::clicked, &controller,
                     [&controller, button, action] { (controller.*action)(button); });
  };
  connectButton(controller.introViewNextButton, &CleanerViewController::introViewNextButtonPressed);
  connectButton(controller.introViewCancelButton,
                &CleanerViewController::introViewCancelButtonPressed);
  connectButton(controller.eulaViewAgreeButton, &CleanerViewController::eulaViewAgreeButtonPressed);
  connectButton(controller.eulaViewDisagreeButton,
                &CleanerViewController::eulaViewDisagreeButtonPressed);
  connectButton(controller.eulaViewBackButton, &CleanerViewController::eulaViewBackButtonPressed);
  connectButton(controller.optionsViewNextButton,
                &CleanerViewController::optionsViewNextButtonPressed);
  connectButton(controller.optionsViewBackButton,
                &CleanerViewController::optionsViewBackButtonPressed);
  connectButton(controller.confirmationViewCleanButton,
                &CleanerViewController::confirmationViewCleanButtonPressed);
  connectButton(controller.confirmationViewBackButton,
                &CleanerViewController::confirmationViewBackButtonPressed);
  connectButton(controller.showLogButton, &CleanerViewController::progressViewShowLogButtonPressed);
  connectButton(controller.doneButton, &CleanerViewController::progressViewDoneButtonPressed);
  // Goes through the list rather than the named members, so each product's segments are connected.
  // They share one slot, which receives what activated() passes, without the control added as
  // connectButton does.
  for (const CleanerViewController::ProductTable& table : controller.productTables)
    QObject::connect(table.segments, &SegmentedControl::activated, &controller,
                     &CleanerViewController::confirmationViewSegmentPressed);
}
