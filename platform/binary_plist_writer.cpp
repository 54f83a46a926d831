/*
 * Turns a property-list value into binary plist bytes: header, objects, offset table and trailer.
 * binaryPlistOf first has ObjectTable::add walk the value, which numbers the objects and encodes
 * them without their references, and then calls write, which can lay out references only once the
 * number of objects is known. Scalars are encoded to bytes first, and those bytes decide whether
 * an earlier object can be shared. Dates pass through writtenDateOf, so they are stored rounded to
 * the microsecond.
 */
#include "platform/binary_plist_writer.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <map>
#include <vector>

namespace platform::plist {
namespace {

constexpr std::string_view kHeader = "bplist00";

// The high four bits give the type and the low four a count or the log2 of a size. kFalse, kTrue
// and kDate are complete as they stand; the others are combined with their low bits by the append
// functions.
enum Marker : unsigned char {
  kFalse = 0x08,
  kTrue = 0x09,
  kInteger = 0x10,
  kReal = 0x20,
  kDate = 0x33,
  kData = 0x40,
  kAsciiString = 0x50,
  kUtf16String = 0x60,
  kArray = 0xA0,
  kDictionary = 0xD0,
};
// A count of 15 or more follows the marker as an integer object.
constexpr std::uint64_t kCountInMarker = 15;

// The bytes a number of up to `value` takes; 3 only for references and
// offsets, an integer object takes 4 instead.
unsigned widthOf(std::uint64_t value) {
  if (value < (1ULL << 8)) return 1;
  if (value < (1ULL << 16)) return 2;
  if (value < (1ULL << 24)) return 3;
  if (value < (1ULL << 32)) return 4;
  return 8;
}

// Exact only for powers of two: 1, 2, 4 and 8 give 0 to 3. A width of 3 would give 0, which is why
// appendInteger widens it first.
unsigned log2Of(unsigned width) { return static_cast<unsigned>(std::countr_zero(width)); }

void appendBigEndian(std::string& out, std::uint64_t value, unsigned width) {
  for (unsigned i = width; i-- > 0;) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Negative integers are their 64-bit two's complement, as macOS writes them.
void appendInteger(std::string& out, std::uint64_t value) {
  // 300 becomes 11 01 2C, and -1, arriving as 64 set bits, becomes 13 and eight bytes of FF.
  unsigned width = widthOf(value);
  if (width == 3) width = 4;
  out += static_cast<char>(kInteger | log2Of(width));
  appendBigEndian(out, value, width);
}

void appendMarker(std::string& out, Marker marker, std::uint64_t count) {
  // An ASCII string of 14 bytes starts with 5E; one of 20 starts with 5F 10 14, the count
  // following as an integer object.
  out += static_cast<char>(marker | (count < kCountInMarker ? count : 0xF));
  if (count >= kCountInMarker) appendInteger(out, count);
}

// A real that a float holds exactly is written as one.
void appendReal(std::string& out, double value) {
  // The range is tested before the cast, because converting a finite double beyond float's range
  // is undefined. 0.5 takes four bytes, 0.1 takes eight, and a NaN also takes eight.
  const bool fitsFloat = !std::isnan(value) && (std::isinf(value) || std::fabs(value) <= FLT_MAX) &&
                         static_cast<double>(static_cast<float>(value)) == value;
  if (fitsFloat) {
    out += static_cast<char>(kReal | 2);
    appendBigEndian(out, std::bit_cast<std::uint32_t>(static_cast<float>(value)), 4);
  } else {
    out += static_cast<char>(kReal | 3);
    appendBigEndian(out, std::bit_cast<std::uint64_t>(value), 8);
  }
}

// The next code point of `text` from `at`, which it moves past; U+FFFD for
// a byte that begins no well-formed sequence.
char32_t nextCodePoint(std::string_view text, std::size_t& at) {
  constexpr char32_t kReplacement = 0xFFFD;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  unsigned length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  // Needs `at` inside the text. Only one byte is skipped on failure, so a good character right
  // after a broken one is still read.
  if (length == 0 || lead > 0xF4 || at + length > text.size()) {
    ++at;
    return lead < 0x80 ? lead : kReplacement;
  }
  // The shift leaves the lead byte's payload bits, 0x0F for a length of 3. E2 82 AC thus builds
  // 0x2, 0x82 and then 0x20AC.
  char32_t point = length == 1 ? lead : lead & (0x7F >> length);
  for (unsigned i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      ++at;
      return kReplacement;
    }
    point = point << 6 | (byte(at + i) & 0x3F);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, surrogates and values beyond Unicode. E0 80 80 decodes to 0, below
  // 0x800, and ends as three U+FFFD, one for each byte.
  if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    ++at;
    return kReplacement;
  }
  at += length;
  return point;
}

void appendString(std::string& out, std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    appendMarker(out, kAsciiString, text.size());
    out += text;
    return;
  }
  std::vector<char16_t> units;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t point = nextCodePoint(text, at);
    if (point < 0x10000) {
      units.push_back(static_cast<char16_t>(point));
    } else {
      // U+1F600 less 0x10000 is 0xF600, which splits into D83D and DE00. The count written below
      // is of these units, not of characters or bytes.
      units.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
    }
  }
  appendMarker(out, kUtf16String, units.size());
  for (const char16_t unit : units) appendBigEndian(out, unit, 2);
}

