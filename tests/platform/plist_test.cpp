/*
 * Checks reading and writing of property lists in XML and binary form, from single values up to
 * files. Values are written, read back and compared; what the writer would not produce, such as
 * cycles, wrong counts or extreme nesting, comes from hand-made XML text or from a small builder
 * of binary documents. Errors are checked by code, since callers can tell lists that nest too
 * deeply from malformed ones. The last tests go through a scratch root, where the path in an error
 * and the handling of links come into play.
 */
#include "platform/plist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/scratch_root.h"

namespace platform::plist {
namespace {

// Hand-built "bplist00" documents, so that tests can say exactly which
// references and offsets an input holds. References and offsets are 4 bytes.
class BinaryBuilder {
 public:
  // The returned index is the object's number, by which arrays and dictionaries refer to it.
  // Objects may refer to numbers not added yet, so most tests add the container first and its
  // contents after it.
  std::uint64_t add(std::string object) {
    objects_.push_back(std::move(object));
    return objects_.size() - 1;
  }

  // The low half of the marker byte holds a count up to 14; 15 means that an integer with the real
  // count follows. The references {2, 1} give A2 00000002 00000001, nine bytes in all. References
  // are not checked, which is what the malformed cases need.
  static std::string array(const std::vector<std::uint64_t>& references) {
    std::string object;
    if (references.size() < 15) {
      object += static_cast<char>(0xA0 | references.size());
    } else {
      object += '\xAF';
      object += '\x12';  // a 4-byte integer holds the count
      appendBigEndian(object, references.size(), 4);
    }
    for (std::uint64_t reference : references) appendBigEndian(object, reference, 4);
    return object;
  }

  // Fewer than 15 pairs.
  static std::string dictionary(const std::vector<std::uint64_t>& keys,
                                const std::vector<std::uint64_t>& values) {
    // All the keys come first and then all the values, so one pair {1}, {2} gives D1 00000001
    // 00000002. Both lists must have the same length, as the marker counts pairs.
    std::string object(1, static_cast<char>(0xD0 | keys.size()));
    for (std::uint64_t reference : keys) appendBigEndian(object, reference, 4);
    for (std::uint64_t reference : values) appendBigEndian(object, reference, 4);
    return object;
  }

  // The length goes into the low half of the marker, so "same" starts with 0x54 and the text must
  // be shorter than 15 bytes. The bytes are copied as they are, which lets tests put NUL or
  // non-ASCII bytes into a string marked as ASCII.
  static std::string asciiString(std::string_view text) {
    return static_cast<char>(0x50 | text.size()) + std::string(text);
  }

  // Lays out the header, the objects, the offset table and the 32-byte trailer. With a single
  // empty array the object lies at 8, the table at 9 and the trailer at 13, for 45 bytes. A
  // claimed count of 0 means the true one; any other value is written unchecked, to make a trailer
  // that lies.
  std::string build(std::uint64_t top, std::uint64_t claimedObjectCount = 0) const {
    std::string bytes = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const std::string& object : objects_) {
      offsets.push_back(bytes.size());
      bytes += object;
    }
    // Must be taken before the offsets are appended, because the trailer points to where they
    // begin.
    const std::uint64_t tableOffset = bytes.size();
    for (std::uint64_t offset : offsets) appendBigEndian(bytes, offset, 4);
    bytes += std::string(6, '\0');
    bytes += '\x04';  // offset size
    bytes += '\x04';  // reference size
    appendBigEndian(bytes, claimedObjectCount ? claimedObjectCount : objects_.size(), 8);
    appendBigEndian(bytes, top, 8);
    appendBigEndian(bytes, tableOffset, 8);
    return bytes;
  }

 private:
  // Writes the highest byte first: with width 4 the shifts are 24, 16, 8 and 0, so 300 becomes 00
  // 00 01 2C. Higher bits that do not fit the width are dropped.
  static void appendBigEndian(std::string& out, std::uint64_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
      out += static_cast<char>((value >> shift) & 0xFF);
  }

  std::vector<std::string> objects_;
};

// `depth` arrays, each holding the next; the innermost is empty.
std::string binaryNestedArrays(int depth) {
  // Object i holds object i + 1, and the last one is empty. For depth 3 that is 0: [1], 1: [2], 2:
  // []. For depth 1 the loop adds nothing and the empty array is the top.
  BinaryBuilder builder;
  for (int i = 0; i < depth - 1; ++i) builder.add(BinaryBuilder::array({std::uint64_t(i) + 1}));
  builder.add(BinaryBuilder::array({}));
  return builder.build(0);
}

// Counts depth as the binary and value builders do: depth 1 is one empty array, so the same number
// can be used to compare all three.
std::string xmlNestedArrays(int depth) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
  for (int i = 0; i < depth; ++i) text += "<array>";
  for (int i = 0; i < depth; ++i) text += "</array>";
  return text + "</plist>\n";
}

