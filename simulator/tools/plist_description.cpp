/*
 * Turns a property-list value into text by walking it recursively. Containers are laid out by
 * describeAt(), which calls itself one level deeper for each member and gets the text of every
 * other value from scalarText(). Strings, dates and keys inside that layout pass through quoted().
 * The two public functions differ only for a value that is not a container: describe() quotes it
 * where needed, describeTopLevel() returns it raw.
 */
#include "simulator/tools/plist_description.h"

#include <cctype>
#include <charconv>
#include <ctime>

namespace simulator::tools {
namespace {

namespace plist = platform::plist;

std::string indentation(int level) { return std::string(static_cast<std::size_t>(level) * 4, ' '); }

// "a_b" and "$x1" stay bare; "com.example" needs quotes for its dot, and an empty text so that it
// shows at all.
bool needsQuotes(const std::string& text) {
  if (text.empty()) return true;
  for (const unsigned char c : text)
    if (!std::isalnum(c) && c != '_' && c != '$') return true;
  return false;
}

std::string quoted(const std::string& text) {
  if (!needsQuotes(text)) return text;
  std::string result = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        result += "\\\"";
        break;
      case '\\':
        result += "\\\\";
        break;
      case '\n':
        result += "\\n";
        break;
      case '\t':
        result += "\\t";
        break;
      default:
        result += c;
    }
  }
  return result + '"';
}

// to_chars gives the shortest text that reads back as the same double, so 0.1 prints as "0.1" and
// 1.0 as "1". It writes no terminating null, hence the string built up to `end`.
std::string realText(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string dateText(const plist::Date& date) {
  // Moves the count from the 2001 reference date to the 1970 epoch that gmtime_r expects; the cast
  // drops a fraction of a second.
  const auto seconds = static_cast<std::time_t>(date.secondsSinceReferenceDate +
                                                plist::kSecondsFrom1970ToReferenceDate);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &utc);
  return buffer;
}

// Bytes 0x0a and 0xff give "{length = 2, bytes = 0x0aff}", high digit first.
std::string dataText(const plist::Data& data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string bytes;
  for (const std::uint8_t byte : data.bytes) {
    bytes += kDigits[byte >> 4];
    bytes += kDigits[byte & 0xf];
  }
  return "{length = " + std::to_string(data.bytes.size()) + ", bytes = 0x" + bytes + "}";
}

std::string scalarText(const plist::Value& value) {
  switch (value.type()) {
    case plist::Type::Boolean:
      return value.numberBoolValue().value_or(false) ? "1" : "0";
    case plist::Type::Integer:
      return std::to_string(value.asInteger().value_or(0));
    case plist::Type::Real:
      return realText(value.asReal().value_or(0));
    case plist::Type::String:
      return *value.asString();
    case plist::Type::Date:
      return dateText(*value.asDate());
    case plist::Type::Data:
      return dataText(*value.asData());
    // Containers have no scalar text; both callers handle them before coming here.
    case plist::Type::Array:
    case plist::Type::Dictionary:
      break;
  }
  return {};
}

// As NSDictionary's description: a container nested at `level` opens after
// that level's indentation, even where it follows "key = ".
std::string describeAt(const plist::Value& value, int level) {
  if (const plist::Dictionary* dictionary = value.asDictionary()) {
    std::string text = indentation(level) + "{\n";
    // A dictionary under key a at level 0 gives "    a =     {", its members at eight spaces and "
    // };" to close.
    for (const auto& [key, member] : *dictionary)
      text += indentation(level + 1) + quoted(key) + " = " + describeAt(member, level + 1) + ";\n";
    return text + indentation(level) + "}";
  }
  if (const plist::Array* array = value.asArray()) {
    std::string text = indentation(level) + "(\n";
    for (std::size_t i = 0; i < array->size(); ++i) {
      text += indentation(level + 1) + describeAt((*array)[i], level + 1);
      text += i + 1 < array->size() ? ",\n" : "\n";
    }
    return text + indentation(level) + ")";
  }
  // Only strings and dates are quoted. Passing a real such as 1.5 or a data text through quoted()
  // would wrap it for its dot or braces.
  const std::string text = scalarText(value);
  return value.type() == plist::Type::String || value.type() == plist::Type::Date ? quoted(text)
                                                                                  : text;
}

}  // namespace

std::string describe(const plist::Value& value) { return describeAt(value, 0); }

std::string describeTopLevel(const plist::Value& value) {
  if (value.isDictionary() || value.isArray()) return describe(value);
  return scalarText(value);
}

}  // namespace simulator::tools
