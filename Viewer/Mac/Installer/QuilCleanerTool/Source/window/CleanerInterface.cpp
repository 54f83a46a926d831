// The interface description of the wizard: the window, its five pages with
// their texts and controls, and the connections of the outlets and actions.
#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/CleanerViewController.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/RowArrayController.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/SegmentedControl.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/ToolWindow.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/WizardPage.h"

namespace {

using Place = WizardPage::ButtonPlace;
using Step = WizardPage::Step;

constexpr QSize kWindowSize(740, 520);
constexpr QSize kSmallestWindow(660, 480);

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
  return QCoreApplication::translate(text.context, text.source);
}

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
  line->setTextFormat(Qt::PlainText);
  line->setWordWrap(true);
  line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return line;
}

QTableView* makeCopiesTable(RowArrayController& rows) {
  auto* table = new QTableView;
  rows.bind(*table);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setAlternatingRowColors(true);
  table->setShowGrid(false);
  table->setWordWrap(false);
  table->setTextElideMode(Qt::ElideMiddle);
  table->verticalHeader()->hide();
  table->horizontalHeader()->setStretchLastSection(true);
  table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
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
  const auto update = [&rows, segments] {
    segments->setSegmentEnabled(1, rows.selection().hasSelection());
  };
  QObject::connect(&rows.selection(), &QItemSelectionModel::selectionChanged, segments, update);
  QObject::connect(&rows, &QAbstractItemModel::modelReset, segments, update);
  QObject::connect(&rows, &QAbstractItemModel::rowsRemoved, segments, update);
  update();
  return segments;
}

}  // namespace