// Starts at 1 because the empty array is already the first level; depth 3 wraps it twice.
Value nestedArrays(int depth) {
  Value value = Array{};
  for (int i = 1; i < depth; ++i) value = Array{value};
  return value;
}

// Gathers the edges of each type: both ends of the 64-bit integers, characters that XML must
// escape, text of two and four UTF-8 bytes, data with zero and high bytes, and empty containers.
// The fractions .25 and .5 are exact in a double, so the dates can be compared for equality.
Value everyKind(bool wholeSecondDates) {
  return Dictionary{
      {"yes", true},
      {"no", false},
      {"zero", 0},
      {"negative", -5},
      {"largest", std::numeric_limits<std::int64_t>::max()},
      {"smallest", std::numeric_limits<std::int64_t>::min()},
      {"tenth", 0.1},
      {"huge", 1e300},
      {"negativeReal", -2.5},
      {"empty", ""},
      {"text", "h\xC3\xA9llo <&> \"quoted\" \xF0\x9F\x98\x80"},
      {"date", Date{wholeSecondDates ? 740000000.0 : 740000000.25}},
      {"beforeReference", Date{wholeSecondDates ? -86400.0 : -86400.5}},
      {"bytes", Data{{0x00, 0xFF, 0x10, 0x80}}},
      {"noBytes", Data{}},
      {"list", Array{1, "x", Dictionary{}, Array{}}},
      {"nested", Dictionary{{"inner", Dictionary{{"leaf", "value"}}}}},
  };
}

struct FormatCase {
  Format format;
  const char* name;
};
// Makes GoogleTest print the format's name in place of the struct's bytes.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class PlistRoundTrip : public ::testing::TestWithParam<FormatCase> {};

// The format is compared too, so parse has to recognise it from the bytes alone.
TEST_P(PlistRoundTrip, EveryKindOfValueSurvives) {
  // XML dates carry whole seconds only.
  const Value original = everyKind(GetParam().format == Format::Xml);
  Result<std::string> bytes = serialize(original, GetParam().format);
  ASSERT_TRUE(bytes) << bytes.error().localizedDescription();
  Result<Parsed> parsed = parse(*bytes);
  ASSERT_TRUE(parsed) << parsed.error().localizedDescription();
  EXPECT_EQ(parsed->format, GetParam().format);
  EXPECT_EQ(parsed->value, original);
}

// Equal-looking values must not merge: true, 1 and 1.0 have to come back as a boolean, an integer
// and a real. A writer that shares equal scalars could confuse them if it compared by number
// alone.
TEST_P(PlistRoundTrip, BooleansAndIntegersKeepTheirTypes) {
  Result<std::string> bytes = serialize(Array{true, 1, 0, false, 1.0}, GetParam().format);
  ASSERT_TRUE(bytes);
  Result<Parsed> parsed = parse(*bytes);
  ASSERT_TRUE(parsed);
  const Array& items = *parsed->value.asArray();
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].type(), Type::Boolean);
  EXPECT_EQ(items[1].type(), Type::Integer);
  EXPECT_EQ(items[2].type(), Type::Integer);
  EXPECT_EQ(items[3].type(), Type::Boolean);
  EXPECT_EQ(items[4].type(), Type::Real);
}

// A property list need not have a container at its top.
TEST_P(PlistRoundTrip, ScalarAtTheTop) {
  Result<std::string> bytes = serialize(Value("alone"), GetParam().format);
  ASSERT_TRUE(bytes);
  Result<Parsed> parsed = parse(*bytes);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->value, Value("alone"));
}

// The limit is inclusive: kMaximumNestingDepth levels can be written and read, one more is
// refused. Writing has to refuse it as well, or it would produce a list that parse then rejects.
TEST_P(PlistRoundTrip, DepthLimitHoldsForWritingAndReading) {
  Result<std::string> deepest = serialize(nestedArrays(kMaximumNestingDepth), GetParam().format);
  ASSERT_TRUE(deepest) << deepest.error().localizedDescription();
  Result<Parsed> parsed = parse(*deepest);
  ASSERT_TRUE(parsed) << parsed.error().localizedDescription();
  EXPECT_EQ(parsed->value, nestedArrays(kMaximumNestingDepth));

  Result<std::string> tooDeep = serialize(nestedArrays(kMaximumNestingDepth + 1), GetParam().format);
  ASSERT_FALSE(tooDeep);
  EXPECT_EQ(tooDeep.error().code(), ErrorCode::TooDeep);
}