std::string encodedScalar(const Value& value) {
  std::string out;
  switch (value.type()) {
    case Type::Boolean:
      out += static_cast<char>(*value.numberBoolValue() ? kTrue : kFalse);
      break;
    case Type::Integer:
      appendInteger(out, static_cast<std::uint64_t>(*value.asInteger()));
      break;
    case Type::Real:
      appendReal(out, *value.asReal());
      break;
    case Type::String:
      appendString(out, *value.asString());
      break;
    case Type::Date: {
      const WrittenDate date = writtenDateOf(*value.asDate());
      out += static_cast<char>(kDate);
      appendBigEndian(
          out,
          std::bit_cast<std::uint64_t>(static_cast<double>(date.seconds) +
                                       static_cast<double>(date.microseconds) / 1000000),
          8);
      break;
    }
    case Type::Data: {
      const auto& bytes = value.asData()->bytes;
      appendMarker(out, kData, bytes.size());
      out.append(bytes.begin(), bytes.end());
      break;
    }
    case Type::Array:
    case Type::Dictionary:
      break;
  }
  return out;
}

// Every object once, in the order of a walk that takes a container before
// what it holds and a dictionary's members key first; a container's
// references wait for the object count, which sets their width.
class ObjectTable {
 public:
  std::uint64_t add(const Value& value) {
    if (const Array* array = value.asArray()) {
      // The index is taken before the children are added, so the outermost value is object 0, as
      // the trailer states.
      const std::uint64_t index = newObject();
      appendMarker(objects_[index].encoded, kArray, array->size());
      for (const Value& item : *array) {
        // The recursive call may grow objects_ and move its elements, so it must finish before
        // objects_[index] is looked up again.
        const std::uint64_t reference = add(item);
        objects_[index].references.push_back(reference);
      }
      return index;
    }
    if (const Dictionary* dictionary = value.asDictionary()) {
      const std::uint64_t index = newObject();
      appendMarker(objects_[index].encoded, kDictionary, dictionary->size());
      // The walk numbers keys and values alternately, but the format wants all key references
      // before the value references. Two members with distinct scalars numbered 1 to 4 are
      // referenced as 1, 3, 2, 4.
      std::vector<std::uint64_t> keys, values;
      for (const auto& [key, item] : *dictionary) {
        keys.push_back(once(Role::Key, encodedScalar(Value(key))));
        values.push_back(add(item));
      }
      objects_[index].references = std::move(keys);
      objects_[index].references.insert(objects_[index].references.end(), values.begin(),
                                        values.end());
      return index;
    }
    return once(Role::Value, encodedScalar(value));
  }

  std::string write() const {
    const unsigned referenceWidth = widthOf(objects_.size());
    std::string out(kHeader);
    std::vector<std::uint64_t> offsets;
    for (const Object& object : objects_) {
      // Offsets count from the start of the output, header included, so the first object is at 8.
      offsets.push_back(out.size());
      out += object.encoded;
      for (const std::uint64_t reference : object.references)
        appendBigEndian(out, reference, referenceWidth);
    }
    const std::uint64_t tableOffset = out.size();
    // The table starts after the last object, so a width that holds its offset holds each object's
    // offset too.
    const unsigned offsetWidth = widthOf(tableOffset);
    for (const std::uint64_t offset : offsets) appendBigEndian(out, offset, offsetWidth);
    // The trailer is 32 bytes: these six, two widths, and three 8-byte numbers.
    out.append(6, '\0');  // unused, and sort version 0
    out += static_cast<char>(offsetWidth);
    out += static_cast<char>(referenceWidth);
    appendBigEndian(out, objects_.size(), 8);
    appendBigEndian(out, 0, 8);  // the top object comes first
    appendBigEndian(out, tableOffset, 8);
    return out;
  }

 private:
  // A key and a string of the same text are two objects, as libplist keeps
  // them.
  enum class Role { Key, Value };

  struct Object {
    std::string encoded;
    std::vector<std::uint64_t> references;
  };

  std::uint64_t newObject() {
    objects_.emplace_back();
    return objects_.size() - 1;
  }

  std::uint64_t once(Role role, std::string encoded) {
    // The next free index is kept only if these bytes are new for the role; otherwise the earlier
    // index is returned. Markers are part of the bytes, so integer 1 and real 1.0 stay apart.
    // Containers never come here, so equal arrays are written separately.
    auto [found, added] = scalars_.try_emplace({role, encoded}, objects_.size());
    if (added) objects_.push_back({std::move(encoded), {}});
    return found->second;
  }

  std::vector<Object> objects_;
  std::map<std::pair<Role, std::string>, std::uint64_t> scalars_;
};

}  // namespace

WrittenDate writtenDateOf(const Date& date) {
  // Rounding down keeps the fraction from being negative: -0.25 becomes second -1 and 750000
  // microseconds. The whole seconds must fit 32 bits for the cast below.
  const double whole = std::floor(date.secondsSinceReferenceDate);
  auto microseconds =
      static_cast<std::int32_t>(std::lround((date.secondsSinceReferenceDate - whole) * 1e6));
  auto seconds = static_cast<std::int32_t>(whole);
  // A fraction can round up to a full second: 1.9999999 gives 1 and 1000000, carried to 2 and 0.
  // At INT32_MAX the carry is left out, since it would overflow.
  if (microseconds == 1000000 && seconds < INT32_MAX) {
    microseconds = 0;
    ++seconds;
  }
  return {seconds, microseconds};
}

std::string binaryPlistOf(const Value& value) {
  ObjectTable table;
  table.add(value);
  return table.write();
}

}  // namespace platform::plist
