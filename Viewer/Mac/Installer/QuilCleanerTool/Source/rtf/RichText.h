// A small rich-text document, as much as the agreement text uses: paragraphs
// of styled runs, with alignment, indents, spacing and list items. The RTF
// reader makes it; the window draws it.
#pragma once

#include <string>
#include <vector>

namespace richtext {

// Sizes and distances are in the units of RTF: font sizes in half points,
// indents and spacing in twips (a twentieth of a point).
inline constexpr int kDefaultFontSize = 24;

struct CharacterStyle {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int fontSize = kDefaultFontSize;

  bool operator==(const CharacterStyle&) const = default;
};

// UTF-8 text; "\n" is a line break inside the paragraph, "\t" a tab.
struct Run {
  std::string text;
  CharacterStyle style;

  bool operator==(const Run&) const = default;
};

enum class Alignment { Left, Center, Right, Justified };

struct Paragraph {
  std::vector<Run> runs;
  Alignment alignment = Alignment::Left;
  int leftIndent = 0;
  // Relative to the left indent; negative for a hanging indent.
  int firstLineIndent = 0;
  int rightIndent = 0;
  int spaceBefore = 0;
  int spaceAfter = 0;
  // Empty unless the paragraph is a list item: then "•" for a bullet, or the
  // item's label as written ("1.", "a)").
  std::string listMarker;

  bool operator==(const Paragraph&) const = default;
};

struct Document {
  std::vector<Paragraph> paragraphs;
};

// The text of a paragraph without its styles.
inline std::string PlainText(const Paragraph& paragraph) {
  std::string text;
  for (const Run& run : paragraph.runs) text += run.text;
  return text;
}

}  // namespace richtext