INSTANTIATE_TEST_SUITE_P(Formats, PlistRoundTrip,
                         ::testing::Values(FormatCase{Format::Xml, "Xml"},
                                           FormatCase{Format::Binary, "Binary"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Dates are kept to the microsecond.
TEST(PlistParse, BinaryDatesKeepFractionsOfASecond) {
  // 3600.001 has no exact double, hence the tolerance of one microsecond below; the negative
  // values cover dates before 2001.
  const double seconds[] = {12.25, 3600.001, -1.5, -86400.75};
  Array dates;
  for (double s : seconds) dates.push_back(Date{s});
  Result<std::string> bytes = serialize(dates, Format::Binary);
  ASSERT_TRUE(bytes);
  Result<Parsed> parsed = parse(*bytes);
  ASSERT_TRUE(parsed);
  const Array& read = *parsed->value.asArray();
  ASSERT_EQ(read.size(), std::size(seconds));
  for (std::size_t i = 0; i < read.size(); ++i)
    EXPECT_NEAR(read[i].asDate()->secondsSinceReferenceDate, seconds[i], 1e-6) << i;
}

// libplist's own reading truncates to the microsecond and toward zero.
TEST(PlistParse, BinaryDatesReadBackAsWritten) {
  // In a double, 1.000001 - 1 is slightly less than 0.000001, so cutting the microseconds off
  // would give 0 where 1 was written. Here the values are compared exactly.
  for (const double seconds : {1.000001, -0.3, 819314607.852646, -86400.000001}) {
    Result<std::string> bytes = serialize(Date{seconds}, Format::Binary);
    ASSERT_TRUE(bytes);
    Result<Parsed> parsed = parse(*bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->value, Value(Date{seconds})) << seconds;
    // Writing the value that was read must give the same bytes, so a list does not drift when it
    // is read and saved again and again.
    EXPECT_EQ(serialize(parsed->value, Format::Binary).value(), *bytes) << seconds;
  }
}

// One minute and forty seconds past the start of 2001 is 100, and a full day before it is -86400,
// which also covers the negative side.
TEST(PlistParse, XmlDatesAreReadAsSecondsSince2001) {
  Result<Parsed> parsed = parse(
      "<plist version=\"1.0\"><array><date>2001-01-01T00:01:40Z</date>"
      "<date>2000-12-31T00:00:00Z</date></array></plist>");
  ASSERT_TRUE(parsed) << parsed.error().localizedDescription();
  const Array& dates = *parsed->value.asArray();
  EXPECT_EQ(dates[0], Value(Date{100}));
  EXPECT_EQ(dates[1], Value(Date{-86400}));
}

// The three bytes of the mark come before the "<", so the format must be recognised after they are
// passed over.
TEST(PlistParse, Utf8ByteOrderMarkBeforeXmlIsIgnored) {
  Result<Parsed> parsed = parse(
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.example.app</string>"
      "</dict></plist>");
  ASSERT_TRUE(parsed) << parsed.error().localizedDescription();
  EXPECT_EQ(parsed->format, Format::Xml);
  EXPECT_EQ(parsed->value.stringForKey("CFBundleIdentifier"), "com.example.app");
}

// The lengths are given explicitly because a string built from a plain literal would end at the
// NUL. One half tests a value and the other a key, each in a different format.
TEST(PlistParse, StringsWithNulCannotBeWritten) {
  Result<std::string> value = serialize(Value(std::string("a\0b", 3)), Format::Xml);
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().code(), ErrorCode::InvalidArgument);
  Result<std::string> key = serialize(Dictionary{{std::string("k\0", 2), 1}}, Format::Binary);
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().code(), ErrorCode::InvalidArgument);
}

// 1e10 seconds is more than 300 years and does not fit in 32 bits. It must be refused and not
// wrapped into another date.
TEST(PlistParse, DatesOutsideLibplistRangeCannotBeWritten) {
  Result<std::string> bytes = serialize(Date{1e10}, Format::Binary);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().code(), ErrorCode::InvalidArgument);
}

// The trailer's count of objects.
std::uint64_t binaryObjectCount(std::string_view bytes) {
  // Needs at least 24 bytes, so it is meant for output of serialize that has already been checked.
  std::uint64_t count = 0;
  // The trailer ends with three 8-byte numbers: the object count, the top object and the table
  // offset. The count therefore begins 24 bytes before the end. The unsigned cast keeps bytes from
  // 0x80 up from being sign-extended over the higher ones.
  for (std::size_t i = bytes.size() - 24; i < bytes.size() - 16; ++i)
    count = count << 8 | static_cast<unsigned char>(bytes[i]);
  return count;
}

