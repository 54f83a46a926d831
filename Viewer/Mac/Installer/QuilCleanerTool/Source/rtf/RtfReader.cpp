/*
 * Reads RTF into paragraphs of styled runs in one forward pass. read() sends each byte to the
 * group, control or text handling; characters to be kept pass through emit(), which joins
 * surrogates, and append(), which files them by the current group's destination. Formatting lives
 * on a stack of group states, copied when a group opens and dropped when it closes, and a
 * paragraph takes its layout from the top of the stack only when it ends. A reader serves one
 * read(), which moves the document out.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/rtf/RtfReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using richtext::Alignment;
using richtext::CharacterStyle;
using richtext::Document;
using richtext::Paragraph;

// Ten digits come to 9999999999 at most, which a 64-bit value holds easily before it is cut to the
// int range.
constexpr std::size_t kMaxParameterDigits = 10;
constexpr int kMaxUnicodeSkip = 16;
// Twips: 22 inches, beyond any page.
constexpr int kMaxDistance = 31680;
// Half points.
constexpr int kMinFontSize = 2;
constexpr int kMaxFontSize = 800;
constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr std::string_view kBullet = "\u2022";

// 0x80 to 0x9F of Windows-1252; the rest of the upper half is Latin-1.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Destinations whose text is no part of the document's body.
constexpr std::string_view kSkippedDestinations[] = {
    "author",    "bkmkend",    "bkmkstart",    "buptim",
    "colortbl",  "comment",    "company",      "creatim",
    "datastore", "doccomm",    "docvar",       "falt",
    "filetbl",   "fldinst",    "fonttbl",      "footer",
    "footerf",   "footerl",    "footerr",      "footnote",
    "ftncn",     "ftnsep",     "ftnsepc",      "generator",
    "header",    "headerf",    "headerl",      "headerr",
    "info",      "keywords",   "latentstyles", "listoverridetable",
    "listtable", "nonshppict", "object",       "operator",
    "pgdsctbl",  "pict",       "printim",      "private",
    "revtbl",    "revtim",     "rsidtbl",      "stylesheet",
    "subject",   "tc",         "template",     "themedata",
    "title",     "txe",        "xe",           "xmlnstbl"};

// Words that stand for one character.
struct SymbolWord {
  std::string_view name;
  char32_t character;
};
// A table cell becomes a tab and \row ends the paragraph, so a table row reads as one tabbed line.
constexpr SymbolWord kSymbolWords[] = {
    {"bullet", 0x2022},    {"emdash", 0x2014},    {"endash", 0x2013}, {"emspace", 0x2003},
    {"enspace", 0x2002},   {"qmspace", 0x2005},   {"lquote", 0x2018}, {"rquote", 0x2019},
    {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"zwj", 0x200D},    {"zwnj", 0x200C},
    {"line", U'\n'},       {"tab", U'\t'},        {"cell", U'\t'}};

// All kinds of underline come down to the one flag of CharacterStyle.
constexpr std::string_view kUnderlineOn[] = {"ul",    "uld",      "uldash", "uldashd", "uldashdd",
                                             "uldb",  "ulhwave",  "ulth",   "ulw",     "ulwave",
                                             "ulthd", "ulthdash", "ulldash"};

template <std::size_t N>
bool isOneOf(std::string_view name, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Compares ASCII ranges because std::isalpha depends on the locale and is undefined for negative
// char values.
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<int> hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// Outside the table's range the byte is its own code point: 0xE9 stays U+00E9.
char32_t fromWindows1252(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte;
}

void appendUtf8(std::string& text, char32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int clamped(int value, int low, int high) { return std::clamp(value, low, high); }

// Repeats until a pass removes nothing, as blanks may be mixed. They are strings rather than chars
// because the no-break space takes two bytes in UTF-8. The result points into the caller's text.
std::string_view trimmedMarker(std::string_view marker) {
  constexpr std::string_view kBlanks[] = {" ", "\t", "\u00A0"};
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    for (std::string_view blank : kBlanks) {
      if (marker.starts_with(blank)) {
        marker.remove_prefix(blank.size());
        trimmed = true;
      }
      if (marker.ends_with(blank)) {
        marker.remove_suffix(blank.size());
        trimmed = true;
      }
    }
  }
  return marker;
}

// A label that counts ("1.", "a)", "iv.") is kept; any other mark is a
// bullet, whatever glyph of whatever font it was drawn with. A label ends
// at its first tab or break: what follows is no part of it.
std::string listMarkerFrom(std::string_view written) {
  // Trimmed before the cut, or a leading tab would leave nothing: "\t1.\tText" becomes "1.\tText"
  // and then "1.".
  std::string_view marker = trimmedMarker(written);
  marker = trimmedMarker(marker.substr(0, marker.find_first_of("\t\n")));
  // The limit of 8 is in bytes. "iv." passes by its last character and "12" by its digits, while
  // "o" or an empty label becomes a bullet.
  const bool counts = !marker.empty() && marker.size() <= 8 &&
                      (std::any_of(marker.begin(), marker.end(), isDigit) || marker.back() == '.' ||
                       marker.back() == ')');
  return std::string(counts ? marker : kBullet);
}

// Stays in force from paragraph to paragraph until \pard resets it or its group closes.
struct ParagraphStyle {
  Alignment alignment = Alignment::Left;
  int leftIndent = 0;
  int firstLineIndent = 0;
  int rightIndent = 0;
  int spaceBefore = 0;
  int spaceAfter = 0;
  bool listItem = false;  // \ls
};

enum class Destination { Text, Skipped, ListMarker };

// Everything a closing brace must restore belongs here; what has to survive the group, such as the
// pending marker, is kept in the reader.
struct GroupState {
  CharacterStyle character;
  ParagraphStyle paragraph;
  int unicodeSkip = 1;
  Destination destination = Destination::Text;
};

class RtfReader {
 public:
  explicit RtfReader(std::string_view rtf) : input_(rtf) {}

  Document read() {
    groups_.emplace_back();
    while (at_ < input_.size()) {
      // Comes before all other handling, so that nothing inside a group left out can act on the
      // state.
      if (unreadDepth_ > 0) {
        skipUnreadGroup();
        continue;
      }
      const char c = input_[at_++];
      if (c == '{') {
        openGroup();
      } else if (c == '}') {
        closeGroup();
        // Whatever follows the document's last brace is not read.
        if (groups_.size() == 1) break;  // the document's group has ended
      } else if (c == '\\') {
        readControl();
      } else if (c != '\r' && c != '\n') {
        character(fromWindows1252(static_cast<unsigned char>(c)));
      }
    }
    // Text after the last \par still makes a paragraph. It is forced because input that breaks off
    // may leave the reader in a group whose destination is not the body.
    if (!paragraph_.runs.empty() || !pendingMarker_.empty()) endParagraph(/*force=*/true);
    return std::move(document_);
  }

 private:
  GroupState& state() { return groups_.back(); }

  void openGroup() {
    // groups_ holds the state outside every group too.
    if (groups_.size() > static_cast<std::size_t>(kRtfMaxGroupDepth)) {
      // Counts the brace just read. Nothing is pushed for this group, so skipUnreadGroup() must
      // also take its closing brace, or closeGroup() would drop the state of an outer group.
      unreadDepth_ = 1;
      return;
    }
    groups_.push_back(groups_.back());
    skipLeft_ = 0;
  }

  void closeGroup() {
    // The state outside every group is never popped, since state() needs an entry to return.
    if (groups_.size() <= 1) return;
    const Destination closing = groups_.back().destination;
    groups_.pop_back();
    skipLeft_ = 0;
    // Groups nested in a label inherit its destination, so the label is complete only when the
    // state beneath is no longer ListMarker.
    if (closing == Destination::ListMarker && state().destination != Destination::ListMarker)
      pendingMarker_ = listMarkerFrom(marker_);
  }

  // Braces inside are counted, escaped ones are not; nothing is kept.
  void skipUnreadGroup() {
    const char c = input_[at_++];
    if (c == '\\') {
      if (at_ < input_.size()) ++at_;
    } else if (c == '{') {
      ++unreadDepth_;
    } else if (c == '}') {
      --unreadDepth_;
    }
  }

  // A fallback character of the last \u is dropped instead of acting.
  bool consumeSkip() {
    if (skipLeft_ == 0) return false;
    --skipLeft_;
    return true;
  }

  void readControl() {
    if (at_ >= input_.size()) return;
    const char c = input_[at_];
    if (isAsciiLetter(c)) {
      readControlWord();
      return;
    }
    ++at_;
    if (c == '\'') {
      readHexEscape();
      return;
    }
    // A control symbol counts as one fallback character, and a dropped one has no effect.
    if (consumeSkip()) return;
    switch (c) {
      case '\\':
      case '{':
      case '}':
        emit(static_cast<unsigned char>(c));
        break;
      case '~':
        emit(0x00A0);
        break;
      case '_':
        emit(0x2011);
        break;
      case '*':
        // What follows is a destination to leave out unless understood;
        // none of those concern the body's text.
        state().destination = Destination::Skipped;
        break;
      // A backslash before a line break ends the paragraph as \par does. With "\r\n" the second
      // character is left over, and read() ignores it.
      case '\r':
      case '\n':
        endParagraph();
        break;
      default:
        break;  // an optional hyphen, an index mark or an unknown symbol
    }
  }

  // Starts at the first letter and takes the name, an optional number and one blank: "\fs28 Text"
  // gives "fs" with 28, and the text begins at "T".
  void readControlWord() {
    const std::size_t start = at_;
    while (at_ < input_.size() && isAsciiLetter(input_[at_])) ++at_;
    const std::string_view name = input_.substr(start, at_ - start);
    std::optional<int> parameter;
    bool negative = false;
    // A hyphen belongs to the word only when a digit follows; otherwise it stays in the input as
    // text.
    if (at_ + 1 < input_.size() && input_[at_] == '-' && isDigit(input_[at_ + 1])) {
      negative = true;
      ++at_;
    }
    if (at_ < input_.size() && isDigit(input_[at_])) {
      std::int64_t value = 0;
      // Digits beyond the limit are still consumed, or they would show up as text.
      for (std::size_t digits = 0; at_ < input_.size() && isDigit(input_[at_]); ++at_, ++digits)
        if (digits < kMaxParameterDigits) value = value * 10 + (input_[at_] - '0');
      // The cut comes before the sign is applied, so the negated value fits an int too.
      value = std::min<std::int64_t>(value, INT32_MAX);
      parameter = static_cast<int>(negative ? -value : value);
    }
    // Only one blank ends the word; a second one is text.
    if (at_ < input_.size() && input_[at_] == ' ') ++at_;
    controlWord(name, parameter);
  }

  void readHexEscape() {
    int value = 0;
    int digits = 0;
    // Stops at the first character that is no hex digit and leaves it to be read as text. For \'e9
    // the value is 14 * 16 + 9 = 233.
    for (; digits < 2 && at_ < input_.size(); ++digits, ++at_) {
      const auto digit = hexValue(input_[at_]);
      if (!digit) break;
      value = value * 16 + *digit;
    }
    // Asked only after the digits are read, because the whole escape is one fallback character.
    if (consumeSkip()) return;
    // A damaged escape stands for nothing.
    if (digits == 2) emit(fromWindows1252(static_cast<unsigned char>(value)));
  }

  void skipBinary(std::optional<int> length) {
    if (!length || *length <= 0) return;
    // Binary data may hold braces and backslashes, so it is jumped over unread. A length beyond
    // the input stops at its end.
    at_ += std::min<std::size_t>(static_cast<std::size_t>(*length), input_.size() - at_);
  }

  void controlWord(std::string_view name, std::optional<int> parameter) {
    // Handled before the fallback test, since the data must be passed over even when the word
    // itself is to be dropped. The word and its data count as one.
    if (name == "bin") {
      skipBinary(parameter);
      consumeSkip();
      return;
    }
    if (consumeSkip()) return;
    GroupState& group = state();
    // Lasts until the group closes and the outer state returns; groups opened meanwhile copy it.
    if (isOneOf(name, kSkippedDestinations)) {
      group.destination = Destination::Skipped;
      return;
    }
    if (group.destination == Destination::Skipped) return;
    if (name == "listtext" || name == "pntext") {
      // Only body text can turn into a label, so a label word inside another label does not clear
      // what has been gathered.
      if (group.destination == Destination::Text) {
        group.destination = Destination::ListMarker;
        marker_.clear();
      }
      return;
    }

    // A switch is on without a number: \b and \b1 turn bold on, \b0 turns it off.
    const bool on = !parameter || *parameter != 0;
    CharacterStyle& character = group.character;
    ParagraphStyle& paragraph = group.paragraph;
    const int distance = clamped(parameter.value_or(0), -kMaxDistance, kMaxDistance);
    for (const SymbolWord& symbol : kSymbolWords) {
      if (name == symbol.name) {
        emit(symbol.character);
        return;
      }
    }
    // The document has no sections, pages or tables, so these words are only paragraph ends here.
    if (name == "par" || name == "sect" || name == "page" || name == "row") {
      endParagraph();
    } else if (name == "pard") {
      // Also clears the list mark, but leaves the character style alone.
      paragraph = ParagraphStyle{};
    } else if (name == "plain") {
      character = CharacterStyle{};
    } else if (name == "b") {
      character.bold = on;
    } else if (name == "i") {
      character.italic = on;
    } else if (isOneOf(name, kUnderlineOn)) {
      character.underline = on;
    } else if (name == "ulnone") {
      character.underline = false;
    } else if (name == "fs") {
      // The number is in half points: \fs28 is 14 points, and \fs without a number gives the
      // default.
      character.fontSize =
          clamped(parameter.value_or(richtext::kDefaultFontSize), kMinFontSize, kMaxFontSize);
    } else if (name == "li") {
      paragraph.leftIndent = distance;
    } else if (name == "fi") {
      paragraph.firstLineIndent = distance;
    } else if (name == "ri") {
      paragraph.rightIndent = distance;
    } else if (name == "sb") {
      paragraph.spaceBefore = std::max(distance, 0);
    } else if (name == "sa") {
      paragraph.spaceAfter = std::max(distance, 0);
    } else if (name == "ql" || name == "qc" || name == "qr" || name == "qj") {
      paragraph.alignment = name == "qc"   ? Alignment::Center
                            : name == "qr" ? Alignment::Right
                            : name == "qj" ? Alignment::Justified
                                           : Alignment::Left;
    } else if (name == "ls") {
      // Gives a bullet at the paragraph's end, unless a label was read for it.
      paragraph.listItem = true;
    } else if (name == "uc") {
      group.unicodeSkip = clamped(parameter.value_or(1), 0, kMaxUnicodeSkip);
    } else if (name == "u" && parameter) {
      // A signed 16-bit number, as most writers give it.
      int code = *parameter < 0 ? *parameter + 0x10000 : *parameter;
      // For example, -10179 has become 55357, the high surrogate 0xD83D, which emit() holds until
      // its partner comes.
      if (code < 0 || code > 0x10FFFF) code = kReplacementCharacter;
      emit(static_cast<char32_t>(code));
      skipLeft_ = group.unicodeSkip;
    }
  }

  // A character of the text, unless it is the fallback of a \u.
  void character(char32_t c) {
    if (!consumeSkip()) emit(c);
  }

  // Joins surrogate halves, which \u gives one at a time.
  void emit(char32_t c) {
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A half still waiting when another high one arrives has lost its partner, so its
      // replacement goes out first.
      flushHighSurrogate();
      highSurrogate_ = c;
      return;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) {
      if (!highSurrogate_) {
        append(kReplacementCharacter);
        return;
      }
      // Each half gives ten bits: 0xD83D and 0xDE00 make 0x10000 + 0xF400 + 0x200 = 0x1F600. The
      // waiting half is then cleared, or the flush below would add a replacement character.
      c = 0x10000 + ((*highSurrogate_ - 0xD800) << 10) + (c - 0xDC00);
      highSurrogate_.reset();
    }
    flushHighSurrogate();
    append(c);
  }

  void flushHighSurrogate() {
    if (!highSurrogate_) return;
    highSurrogate_.reset();
    append(kReplacementCharacter);
  }

  void append(char32_t c) {
    // Control characters other than tabs and breaks are no text.
    if ((c < 0x20 && c != U'\t' && c != U'\n') || c == 0x7F) return;
    GroupState& group = state();
    if (group.destination == Destination::ListMarker) {
      appendUtf8(marker_, c);
      return;
    }
    if (group.destination != Destination::Text) return;
    // A run begins only when a character arrives in a new style, so style words with no text
    // between them leave no empty runs.
    if (paragraph_.runs.empty() || paragraph_.runs.back().style != group.character)
      paragraph_.runs.push_back({{}, group.character});
    appendUtf8(paragraph_.runs.back().text, c);
  }

  void endParagraph(bool force = false) {
    // A paragraph end inside a label or a skipped group does not break the body's paragraph.
    if (!force && state().destination != Destination::Text) return;
    // Must come before the runs are moved out, so that a lone half ends up in this paragraph and
    // not the next.
    flushHighSurrogate();
    Paragraph paragraph = std::move(paragraph_);
    paragraph_ = Paragraph{};
    // The layout in force at the end counts for the whole paragraph, even if it was set halfway
    // through.
    const ParagraphStyle& style = state().paragraph;
    paragraph.alignment = style.alignment;
    paragraph.leftIndent = style.leftIndent;
    paragraph.firstLineIndent = style.firstLineIndent;
    paragraph.rightIndent = style.rightIndent;
    paragraph.spaceBefore = style.spaceBefore;
    paragraph.spaceAfter = style.spaceAfter;
    // A label that was read wins over the \ls mark, and both win over a bullet typed into the
    // text.
    if (!pendingMarker_.empty()) {
      paragraph.listMarker = std::move(pendingMarker_);
      // A moved-from string may still hold text, which would give the next paragraph the same
      // label.
      pendingMarker_.clear();
    } else if (style.listItem) {
      paragraph.listMarker = kBullet;
    } else if (style.leftIndent > 0 && style.firstLineIndent < 0) {
      takeWrittenBullet(paragraph);
    }
    // Empty paragraphs are kept, so blank lines in the text survive.
    document_.paragraphs.push_back(std::move(paragraph));
  }

  // A hanging indent whose text begins with a bullet and a blank is a
  // list item written by hand.
  static void takeWrittenBullet(Paragraph& paragraph) {
    // Looks at the joined text because the bullet and its blank may lie in runs of different
    // styles.
    const std::string text = richtext::PlainText(paragraph);
    if (!text.starts_with(kBullet) || text.size() == kBullet.size()) return;
    const char after = text[kBullet.size()];
    if (after != ' ' && after != '\t') return;
    paragraph.listMarker = kBullet;
    // Three bytes for the bullet and one for the blank. If the bullet is a run of its own, the
    // first round takes 3 and erases that run, and the second takes 1 from the next.
    std::size_t drop = kBullet.size() + 1;
    auto& runs = paragraph.runs;
    while (drop > 0 && !runs.empty()) {
      const std::size_t here = std::min(drop, runs.front().text.size());
      runs.front().text.erase(0, here);
      drop -= here;
      if (runs.front().text.empty()) runs.erase(runs.begin());
    }
  }

  // Only a view, so the text must outlive the reader; the document holds copies and does not
  // depend on it.
  const std::string_view input_;
  std::size_t at_ = 0;
  // The first one is the state outside every group.
  std::vector<GroupState> groups_;
  // Groups opened beyond the depth bound, being left out.
  int unreadDepth_ = 0;
  // Fallback characters of the last \u still to drop.
  int skipLeft_ = 0;
  std::optional<char32_t> highSurrogate_;
  // The label of a list item, while its \listtext group is read, and once
  // it has been read, for the paragraph it belongs to.
  std::string marker_;
  std::string pendingMarker_;
  Paragraph paragraph_;
  Document document_;
};

// Allows a byte order mark and then blanks before the opening brace, and does not look at the
// version number.
bool beginsAsRtf(std::string_view rtf) {
  if (rtf.starts_with("\xEF\xBB\xBF")) rtf.remove_prefix(3);
  const auto start = rtf.find_first_not_of(" \t\r\n");
  return start != std::string_view::npos && rtf.substr(start).starts_with("{\\rtf");
}

}  // namespace

platform::Result<richtext::Document> ReadRtf(std::string_view rtf) {
  if (!beginsAsRtf(rtf)) {
    return platform::Error(platform::ErrorCode::InvalidFormat, "read RTF", "",
                           "The text is not RTF: it does not begin with “{\\rtf”.");
  }
  if (rtf.starts_with("\xEF\xBB\xBF")) rtf.remove_prefix(3);
  // The check above has shown that a brace is there, so find() cannot fail. Starting at it makes
  // the document's group the first one opened, which the end test in read() relies on.
  return RtfReader(rtf.substr(rtf.find('{'))).read();
}
