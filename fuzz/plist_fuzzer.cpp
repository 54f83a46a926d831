// Property lists, XML and binary, through the structure check and libplist:
// whatever parses writes back in both formats and reads back the same, and
// nothing deeper than the bound ever reaches libplist.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/plist_values.h"
#include "platform/plist.h"
#include "platform/plist_structure_check.h"

namespace {

using namespace platform;
using plist::Format;
using plist::kMaximumNestingDepth;
using plist::Value;

constexpr std::size_t kTrailerSize = 32;

std::uint64_t readBigEndian(std::string_view bytes, std::size_t at, unsigned width) {
  std::uint64_t value = 0;
  for (unsigned i = 0; i < width; ++i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void appendBigEndian(std::string& out, std::uint64_t value, unsigned width) {
  for (unsigned i = width; i-- > 0;) out += static_cast<char>(value >> (8 * i));
}

// The structure check's verdict, which parse() must share.
Status structureOf(std::string_view bytes) {
  if (bytes.starts_with("bplist")) return plist::checkBinaryPlistStructure(bytes);
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return plist::checkXmlPlistNesting(bytes);
}

Value wrapped(Value value, int arrays) {
  for (int i = 0; i < arrays; ++i) value = plist::Array{std::move(value)};
  return value;
}

// The XML text with `arrays` more arrays around its top value.
std::string wrappedXml(std::string_view xml, int arrays) {
  constexpr std::string_view kOpen = "<plist version=\"1.0\">";
  const std::size_t start = xml.find(kOpen);
  const std::size_t end = xml.rfind("</plist>");
  QUIL_FUZZ_CHECK(start != std::string_view::npos && end != std::string_view::npos);
  std::string text(xml.substr(0, start + kOpen.size()));
  for (int i = 0; i < arrays; ++i) text += "<array>";
  text += xml.substr(start + kOpen.size(), end - start - kOpen.size());
  for (int i = 0; i < arrays; ++i) text += "</array>";
  text += xml.substr(end);
  return text;
}

// A binary list with one more array on top, holding the old top object;
// none when the reference or offset width leaves no room for it.
std::optional<std::string> withOneMoreArray(std::string_view bytes) {
  const std::size_t at = bytes.size() - kTrailerSize;
  const unsigned offsetSize = static_cast<unsigned char>(bytes[at + 6]);
  const unsigned referenceSize = static_cast<unsigned char>(bytes[at + 7]);
  const std::uint64_t count = readBigEndian(bytes, at + 8, 8);
  const std::uint64_t top = readBigEndian(bytes, at + 16, 8);
  const std::uint64_t table = readBigEndian(bytes, at + 24, 8);
  const auto fits = [](std::uint64_t value, unsigned width) {
    return width >= 8 || value < (std::uint64_t{1} << (8 * width));
  };
  if (!fits(count, referenceSize) || !fits(table, offsetSize)) return std::nullopt;
  std::string out(bytes.substr(0, table));
  out += '\xA1';  // an array of one
  appendBigEndian(out, top, referenceSize);
  out += bytes.substr(table, at - table);
  appendBigEndian(out, table, offsetSize);
  out += bytes.substr(at, 8);
  appendBigEndian(out, count + 1, 8);
  appendBigEndian(out, count, 8);
  appendBigEndian(out, table + 1 + referenceSize, 8);
  return out;
}

// Written in `format`, the value reads back as the same value, and writing
// that gives the very same bytes.
void checkRoundTrip(const Value& value, Format format) {
  const Result<std::string> written = plist::serialize(value, format);
  QUIL_FUZZ_CHECK(written.ok() == quilfuzz::isWritable(value));
  if (!written) return;
  const Result<plist::Parsed> reread = plist::parse(*written);
  QUIL_FUZZ_CHECK(reread.ok());
  QUIL_FUZZ_CHECK(reread->format == format);
  QUIL_FUZZ_CHECK(quilfuzz::equivalent(reread->value, value, format == Format::Xml));
  const Result<std::string> rewritten = plist::serialize(reread->value, format);
  QUIL_FUZZ_CHECK(rewritten.ok() && *rewritten == *written);
}

// The deepest value the bound allows reads back; one level more is refused
// as too deep, in XML by the nesting count, in binary by the graph walk.
void checkDepthBound(const Value& value) {
  if (!quilfuzz::isWritable(value)) return;
  const int missing = kMaximumNestingDepth - quilfuzz::nestingDepth(value);
  const Value deepest = wrapped(value, missing);

  const Result<std::string> xml = plist::serialize(value, Format::Xml);
  QUIL_FUZZ_CHECK(xml.ok());
  const Result<plist::Parsed> atBound = plist::parse(wrappedXml(*xml, missing));
  QUIL_FUZZ_CHECK(atBound.ok() && quilfuzz::equivalent(atBound->value, deepest, true));
  const Result<plist::Parsed> pastBound = plist::parse(wrappedXml(*xml, missing + 1));
  QUIL_FUZZ_CHECK(!pastBound && pastBound.error().code() == ErrorCode::TooDeep);

  QUIL_FUZZ_CHECK(!plist::serialize(wrapped(deepest, 1), Format::Binary));
  const Result<std::string> binary = plist::serialize(deepest, Format::Binary);
  QUIL_FUZZ_CHECK(binary.ok());
  const Result<plist::Parsed> binaryAtBound = plist::parse(*binary);
  QUIL_FUZZ_CHECK(binaryAtBound.ok() && quilfuzz::equivalent(binaryAtBound->value, deepest));
  if (const auto deeper = withOneMoreArray(*binary)) {
    const Status check = plist::checkBinaryPlistStructure(*deeper);
    QUIL_FUZZ_CHECK(!check && check.error().code() == ErrorCode::TooDeep);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Result<plist::Parsed> parsed = plist::parse(bytes);
  const Status structure = structureOf(bytes);
  if (!structure) {
    QUIL_FUZZ_CHECK(!parsed && parsed.error().code() == structure.error().code());
    return 0;
  }
  if (!parsed) {
    QUIL_FUZZ_CHECK(parsed.error().code() == ErrorCode::InvalidFormat);
    return 0;
  }
  QUIL_FUZZ_CHECK(parsed->format == (bytes.starts_with("bplist") ? Format::Binary : Format::Xml));
  QUIL_FUZZ_CHECK(quilfuzz::nestingDepth(parsed->value) <= kMaximumNestingDepth);
  checkRoundTrip(parsed->value, Format::Xml);
  checkRoundTrip(parsed->value, Format::Binary);
  checkDepthBound(parsed->value);
  return 0;
}