// Where a value's copies lie in memory decides nothing: each distinct
// scalar is one object however often it occurs, data included.
TEST(PlistWrite, EqualScalarsAreWrittenOnceWhereverTheyLie) {
  // Six kinds of scalar, 64 times each, make 384 elements in a single array.
  Array items;
  for (int i = 0; i < 64; ++i) {
    items.emplace_back(Data{{1, 2, 3}});
    items.emplace_back("text");
    items.emplace_back(Date{740000000.5});
    items.emplace_back(7);
    items.emplace_back(1.5);
    items.emplace_back(true);
  }
  const Value value = items;
  std::vector<Value> elsewhere;
  for (int round = 0; round < 3; ++round) {
    elsewhere.push_back(value);  // the same value again, at other addresses
    Result<std::string> bytes = serialize(elsewhere.back(), Format::Binary);
    ASSERT_TRUE(bytes) << bytes.error().localizedDescription();
    // One array and six distinct scalars, however many references the array holds. The count must
    // also stay the same from round to round, as it would not if sharing depended on addresses.
    EXPECT_EQ(binaryObjectCount(*bytes), 1u + 6u) << "round " << round;
    Result<Parsed> reread = parse(*bytes);
    ASSERT_TRUE(reread) << reread.error().localizedDescription();
    EXPECT_EQ(reread->value, value);
  }
}

// As libplist 2.2 lays them out: counts of 15 and more after their
// marker, a real that a float holds in 4 bytes, a negative integer in 8,
// text beyond ASCII in UTF-16.
TEST(PlistWrite, BinaryObjectsLieAsLibplistLaysThemOut) {
  // Each entry exercises one rule: "letters" has 16 characters, so its count does not fit the
  // marker; 0.5 is exact as a float while 0.1 is not; -1 is the negative integer, and "text" holds
  // a single character beyond ASCII.
  const Value value = Dictionary{{"big", 300},        {"half", 0.5},  {"neg", -1},
                                 {"tenth", 0.1},      {"text", "\xC3\xA9"},
                                 {"letters", "abcdefghijklmnop"}, {"yes", true}};
  const unsigned char expected[] = {
      0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd7, 0x01, 0x03, 0x05, 0x07, 0x09, 0x0b,
      0x0d, 0x02, 0x04, 0x06, 0x08, 0x0a, 0x0c, 0x0e, 0x53, 0x62, 0x69, 0x67, 0x11, 0x01, 0x2c,
      0x54, 0x68, 0x61, 0x6c, 0x66, 0x22, 0x3f, 0x00, 0x00, 0x00, 0x57, 0x6c, 0x65, 0x74, 0x74,
      0x65, 0x72, 0x73, 0x5f, 0x10, 0x10, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
      0x6a, 0x6b, 0x6c, 0x6d, 0x6e, 0x6f, 0x70, 0x53, 0x6e, 0x65, 0x67, 0x13, 0xff, 0xff, 0xff,
      0xff, 0xff, 0xff, 0xff, 0xff, 0x55, 0x74, 0x65, 0x6e, 0x74, 0x68, 0x23, 0x3f, 0xb9, 0x99,
      0x99, 0x99, 0x99, 0x99, 0x9a, 0x54, 0x74, 0x65, 0x78, 0x74, 0x61, 0x00, 0xe9, 0x53, 0x79,
      0x65, 0x73, 0x09, 0x08, 0x17, 0x1b, 0x1e, 0x23, 0x28, 0x30, 0x43, 0x47, 0x50, 0x56, 0x5f,
      0x64, 0x67, 0x6b, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x0f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x6c};
  Result<std::string> bytes = serialize(value, Format::Binary);
  ASSERT_TRUE(bytes) << bytes.error().localizedDescription();
  // The length is passed because the bytes contain zeros, at which a plain C string would end.
  EXPECT_EQ(*bytes, std::string(reinterpret_cast<const char*>(expected), sizeof expected));
}

struct DeepCase {
  const char* name;
  std::string bytes;
};
void PrintTo(const DeepCase& c, std::ostream* out) { *out << c.name; }

class PlistDeepInput : public ::testing::TestWithParam<DeepCase> {};

// The inputs include some that are also malformed, yet the code must be TooDeep: the depth is
// reported ahead of missing end tags. A reader that recursed once per level without a limit could
// run out of stack at 100000 levels.
TEST_P(PlistDeepInput, IsRefusedWithoutCrashing) {
  Result<Parsed> parsed = parse(GetParam().bytes);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().code(), ErrorCode::TooDeep);
}

