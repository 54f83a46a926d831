#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/RichTextRenderer.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace {

constexpr std::string_view kBullet = "\u2022";
// A list's indent step, in the twips of RTF's lists.
constexpr int kListIndentStep = 720;

// A point of the document is drawn as a pixel, as a Mac draws text on its
// screen: RTF's 12-point body text is as large as the window's own text,
// not the third larger that 96 pixels an inch would make it.
qreal pixelsOf(int twips) { return twips / 20.0; }

Qt::Alignment alignmentOf(richtext::Alignment alignment) {
  switch (alignment) {
    case richtext::Alignment::Center:
      return Qt::AlignHCenter;
    case richtext::Alignment::Right:
      return Qt::AlignRight;
    case richtext::Alignment::Justified:
      return Qt::AlignJustify;
    case richtext::Alignment::Left:
      break;
  }
  return Qt::AlignLeft;
}

QTextCharFormat formatOf(const richtext::CharacterStyle& style) {
  QTextCharFormat format;
  format.setFontWeight(style.bold ? QFont::Bold : QFont::Normal);
  format.setFontItalic(style.italic);
  format.setFontUnderline(style.underline);
  format.setProperty(QTextFormat::FontPixelSize, style.fontSize / 2);
  return format;
}

// A line break inside a paragraph is Qt's line separator; a new line
// would start a block.
QString textOf(const std::string& utf8) {
  QString text = QString::fromStdString(utf8);
  text.replace(QChar('\n'), QChar::LineSeparator);
  return text;
}

}  // namespace

void RenderRichText(const richtext::Document& document, QTextDocument& target) {
  target.clear();
  QTextCursor cursor(&target);
  QTextList* list = nullptr;
  bool firstBlock = true;
  for (const richtext::Paragraph& paragraph : document.paragraphs) {
    QTextBlockFormat block;
    block.setAlignment(alignmentOf(paragraph.alignment));
    block.setTopMargin(pixelsOf(paragraph.spaceBefore));
    block.setBottomMargin(pixelsOf(paragraph.spaceAfter));
    block.setRightMargin(pixelsOf(paragraph.rightIndent));
    const bool bulleted = paragraph.listMarker == kBullet;
    // A list draws its bullet in its own indent; other paragraphs keep
    // theirs, a hanging label included.
    if (!bulleted) {
      block.setLeftMargin(pixelsOf(paragraph.leftIndent));
      block.setTextIndent(pixelsOf(paragraph.firstLineIndent));
    }
    if (firstBlock) {
      cursor.setBlockFormat(block);
      firstBlock = false;
    } else {
      cursor.insertBlock(block);
    }
    if (bulleted) {
      if (list) {
        list->add(cursor.block());
      } else {
        QTextListFormat format;
        format.setStyle(QTextListFormat::ListDisc);
        format.setIndent(std::max(1, paragraph.leftIndent / kListIndentStep));
        list = cursor.createList(format);
      }
    } else {
      list = nullptr;
      if (!paragraph.listMarker.empty()) {
        const richtext::CharacterStyle style =
            paragraph.runs.empty() ? richtext::CharacterStyle{} : paragraph.runs.front().style;
        cursor.insertText(textOf(paragraph.listMarker + "\t"), formatOf(style));
      }
    }
    for (const richtext::Run& run : paragraph.runs)
      cursor.insertText(textOf(run.text), formatOf(run.style));
  }
}
