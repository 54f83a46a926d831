// The window's alerts as a person sees and answers them: the icon of their
// style, the message, the buttons in order with the first as the default,
// and the answer of the button chosen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerMessages.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/QtAlertPresenter.h"

namespace {

using ::testing::ElementsAreArray;

// What the alert showed, copied out while it was up, so that a test can compare it after the modal
// call has returned.
struct Seen {
  QMessageBox::Icon icon;
  std::string text;
  std::vector<std::string> buttons;  // in the alert's order
  std::string defaultButton;
  // Stays empty when the box has no escape button; the same holds for the default button above.
  std::string escapeButton;
  Qt::WindowModality modality;
};

// The alerts' buttons as a German window titles them.
class GermanButtons final : public Translator {
 public:
  // Only the Cancel title is translated and other texts pass through unchanged, so OK keeps its
  // title in the German case. The string view makes this a comparison of characters, not of
  // addresses.
  std::string translate(ToolText text) const override {
    if (text.source == std::string_view(kCancelButton.source)) return "Abbrechen";
    return text.source;
  }
};

// Looks at the alert once it is up, then answers it with `answer`.
int presentAndAnswer(const platform::Alert& alert, Seen& seen,
                     std::function<void(QMessageBox&)> answer,
                     const Translator& texts = EnglishTexts()) {
  // The modal call below blocks until the alert is answered, so the looking and answering must
  // happen inside its event loop. This timer does that, polling every 5 ms until a visible message
  // box is the active modal widget.
  QTimer look;
  look.setInterval(5);
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    // Stopped before the answer is given, so the alert is inspected and answered once even if the
    // answer runs events of its own.
    look.stop();
    seen.icon = box->icon();
    seen.text = box->text().toStdString();
    seen.modality = box->windowModality();
    // Walks the titles the alert asked for, not the box's buttons, whose order may differ. A title
    // without a button is left out of the record, which then fails the comparison. An alert
    // without titles is expected to show a single OK.
    for (const std::string& title :
         alert.buttonTitles.empty() ? std::vector<std::string>{"OK"} : alert.buttonTitles) {
      for (QAbstractButton* button : box->buttons())
        if (button->text().toStdString() == title) seen.buttons.push_back(title);
    }
    if (box->defaultButton()) seen.defaultButton = box->defaultButton()->text().toStdString();
    if (box->escapeButton()) seen.escapeButton = box->escapeButton()->text().toStdString();
    answer(*box);
  });
  // Has to start before the modal call. The callback's references to local variables stay valid
  // because that call returns before they go.
  look.start();
  return makeMessageBoxAlertPresenter(texts)->runModal(alert);
}

// Gives null when no button has the title; the case that clicks the result directly relies on its
// alert having a Cancel button.
QAbstractButton* buttonTitled(QMessageBox& box, const char* title) {
  for (QAbstractButton* button : box.buttons())
    if (button->text() == title) return button;
  return nullptr;
}

TEST(MessageBoxAlertsTest, ShowTheStyleMessageAndButtonsAndAnswerTheButtonChosen) {
  // Declared before the cases because the last one keeps a reference to it.
  const GermanButtons german;
  const struct Case {
    platform::AlertStyle style;
    std::vector<std::string> buttons;
    std::function<void(QMessageBox&)> answer;
    QMessageBox::Icon icon;
    const char* escape;
    // The first button answers 1000 and the second 1001. With OK and Cancel, Return gives 1000 and
    // Escape 1001; an alert without titles has OK as its escape button too, so closing it gives
    // 1000.
    int answered;
    // A reference with a default, so that only the German case has to name its texts.
    const Translator& texts = EnglishTexts();
  } cases[] = {
      {platform::AlertStyle::Critical,
       {"OK", "Cancel"},
       [](QMessageBox& box) { buttonTitled(box, "Cancel")->click(); },
       QMessageBox::Critical,
       "Cancel",
       1001},
      {platform::AlertStyle::Warning,
       {"OK", "Cancel"},
       [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); },
       QMessageBox::Warning,
       "Cancel",
       1000},
      {platform::AlertStyle::Warning,
       {"OK", "Cancel"},
       [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); },
       QMessageBox::Warning,
       "Cancel",
       1001},
      {platform::AlertStyle::Informational,
       {},
       [](QMessageBox& box) { box.close(); },
       QMessageBox::Information,
       "OK",
       1000},
      // Escape chooses Cancel in the person's language.
      {platform::AlertStyle::Warning,
       {"OK", "Abbrechen"},
       [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); },
       QMessageBox::Warning,
       "Abbrechen",
       1001,
       german},
  };
  for (const Case& test : cases) {
    Seen seen{};
    const int answered = presentAndAnswer(
        {.style = test.style, .messageText = "The message.", .buttonTitles = test.buttons}, seen,
        test.answer, test.texts);
    EXPECT_EQ(answered, test.answered);
    EXPECT_EQ(seen.icon, test.icon);
    EXPECT_EQ(seen.text, "The message.");
    EXPECT_THAT(seen.buttons, ElementsAreArray(test.buttons.empty() ? std::vector<std::string>{"OK"}
                                                                    : test.buttons));
    // OK is the first title in each case that gives titles, and the button supplied when there are
    // none.
    EXPECT_EQ(seen.defaultButton, "OK");
    EXPECT_EQ(seen.escapeButton, test.escape);
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
  }
}

TEST(MessageBoxAlertsTest, NamesInTheMessageAndTheExplanationAreShownAsWrittenNotAsMarkup) {
  const platform::Alert alert{.style = platform::AlertStyle::Warning,
                              .messageText = "<b>Korvath</b> Perusa is running.",
                              .informativeText =
                                  "Still installed: /Users/a/.Trash/<i>K</i>.app\n"
                                  "The log lists every item."};
  // Text and format are collected together: the characters alone would match even if the label
  // rendered them as markup.
  std::vector<std::pair<std::string, Qt::TextFormat>> labels;
  Seen seen{};
  presentAndAnswer(alert, seen, [&](QMessageBox& box) {
    // Searches all labels inside the box, as the message and the explanation are separate ones.
    // Labels without text, such as the one holding the icon, are passed over.
    for (QLabel* label : box.findChildren<QLabel*>())
      if (!label->text().isEmpty())
        labels.emplace_back(label->text().toStdString(), label->textFormat());
    // Any answer would do here; the click is needed to let the modal call return.
    box.defaultButton()->click();
  });
  // Qt's automatic format would take the tags for rich text and hide them, so plain text has to be
  // set on both labels.
  EXPECT_THAT(labels,
              ::testing::UnorderedElementsAre(std::pair(alert.messageText, Qt::PlainText),
                                              std::pair(alert.informativeText, Qt::PlainText)));
}

}  // namespace