// The first and the "BinaryOneTooMany" inputs are a single level over the limit and pin down its
// exact place; the long ones show that far greater depth ends in the same error.
INSTANTIATE_TEST_SUITE_P(
    Inputs, PlistDeepInput,
    ::testing::Values(
        DeepCase{"XmlOneTooMany", xmlNestedArrays(kMaximumNestingDepth + 1)},
        DeepCase{"Xml100000Arrays", xmlNestedArrays(100000)},
        DeepCase{"XmlUnclosedArrays", [] {
                   // None of the arrays is closed, so depth has to be noticed while the tags open.
                   std::string text = "<plist version=\"1.0\">";
                   for (int i = 0; i < 100000; ++i) text += "<array>";
                   return text;
                 }()},
        DeepCase{"XmlNestedDictionaries", [] {
                   // Each dictionary is the value of the key "k" in the one around it, so
                   // dictionaries count towards the depth just as arrays do.
                   std::string text = "<plist version=\"1.0\">";
                   for (int i = 0; i < 100000; ++i) text += "<dict><key>k</key>";
                   return text;
                 }()},
        DeepCase{"XmlNestedOtherElements", [] {
                   // A string cannot hold elements in a property list, but its tags still nest in
                   // the XML and so count as well.
                   std::string text = "<plist version=\"1.0\">";
                   for (int i = 0; i < 100000; ++i) text += "<string>";
                   return text;
                 }()},
        DeepCase{"BinaryOneTooMany", binaryNestedArrays(kMaximumNestingDepth + 1)},
        DeepCase{"Binary100000Arrays", binaryNestedArrays(100000)},
        DeepCase{"BinarySharedDeepTail", [] {
                   // A chain that just fits under the top is met again,
                   // already measured, one level further down.
                   BinaryBuilder builder;
                   // The order {2, 1} matters. Through the first reference the chain at 2 is met
                   // at level 2 and ends exactly at the limit; through object 1 it begins at level
                   // 3 and ends one beyond it. A check that skips objects it has already seen
                   // would miss the second route, so the measured depth has to be added to the
                   // level of each meeting.
                   builder.add(BinaryBuilder::array({2, 1}));  // 0: top
                   builder.add(BinaryBuilder::array({2}));     // 1: one level more
                   // Iteration i creates object i + 2, which refers to i + 3. That makes
                   // kMaximumNestingDepth - 2 arrays, and the empty one after them is the last
                   // level of the chain.
                   for (int i = 0; i < kMaximumNestingDepth - 2; ++i)
                     builder.add(BinaryBuilder::array({std::uint64_t(i) + 3}));
                   builder.add(BinaryBuilder::array({}));  // chain of depth 127
                   return builder.build(0);
                 }()}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the refused inputs: exactly at the limit both formats parse, so the check is
// not one level too strict.
TEST(PlistParse, DeepestAcceptedInputsParse) {
  Result<Parsed> xml = parse(xmlNestedArrays(kMaximumNestingDepth));
  ASSERT_TRUE(xml) << xml.error().localizedDescription();
  EXPECT_EQ(xml->value, nestedArrays(kMaximumNestingDepth));
  Result<Parsed> binary = parse(binaryNestedArrays(kMaximumNestingDepth));
  ASSERT_TRUE(binary) << binary.error().localizedDescription();
  EXPECT_EQ(binary->value, nestedArrays(kMaximumNestingDepth));
}

// The comment holds 1000 opening tags and the real list has one array. Counting tags in the raw
// text would report TooDeep for a shallow list.
TEST(PlistParse, TagsInsideCommentsAreNotCounted) {
  std::string comment = "<!-- ";
  for (int i = 0; i < 1000; ++i) comment += "<array>";
  Result<Parsed> parsed =
      parse("<plist version=\"1.0\">" + comment + " --><array><true/></array></plist>");
  ASSERT_TRUE(parsed) << parsed.error().localizedDescription();
  EXPECT_EQ(parsed->value, Value(Array{true}));
}

// Object 2 is used twice and object 1 three times, once from inside object 2. Sharing is not a
// cycle and must be accepted; each use becomes a value of its own.
TEST(PlistParse, SharedObjectsInBinaryAreCopied) {
  BinaryBuilder builder;
  builder.add(BinaryBuilder::array({1, 1, 2, 2}));  // 0
  builder.add(BinaryBuilder::asciiString("same"));  // 1
  builder.add(BinaryBuilder::array({1}));            // 2
  Result<Parsed> parsed = parse(builder.build(0));
  ASSERT_TRUE(parsed) << parsed.error().localizedDescription();
  EXPECT_EQ(parsed->value, Value(Array{"same", "same", Array{"same"}, Array{"same"}}));
}

struct MalformedCase {
  const char* name;
  std::string bytes;
};
void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }

class PlistMalformedInput : public ::testing::TestWithParam<MalformedCase> {};

// The description must not be empty either, since it is the text that explains the failure.
TEST_P(PlistMalformedInput, IsAnInvalidFormatError) {
  Result<Parsed> parsed = parse(GetParam().bytes);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().code(), ErrorCode::InvalidFormat);
  EXPECT_FALSE(parsed.error().localizedDescription().empty());
}