void CleanerViewController::loadInterface() {
  toolWindow = new ToolWindow;
  toolWindow->setWindowTitle(tr("QuilCleanerTool"));
  toolWindow->resize(kWindowSize);
  toolWindow->setMinimumSize(kSmallestWindow);
  introView = new WizardPage(Step::Introduction, tr("Welcome to QuilCleanerTool"),
                             tr("This assistant removes Korvath Quillar and Korvath Perusa "
                                "from this Mac."));
  eulaView = new WizardPage(Step::Licence, tr("Licence Agreement"),
                            tr("Please read the licence agreement. Click Agree to accept its "
                               "terms and continue, or Disagree to quit."));
  optionsView = new WizardPage(
      Step::Products, tr("Choose the Products to Remove"),
      tr("QuilCleanerTool looks for every installed copy of the products you choose, in the "
         "users' Trash too. You confirm the copies on the next page; nothing is removed before "
         "then."));
  confirmationView = new WizardPage(
      Step::Confirmation, tr("Confirm the Copies to Remove"),
      tr("These copies were found and will be removed. To keep a copy, select it and click "
         "Remove from List; click Search Again to look once more."));
  progressView = new WizardPage(
      Step::Removal, tr("Removing the Products"),
      tr("The helper removes the copies with an administrator's rights. This can take a few "
         "minutes; the window stays open until it has finished."));

  // Introduction.
  introView->content()->addWidget(makeText(tr(kIntroduction)));
  introView->content()->addStretch();
  introViewCancelButton = introView->addButton(tr("Cancel"), Place::Left);
  introViewNextButton = introView->addButton(tr("Next"), Place::Right);
  introView->setDefaultButton(introViewNextButton);

  // Agreement.
  eulaTextArea = new QTextBrowser;
  eulaTextArea->setOpenLinks(false);
  eulaView->content()->addWidget(eulaTextArea);
  eulaViewBackButton = eulaView->addButton(tr("Back"), Place::Left);
  eulaViewDisagreeButton = eulaView->addButton(tr("Disagree"), Place::Right);
  eulaViewAgreeButton = eulaView->addButton(tr("Agree"), Place::Right);
  eulaView->setDefaultButton(eulaViewAgreeButton);

  // Products, and the tables of their copies.
  QVBoxLayout* options = optionsView->content();
  QVBoxLayout* copies = confirmationView->content();
  for (const products::Product* product : products::AllProducts()) {
    const bool first = productTables.empty();
    ProductTable& table = productTables.emplace_back(ProductTable{product});
    const QString title = translated(product->title);
    table.check = new QCheckBox(title);
    options->addSpacing(first ? 6 : 10);
    options->addWidget(table.check);
    options->addWidget(makeHint(translated(product->hint)));
    table.rows = new RowArrayController(this);
    table.table = makeCopiesTable(*table.rows);
    table.segments = makeRowSegments(*table.rows);
    if (!first) copies->addSpacing(8);
    copies->addWidget(makeProductHeading(title));
    copies->addWidget(table.table, 1);
    copies->addWidget(table.segments, 0, Qt::AlignLeft);
  }
  options->addStretch();
  const ProductTable& editors = productTables[0];
  const ProductTable& viewers = productTables[1];
  checkQuillar = editors.check;
  checkPerusa = viewers.check;
  quilAppContentArray = editors.rows;
  prsAppContentArray = viewers.rows;
  confirmationViewQuilAppListTable = editors.table;
  confirmationViewPrsAppListTable = viewers.table;
  confirmationViewRemoveQuilAppButton = editors.segments;
  confirmationViewRemovePrsAppButton = viewers.segments;
  optionsViewBackButton = optionsView->addButton(tr("Back"), Place::Left);
  optionsViewNextButton = optionsView->addButton(tr("Next"), Place::Right);
  optionsView->setDefaultButton(optionsViewNextButton);

  // Confirmation.
  confirmationViewBackButton = confirmationView->addButton(tr("Back"), Place::Left);
  confirmationViewCleanButton = confirmationView->addButton(tr("Remove"), Place::Right);
  confirmationView->setDefaultButton(confirmationViewCleanButton);

  // Progress.
  processingLabel = makeProductHeading(tr("Starting the helper..."));
  progressBar = new QProgressBar;
  progressBar->setRange(0, 100);
  progressBar->setValue(0);
  removingLabel = makeStatusLine();
  stepLabel = makeStatusLine();
  stepLabel->setForegroundRole(QPalette::PlaceholderText);
  outcomeLabel = makeStatusLine();
  outcomeLabel->setFrameShape(QFrame::StyledPanel);
  outcomeLabel->setMargin(8);
  outcomeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  outcomeLabel->hide();
  QVBoxLayout* progress = progressView->content();
  progress->addSpacing(12);
  progress->addWidget(processingLabel);
  progress->addWidget(progressBar);
  progress->addWidget(removingLabel);
  progress->addWidget(stepLabel);
  progress->addSpacing(8);
  progress->addWidget(outcomeLabel);
  progress->addStretch();
  showLogButton = progressView->addButton(tr("Show Log"), Place::Left);
  doneButton = progressView->addButton(tr("Done"), Place::Right);
  progressView->setDefaultButton(doneButton);
  showLogButton->setEnabled(false);
  doneButton->setEnabled(false);

  // The window owns its pages from the start.
  for (WizardPage* page : {introView, eulaView, optionsView, confirmationView, progressView})
    toolWindow->setContentView(page);

  const auto connectButton = [this](QPushButton* button,
                                    void (CleanerViewController::*action)(QObject*)) {
    connect(button, &QPushButton::clicked, this,
            [this, button, action] { (this->*action)(button); });
  };
  connectButton(introViewNextButton, &CleanerViewController::introViewNextButtonPressed);
  connectButton(introViewCancelButton, &CleanerViewController::introViewCancelButtonPressed);
  connectButton(eulaViewAgreeButton, &CleanerViewController::eulaViewAgreeButtonPressed);
  connectButton(eulaViewDisagreeButton, &CleanerViewController::eulaViewDisagreeButtonPressed);
  connectButton(eulaViewBackButton, &CleanerViewController::eulaViewBackButtonPressed);
  connectButton(optionsViewNextButton, &CleanerViewController::optionsViewNextButtonPressed);
  connectButton(optionsViewBackButton, &CleanerViewController::optionsViewBackButtonPressed);
  connectButton(confirmationViewCleanButton,
                &CleanerViewController::confirmationViewCleanButtonPressed);
  connectButton(confirmationViewBackButton,
                &CleanerViewController::confirmationViewBackButtonPressed);
  connectButton(showLogButton, &CleanerViewController::progressViewShowLogButtonPressed);
  connectButton(doneButton, &CleanerViewController::progressViewDoneButtonPressed);
  for (const ProductTable& table : productTables)
    connect(table.segments, &SegmentedControl::activated, this,
            &CleanerViewController::confirmationViewSegmentPressed);
}
