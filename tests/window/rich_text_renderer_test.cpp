// A rich-text document as the agreement's view draws it.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/RichTextRenderer.h"

namespace {

using richtext::Alignment;
using richtext::CharacterStyle;
using richtext::Document;
using richtext::Paragraph;

// The document goes through RenderRichText once, and the five blocks drawn are then walked in
// order with next(). Spacing and indents come out divided by 20 (240 to 12, 300 to 15, -360 to
// -18) and the font size halved (36 to 18 pixels).
TEST(RichTextRendererTest, DrawsStylesAlignmentIndentsBreaksAndLists) {
  const CharacterStyle heading{.bold = true, .fontSize = 36};
  const CharacterStyle italic{.italic = true};
  Document document;
  document.paragraphs = {
      {.runs = {{"Title", heading}}, .alignment = Alignment::Center, .spaceAfter = 240},
      {.runs = {{"plain ", {}}, {"slanted", italic}, {"\nnext line", {}}}, .leftIndent = 300},
      {.runs = {{"first", {}}}, .leftIndent = 720, .firstLineIndent = -360, .listMarker = "\u2022"},
      {.runs = {{"second", {}}},
       .leftIndent = 720,
       .firstLineIndent = -360,
       .listMarker = "\u2022"},
      {.runs = {{"counted", {}}}, .leftIndent = 720, .firstLineIndent = -360, .listMarker = "2."},
  };
  QTextDocument drawn;
  // Text already in the target must be replaced: were it kept, the blocks counted and read below
  // would not match.
  drawn.setPlainText("what was there before");
  RenderRichText(document, drawn);

  ASSERT_EQ(drawn.blockCount(), 5);
  QTextBlock block = drawn.firstBlock();
  EXPECT_EQ(block.text(), "Title");
  EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_DOUBLE_EQ(block.blockFormat().bottomMargin(), 12);
  const QTextCharFormat title = block.begin().fragment().charFormat();
  EXPECT_EQ(title.fontWeight(), QFont::Bold);
  EXPECT_EQ(title.intProperty(QTextFormat::FontPixelSize), 18);

  block = block.next();
  // The newline inside a run becomes a line separator, which breaks the line without starting a
  // new block.
  EXPECT_EQ(block.text(), QString("plain slanted") + QChar::LineSeparator + "next line");
  EXPECT_DOUBLE_EQ(block.blockFormat().leftMargin(), 15);
  bool sawItalic = false;
  // A block is split into fragments where the character format changes, so the italic word must
  // turn up as a fragment of its own.
  for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
    sawItalic |=
        fragment.fragment().text() == "slanted" && fragment.fragment().charFormat().fontItalic();
  EXPECT_TRUE(sawItalic);

  const QTextBlock first = block.next();
  const QTextBlock second = first.next();
  ASSERT_NE(first.textList(), nullptr);
  EXPECT_EQ(first.textList(), second.textList()) << "one list for adjacent items";
  EXPECT_EQ(first.textList()->format().style(), QTextListFormat::ListDisc);
  EXPECT_EQ(second.text(), "second");

  const QTextBlock counted = second.next();
  // A "2." marker makes no QTextList: it is written into the text, with a tab after it.
  EXPECT_EQ(counted.textList(), nullptr);
  EXPECT_EQ(counted.text(), "2.\tcounted");
  EXPECT_DOUBLE_EQ(counted.blockFormat().textIndent(), -18);
}

}  // namespace