// The result is dereferenced without a check, which relies on serialize succeeding for this small
// list. It mixes a dictionary, an array and three scalar types, so the cut versions lose real
// content.
std::string validBinary() {
  return *serialize(Dictionary{{"key", Array{1, "two", 3.0}}}, Format::Binary);
}

// The trailer is located from the end of the file, so removing a single last byte shifts each of
// its fields. "BinaryUnknownVersion" changes nothing but the first eight bytes, so the header
// alone must lead to the refusal.
INSTANTIATE_TEST_SUITE_P(
    Inputs, PlistMalformedInput,
    ::testing::Values(
        MalformedCase{"Empty", ""},
        MalformedCase{"PlainText", "hello there"},
        MalformedCase{"UnterminatedXml", "<plist version=\"1.0\"><array><string>x"},
        MalformedCase{"MismatchedXml", "<plist version=\"1.0\"><array><string>x</array></plist>"},
        MalformedCase{"OnlyMagic", "bplist00"},
        MalformedCase{"BinaryTruncated", validBinary().substr(0, validBinary().size() - 1)},
        MalformedCase{"BinaryHalf", validBinary().substr(0, validBinary().size() / 2)},
        MalformedCase{"BinaryUnknownVersion", "bplist17" + validBinary().substr(8)},
        MalformedCase{"BinaryGarbageTrailer", "bplist00" + std::string(40, '\xFF')},
        MalformedCase{"BinaryCycle", [] {
                        // Object 0 holds 1 and object 1 holds 0. Following references would never
                        // end, and the error must be InvalidFormat and not TooDeep.
                        BinaryBuilder builder;
                        builder.add(BinaryBuilder::array({1}));
                        builder.add(BinaryBuilder::array({0}));
                        return builder.build(0);
                      }()},
        MalformedCase{"BinarySelfContaining", [] {
                        // The shortest cycle: the array refers to itself.
                        BinaryBuilder builder;
                        builder.add(BinaryBuilder::array({0}));
                        return builder.build(0);
                      }()},
        MalformedCase{"BinaryReferenceOutOfRange", [] {
                        // The document has one object, numbered 0, so 7 points past the offset
                        // table.
                        BinaryBuilder builder;
                        builder.add(BinaryBuilder::array({7}));
                        return builder.build(0);
                      }()},
        MalformedCase{"BinaryTopOutOfRange", [] {
                        // Here the reference in the trailer is out of range instead of one inside
                        // an object.
                        BinaryBuilder builder;
                        builder.add(BinaryBuilder::array({}));
                        return builder.build(3);
                      }()},
        MalformedCase{"BinaryCountBeyondTable", [] {
                        // Claims 1000 objects where the table has a single offset; a reader that
                        // trusted the count would read beyond the table.
                        BinaryBuilder builder;
                        builder.add(BinaryBuilder::array({}));
                        return builder.build(0, 1000);
                      }()},
        MalformedCase{"BinaryArrayLongerThanFile", [] {
                        BinaryBuilder builder;
                        // The array claims 0x7FFFFFFF references, over two thousand million, but
                        // the file ends soon after. The claim has to be checked against the file's
                        // size before memory is reserved or references are read.
                        builder.add(std::string("\xAF\x12\x7F\xFF\xFF\xFF", 6));
                        return builder.build(0);
                      }()},
        MalformedCase{"BinaryUid", [] {
                        // Marker 0x80 is a UID, which the binary format knows from keyed archives.
                        // Here it is refused, even inside an array.
                        BinaryBuilder builder;
                        builder.add(BinaryBuilder::array({1}));
                        builder.add(std::string("\x80\x01", 2));
                        return builder.build(0);
                      }()},
        MalformedCase{"BinaryAmplifyingSharing", [] {
                        // Each level holds the next twice: 2^60 objects unfolded.
                        BinaryBuilder builder;
                        // 61 small objects at 61 levels stay within the depth limit and contain no
                        // cycle, so neither of those checks catches them. The unfolded size has to
                        // be limited as well, because shared objects are copied.
                        for (int i = 0; i < 60; ++i)
                          builder.add(BinaryBuilder::array({std::uint64_t(i) + 1, std::uint64_t(i) + 1}));
                        builder.add(BinaryBuilder::array({}));
                        return builder.build(0);
                      }()}),
    [](const auto& info) { return std::string(info.param.name); });

