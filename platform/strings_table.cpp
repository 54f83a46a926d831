/*
 * Turns the bytes of a strings table into a map from key to text, in UTF-8 throughout.
 * parseStringsTable chooses the route: a binary property list goes straight to the property-list
 * reader, and other input is first decoded to UTF-8, then read as an XML property list or as "key"
 * = "value"; text. StringsTextParser walks that text once with a single position that its methods
 * share and move forward. The first error ends the parse, and no partial table is returned.
 */
#include "platform/strings_table.h"

#include <cstdint>
#include <optional>

#include "platform/plist.h"
#include "platform/utf8.h"

namespace platform {
namespace {

using Table = std::map<std::string, std::string>;

// Adds the closing period itself, so reasons are passed without one.
Error malformed(std::string_view reason) {
  return Error(ErrorCode::InvalidFormat, "parse strings table", "",
               "The data couldn’t be read because it isn’t in the correct format: " +
                   std::string(reason) + ".");
}

// Does not look for surrogates: both callers join or reject them first. A joined pair is at most
// 0x10FFFF, so four bytes are enough. For example, 0x20AC takes the three-byte branch and becomes
// E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool isHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

Result<std::string> decodeUtf16(std::string_view bytes, bool bigEndian) {
  // An even length is what lets unitAt() read bytes[i + 1] at the last unit.
  if (bytes.size() % 2 != 0) return malformed("UTF-16 text of odd length");
  const auto unitAt = [&](std::size_t i) -> std::uint32_t {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (first << 8 | second) : (second << 8 | first);
  };
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    std::uint32_t unit = unitAt(i);
    if (isHighSurrogate(unit) && i + 2 < bytes.size() && isLowSurrogate(unitAt(i + 2))) {
      // Each half carries ten bits above 0x10000. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600. The extra step of `i` passes over the low half, which would otherwise be reported
      // as unpaired.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00);
      i += 2;
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      return malformed("unpaired UTF-16 surrogate");
    }
    appendUtf8(out, unit);
  }
  return out;
}

// The text as UTF-8, whichever encoding its byte-order mark names.
Result<std::string> decodeText(std::string_view bytes) {
  // The mark is cut off in each of the three cases; left in, it would become part of the text and
  // the parser would stop at it. Text without a mark has to be UTF-8.
  if (bytes.starts_with("\xFF\xFE")) return decodeUtf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return decodeUtf16(bytes.substr(2), true);
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (!isValidUtf8(bytes)) return malformed("text that is not UTF-8");
  return std::string(bytes);
}

bool looksLikeXmlPropertyList(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  return text.starts_with("<?xml") || text.starts_with("<!DOCTYPE") || text.starts_with("<plist");
}

Result<Table> tableOfPropertyList(std::string_view bytes) {
  Result<plist::Parsed> parsed = plist::parse(bytes);
  if (!parsed) return parsed.error();
  const plist::Dictionary* dictionary = parsed->value.asDictionary();
  if (!dictionary) return malformed("a property list that is not a dictionary");
  Table table;
  for (const auto& [key, value] : *dictionary) {
    // One value of another type, such as a nested dictionary, fails the whole table rather than
    // being left out.
    if (!value.isString()) return malformed("a value that is not a string");
    table.emplace(key, *value.asString());
  }
  return table;
}

class StringsTextParser {
 public:
  explicit StringsTextParser(std::string_view text) : text_(text) {}

  // Each turn reads one entry up to and including its ";". The text may end only between entries,
  // so a last entry without ";" is an error.
  Result<Table> parse() {
    Table table;
    while (true) {
      if (Status s = skipSpaceAndComments(); !s) return s.error();
      if (atEnd()) return table;
      Result<std::string> key = token();
      if (!key) return key.error();
      if (Status s = skipSpaceAndComments(); !s) return s.error();
      std::string value = *key;  // a lone key stands for itself
      if (peek() == '=') {
        ++position_;
        if (Status s = skipSpaceAndComments(); !s) return s.error();
        Result<std::string> text = token();
        if (!text) return text.error();
        value = std::move(text).value();
        if (Status s = skipSpaceAndComments(); !s) return s.error();
      }
      if (peek() != ';') return failure("expected \";\"");
      ++position_;
      // A key that appears twice keeps its later value.
      table.insert_or_assign(std::move(key).value(), std::move(value));
    }
  }

 private:
  bool atEnd() const { return position_ >= text_.size(); }
  // The '\0' at the end matches none of the characters callers compare with, so they need no end
  // check of their own.
  char peek() const { return atEnd() ? '\0' : text_[position_]; }

