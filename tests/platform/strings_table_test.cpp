/*
 * Feeds whole table texts to the strings table parser and compares the resulting maps, whose keys
 * and values are UTF-8. Valid inputs go through a helper that reports a parse error and hands back
 * an empty table, so a test can go on to its comparison. Malformed inputs call the parser directly
 * to look at the error. The same entry point takes old-style text, UTF-8 and UTF-16, and XML or
 * binary property lists, with no hint from the caller about which it is given.
 */
#include "platform/strings_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/plist.h"

namespace platform {
namespace {

using Table = std::map<std::string, std::string>;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// A failed parse is recorded here as a test failure, so a test that expects an empty table cannot
// pass by accident. The error is read only on that path, since the message after EXPECT_TRUE is
// evaluated only on failure.
Table parsed(std::string_view bytes) {
  auto table = parseStringsTable(bytes);
  EXPECT_TRUE(table) << table.error().localizedDescription();
  return table ? *table : Table{};
}

TEST(StringsTable, EntriesCommentsAndTokens) {
  // Besides quoted pairs, this holds bare words on either side, a key without a value, which
  // stands for itself, a raw newline inside a key, and an empty value, which stays empty rather
  // than falling back to the key.
  const Table table = parsed(
      "/* Status words of the uninstall log. */\n"
      "\"Deleted\" = \"Removed\";\n"
      "// a line comment\n"
      "\"Failed\"=\"Could not remove\" ;  /* trailing */\n"
      "Missing = not_found;\n"
      "\"Alone\";\n"
      "path = /usr/local/bin:x.y-z$;\n"
      "\"multi\nline\" = \"\";\n");
  // ElementsAre depends on order, and the map sorts by bytes: capitals come before small letters,
  // so "Missing" precedes "multi\nline".
  EXPECT_THAT(table, ElementsAre(Pair("Alone", "Alone"), Pair("Deleted", "Removed"),
                                 Pair("Failed", "Could not remove"), Pair("Missing", "not_found"),
                                 Pair("multi\nline", ""), Pair("path", "/usr/local/bin:x.y-z$")));
}

TEST(StringsTable, EmptyAndCommentOnlyTextsAreEmptyTables) {
  EXPECT_THAT(parsed(""), IsEmpty());
  EXPECT_THAT(parsed("  \n/* nothing */ // here\n"), IsEmpty());
}

TEST(StringsTable, LaterEntryWins) {
  EXPECT_THAT(parsed("\"k\" = \"first\"; \"k\" = \"second\";"), ElementsAre(Pair("k", "second")));
}

TEST(StringsTable, Escapes) {
  struct Case {
    const char* quoted;
    std::string expected;
  };
  // The \U escape reads hex digits in either case and can do with two: \U41 is "A". In \U00e9t it
  // ends at the t. Two surrogates join into one character: D83D and DE00 give 0x10000 + 0xF400 +
  // 0x200 = U+1F600, four bytes in UTF-8. An unknown escape drops its backslash, so \q is q.
  const Case cases[] = {
      {R"("a\nb")", "a\nb"},
      {R"("a\tb")", "a\tb"},
      {R"("a\rb")", "a\rb"},
      {R"("say \"hi\"")", "say \"hi\""},
      {R"("back\\slash")", "back\\slash"},
      {R"("it\'s")", "it's"},
      {R"("\U00e9t\U00E9")", "\xC3\xA9t\xC3\xA9"},
      {R"("\U41")", "A"},
      {R"("\U20AC")", "\xE2\x82\xAC"},
      {R"("\UD83D\UDE00")", "\xF0\x9F\x98\x80"},
      {R"("\q")", "q"},
  };
  for (const Case& c : cases) {
    const Table table = parsed(std::string("\"k\" = ") + c.quoted + ";");
    // at() throws when the key is missing, so a failed parse cannot be compared as if it were an
    // empty value.
    EXPECT_EQ(table.at("k"), c.expected) << c.quoted;
  }
}

// Puts the byte order mark first, then splits each unit by hand, so the result does not depend on
// the host's byte order. U+00E9 becomes 00 E9 in big-endian and E9 00 in little-endian. Surrogates
// pass through as ordinary units.
std::string utf16(std::u16string_view text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

TEST(StringsTable, EveryEncodingGivesTheSameTable) {
  const Table expected = {{"caf\xC3\xA9", "\xF0\x9F\x98\x80 ok"}, {"plain", "text"}};
  // The emoji takes two UTF-16 units but four UTF-8 bytes, so decoding unit by unit would not give
  // the expected table.
  const std::u16string text = u"/* c */ \"caf\u00e9\" = \"\U0001F600 ok\";\nplain = text;\n";
  const std::string utf8 = "/* c */ \"caf\xC3\xA9\" = \"\xF0\x9F\x98\x80 ok\";\nplain = text;\n";
  const std::pair<const char*, std::string> encodings[] = {
      {"UTF-8", utf8},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + utf8},
      {"UTF-16LE", utf16(text, false)},
      {"UTF-16BE", utf16(text, true)},
  };
  for (const auto& [name, bytes] : encodings) EXPECT_EQ(parsed(bytes), expected) << name;
}

TEST(StringsTable, TablesStoredAsPropertyLists) {
  const plist::Value dictionary = plist::Dictionary{{"Deleted", "Removed"}, {"Failed", "Failed"}};
  const Table expected = {{"Deleted", "Removed"}, {"Failed", "Failed"}};
  for (plist::Format format : {plist::Format::Xml, plist::Format::Binary}) {
    auto bytes = plist::serialize(dictionary, format);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(parsed(*bytes), expected);
  }
  // A byte order mark ahead of the XML must not hide that it is a property list.
  auto withBom = plist::serialize(dictionary, plist::Format::Xml);
  ASSERT_TRUE(withBom);
  EXPECT_EQ(parsed("\xEF\xBB\xBF" + *withBom), expected);
}

TEST(StringsTable, MalformedInputIsInvalidFormat) {
  // The UTF-16 rows give their lengths because they contain NUL bytes. The odd one has a single
  // byte left after the unit for a quote; the other has the high surrogate D83D followed by a
  // semicolon. In the UTF-8 row, C3 needs a continuation byte and 28 is none. The property list
  // rows are well formed except the last, but are no dictionary of strings.
  const std::pair<const char*, std::string> cases[] = {
      {"missing semicolon", "\"a\" = \"b\""},
      {"missing value", "\"a\" = ;"},
      {"missing key", "= \"b\";"},
      {"two values", "\"a\" = \"b\" \"c\";"},
      {"unterminated string", "\"a\" = \"b;"},
      {"backslash at end", "\"a\" = \"b\\"},
      {"unterminated comment", "\"a\" = \"b\"; /* open"},
      {"stray character", "\"a\" = \"b\"; #"},
      {"escape without digits", "\"a\" = \"\\Uxyz\";"},
      {"lone high surrogate escape", "\"a\" = \"\\UD83D\";"},
      {"lone low surrogate escape", "\"a\" = \"\\UDE00\";"},
      {"invalid UTF-8", "\"a\" = \"\xC3\x28\";"},
      {"odd UTF-16", std::string("\xFF\xFE\x22\x00\x61", 5)},
      {"lone UTF-16 surrogate", std::string("\xFF\xFE\x3D\xD8\x3B\x00", 6)},
      {"property list array", *plist::serialize(plist::Array{"a"}, plist::Format::Xml)},
      {"non-string value", *plist::serialize(plist::Dictionary{{"a", 1}}, plist::Format::Binary)},
      {"broken XML list", "<?xml version=\"1.0\"?><plist><dict><key>a</key>"},
  };
  for (const auto& [name, bytes] : cases) {
    auto table = parseStringsTable(bytes);
    // This must stop the test, because the next check reads the error.
    ASSERT_FALSE(table) << name;
    EXPECT_EQ(table.error().code(), ErrorCode::InvalidFormat) << name;
  }
}

TEST(StringsTable, ErrorsTellTheLine) {
  auto table = parseStringsTable("\"a\" = \"b\";\n\"c\" = \"d\"\n\"e\" = \"f\";");
  ASSERT_FALSE(table);
  EXPECT_NE(table.error().localizedDescription().find("line 3"), std::string::npos)
      << table.error().localizedDescription();
}

}  // namespace
}  // namespace platform