// libplist keeps such bytes as they are and its writers mangle them, so a
// list that holds them would not read back as it was.
TEST(PlistParse, StringsAndKeysThatAreNotUtf8AreMalformed) {
  BinaryBuilder binary;
  // The marker says ASCII while the second byte is 0xFF, so the marker cannot be relied on for the
  // text.
  binary.add(BinaryBuilder::asciiString("K\xFF/Pro.app"));
  for (const std::string& bytes : {
           // The literal is split after \x8B because the "c" that follows is a hexadecimal digit
           // and would be read as part of the escape.
           std::string("<plist version=\"1.0\"><array><string>Prod\x8B"
                       "ctName</string></array></plist>"),
           std::string("<plist version=\"1.0\"><dict><key>caf\xE9</key><true/></dict></plist>"),
           binary.build(0),
       }) {
    Result<Parsed> parsed = parse(bytes);
    ASSERT_FALSE(parsed) << bytes;
    EXPECT_EQ(parsed.error().code(), ErrorCode::InvalidFormat);
  }
}

// libplist keeps keys as C strings and asserts on any other, which would
// end the process.
TEST(PlistParse, BinaryKeysAreStringsWithoutNul) {
  // The UTF-16 keys are given as bytes: marker 0x62 means two units, each with its high byte
  // first. A zero high byte is therefore normal, and just a whole unit of zero counts as NUL.
  // Lengths are explicit because the literals contain zeros.
  const struct {
    std::string key;
    bool readable;
  } cases[] = {
      {BinaryBuilder::asciiString("ab"), true},
      {std::string("\x62\x00\x61\x00\x62", 5), true},  // UTF-16 "ab"
      {BinaryBuilder::asciiString(std::string("a\0b", 3)), false},
      {std::string("\x62\x00\x61\x00\x00", 5), false},  // UTF-16 "a", NUL
      {std::string("\x10\x07", 2), false},              // an integer
  };
  for (const auto& c : cases) {
    // The dictionary is object 0 and refers to the key as 1 and to its value as 2, so the three
    // objects must be added in this order.
    BinaryBuilder builder;
    builder.add(BinaryBuilder::dictionary({1}, {2}));
    builder.add(c.key);
    builder.add("\x09");  // true
    Result<Parsed> parsed = parse(builder.build(0));
    ASSERT_EQ(parsed.ok(), c.readable) << testing::PrintToString(c.key);
    if (!parsed) {
      EXPECT_EQ(parsed.error().code(), ErrorCode::InvalidFormat);
    }
  }
}

// Booleans count as numbers, and any number that is not zero is true, negative ones and fractions
// included. Text does not count, not even "1" or "true": it has no boolean value, which differs
// from being false.
TEST(PlistValue, NumbersAndTheirBooleanValues) {
  struct Case {
    Value value;
    bool isNumber;
    std::optional<bool> boolValue;
  };
  const Case cases[] = {
      {true, true, true},          {false, true, false},    {1, true, true},
      {0, true, false},            {-3, true, true},        {2.5, true, true},
      {0.0, true, false},          {"true", false, std::nullopt},
      {"1", false, std::nullopt},  {Array{true}, false, std::nullopt},
      {Data{{1}}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.isNumber(), c.isNumber) << static_cast<int>(c.value.type());
    EXPECT_EQ(c.value.numberBoolValue(), c.boolValue) << static_cast<int>(c.value.type());
  }
}

// The conversion goes one way: an integer can be read as a real, but a real is not cut down to an
// integer. Booleans are neither, although they count as numbers, and text is not parsed.
TEST(PlistValue, IntegerAndRealViews) {
  EXPECT_EQ(Value(42).asInteger(), 42);
  EXPECT_EQ(Value(2.5).asInteger(), std::nullopt);
  EXPECT_EQ(Value(true).asInteger(), std::nullopt);
  EXPECT_EQ(Value("42").asInteger(), std::nullopt);
  EXPECT_EQ(Value(2.5).asReal(), 2.5);
  EXPECT_EQ(Value(42).asReal(), 42.0);
  EXPECT_EQ(Value(true).asReal(), std::nullopt);
}