  // Counts the newlines before the current position, so the reported line depends on how far the
  // caller has moved. An unterminated comment is reported where it opens, an unterminated quoted
  // string at the end of the text.
  Error failure(std::string_view reason) const {
    int line = 1;
    for (std::size_t i = 0; i < position_ && i < text_.size(); ++i)
      if (text_[i] == '\n') ++line;
    return malformed(std::string(reason) + " on line " + std::to_string(line));
  }

  Status skipSpaceAndComments() {
    while (!atEnd()) {
      const std::string_view rest = text_.substr(position_);
      if (rest.starts_with("/*")) {
        const std::size_t end = rest.find("*/", 2);
        if (end == std::string_view::npos) return failure("unterminated comment");
        position_ += end + 2;
      } else if (rest.starts_with("//")) {
        const std::size_t end = rest.find('\n');
        position_ = end == std::string_view::npos ? text_.size() : position_ + end + 1;
      } else if (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\r' ||
                 rest.front() == '\n' || rest.front() == '\f' || rest.front() == '\v') {
        ++position_;
      } else {
        break;
      }
    }
    return Status::success();
  }

  // The slash belongs to the set, so "key//note" is one token: a comment straight after a bare
  // word needs a space before it.
  static bool isUnquotedCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '$' || c == '/' || c == ':' || c == '.' || c == '-';
  }

  Result<std::string> token() {
    if (peek() == '"') return quoted();
    const std::size_t start = position_;
    while (!atEnd() && isUnquotedCharacter(text_[position_])) ++position_;
    // Reached without progress on a character that cannot start a string, such as a "=" with no
    // key before it.
    if (position_ == start) return failure("expected a string");
    return std::string(text_.substr(start, position_ - start));
  }

  // Up to four hex digits after "\U", as the format has it.
  std::optional<std::uint32_t> hexUnit() {
    std::uint32_t unit = 0;
    int digits = 0;
    // Stops after four digits or at the first other character: "\U00e9f" gives 0xE9 followed by a
    // plain "f", and "\U41;" gives 0x41.
    while (digits < 4 && !atEnd()) {
      const char c = text_[position_];
      const int digit = (c >= '0' && c <= '9')   ? c - '0'
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                 : -1;
      if (digit < 0) break;
      unit = unit << 4 | static_cast<std::uint32_t>(digit);
      ++position_;
      ++digits;
    }
    // Kept apart from the value zero, which "\U0" may spell.
    if (digits == 0) return std::nullopt;
    return unit;
  }

  // Entered with the position just after the "U". A high surrogate must be followed directly by a
  // second "\U" escape holding the low one; the two are joined as in decodeUtf16.
  Result<std::uint32_t> unicodeEscape() {
    std::optional<std::uint32_t> unit = hexUnit();
    if (!unit) return failure("\"\\U\" without hex digits");
    if (isLowSurrogate(*unit)) return failure("unpaired UTF-16 surrogate");
    if (!isHighSurrogate(*unit)) return *unit;
    if (!text_.substr(position_).starts_with("\\U")) return failure("unpaired UTF-16 surrogate");
    position_ += 2;
    std::optional<std::uint32_t> low = hexUnit();
    if (!low || !isLowSurrogate(*low)) return failure("unpaired UTF-16 surrogate");
    return 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
  }

  Result<std::string> quoted() {
    ++position_;  // the opening quote
    std::string out;
    while (true) {
      if (atEnd()) return failure("unterminated quoted string");
      // Raw newlines are kept, so a string may span lines. Bytes of multi-byte UTF-8 characters
      // are never equal to a quote or backslash and pass through whole.
      const char c = text_[position_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (atEnd()) return failure("unterminated quoted string");
      const char escaped = text_[position_++];
      switch (escaped) {
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        case 'U': {
          Result<std::uint32_t> code = unicodeEscape();
          if (!code) return code.error();
          appendUtf8(out, *code);
          break;
        }
        default:  // \" \' \\ and anything else stand for themselves
          out += escaped;
          break;
      }
    }
  }

  // A view, so the text must outlive the parser; the table it returns owns its strings.
  std::string_view text_;
  std::size_t position_ = 0;
};

}  // namespace

Result<std::map<std::string, std::string>> parseStringsTable(std::string_view bytes) {
  // Tested before decoding, because binary data is not text and could fail the UTF-8 check.
  if (bytes.starts_with("bplist")) return tableOfPropertyList(bytes);
  Result<std::string> text = decodeText(bytes);
  if (!text) return text.error();
  // Hands on the decoded text, not the original bytes, so a UTF-16 list arrives as UTF-8 without
  // its mark.
  if (looksLikeXmlPropertyList(*text)) return tableOfPropertyList(*text);
  return StringsTextParser(*text).parse();
}

}  // namespace platform