TEST(PlistValue, MembersAndKeyPaths) {
  Value root = Dictionary{
      {"name", "Quil"},
      {"count", 3},
      {"a", Dictionary{{"b", Dictionary{{"c", "deep"}}}, {"list", Array{1}}}},
      {"dotted.key", "flat"},
  };
  ASSERT_NE(root.find("count"), nullptr);
  EXPECT_EQ(*root.find("count"), Value(3));
  EXPECT_EQ(root.find("missing"), nullptr);
  // Looking for a member of something that is not a dictionary gives null and not an error, so
  // lookups can be chained on unknown input.
  EXPECT_EQ(Value("text").find("name"), nullptr);

  *root.find("count") = 4;
  // find points into the dictionary itself, so the assignment above has changed the stored value
  // and not a copy.
  EXPECT_EQ(*root.find("count"), Value(4));

  // Each part between dots is looked up in the dictionary found so far: "a", then "b", then "c". A
  // path without dots is a plain lookup.
  ASSERT_NE(root.findKeyPath("a.b.c"), nullptr);
  EXPECT_EQ(*root.findKeyPath("a.b.c"), Value("deep"));
  EXPECT_EQ(*root.findKeyPath("name"), Value("Quil"));
  // Null covers each way a path can fail: a missing last key here, then an array and a string
  // where a dictionary would be needed.
  EXPECT_EQ(root.findKeyPath("a.b.missing"), nullptr);
  EXPECT_EQ(root.findKeyPath("a.list.c"), nullptr);
  EXPECT_EQ(root.findKeyPath("name.length"), nullptr);
  EXPECT_EQ(root.findKeyPath("dotted.key"), nullptr);  // dots always separate

  EXPECT_EQ(root.stringForKey("name"), "Quil");
  // A member of another type is treated like a missing one, so the number 4 is not turned into
  // text.
  EXPECT_EQ(root.stringForKey("count"), std::nullopt);
  EXPECT_EQ(root.stringForKey("missing"), std::nullopt);
}

// Each test gets its own machine root, and the paths given to readFile and writeFile are paths
// inside it.
class PlistFile : public ::testing::Test {
 protected:
  quiltest::ScratchRoot root_;
};

// Both rounds use the same path, so the binary round also replaces the XML file of the first. The
// raw bytes are checked for the binary header separately, without relying on the parser's own
// verdict.
TEST_F(PlistFile, WritesAndReadsBothFormats) {
  root_.makeFolder("/Library/Preferences");
  const Value value = Dictionary{{"enabled", true}, {"name", "x"}};
  for (Format format : {Format::Xml, Format::Binary}) {
    const std::string path = "/Library/Preferences/com.example.plist";
    ASSERT_TRUE(writeFile(root_.files(), path, value, format));
    Result<Parsed> parsed = readFile(root_.files(), path);
    ASSERT_TRUE(parsed) << parsed.error().localizedDescription();
    EXPECT_EQ(parsed->format, format);
    EXPECT_EQ(parsed->value, value);
    EXPECT_EQ(root_.readFile(path).starts_with("bplist00"), format == Format::Binary);
  }
}

// A missing file has its own code, so a caller can tell it from one that exists but cannot be
// parsed.
TEST_F(PlistFile, MissingFileIsNotFound) {
  Result<Parsed> parsed = readFile(root_.files(), "/Library/Preferences/none.plist");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().code(), ErrorCode::NotFound);
}

// parse sees bytes alone and knows no path, so readFile has to add it to the error, both as a
// field and in the text that is shown.
TEST_F(PlistFile, MalformedFileNamesThePath) {
  root_.writeFile("/Library/Preferences/bad.plist", "<plist><dict><key>x");
  Result<Parsed> parsed = readFile(root_.files(), "/Library/Preferences/bad.plist");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().code(), ErrorCode::InvalidFormat);
  EXPECT_EQ(parsed.error().path(), "/Library/Preferences/bad.plist");
  EXPECT_NE(parsed.error().localizedDescription().find("bad.plist"), std::string::npos);
}

// The list must take the link's place in the folder. Writing through the link would overwrite a
// file elsewhere that the caller never named, which the unchanged text of the target rules out.
TEST_F(PlistFile, WriteReplacesALinkInsteadOfFollowingIt) {
  root_.makeFolder("/Library/Preferences");
  root_.writeFile("/private/etc/target", "untouched");
  // The link is made with host paths on both sides, so it really leads to the target when the host
  // follows it.
  std::filesystem::create_symlink(root_.host("/private/etc/target"),
                                  root_.host("/Library/Preferences/link.plist"));
  ASSERT_TRUE(writeFile(root_.files(), "/Library/Preferences/link.plist", Value(1), Format::Xml));
  EXPECT_EQ(root_.readFile("/private/etc/target"), "untouched");
  EXPECT_FALSE(std::filesystem::is_symlink(root_.host("/Library/Preferences/link.plist")));
}

}  // namespace
}  // namespace platform::plist
