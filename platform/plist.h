// Property lists as values: parsed from and serialised to XML and binary.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/result.h"

namespace platform {
class FileSystem;
}

namespace platform::plist {

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;

// From 1970-01-01 to the reference date of property-list dates.
inline constexpr double kSecondsFrom1970ToReferenceDate = 978307200.0;

struct Date {
  double secondsSinceReferenceDate;  // since 2001-01-01 00:00:00 UTC
  bool operator==(const Date&) const = default;
};
struct Data {
  std::vector<std::uint8_t> bytes;
  bool operator==(const Data&) const = default;
};

enum class Type { Boolean, Integer, Real, String, Date, Data, Array, Dictionary };

class Value {
 public:
  Value() : storage_(Dictionary{}) {}
  Value(bool b) : storage_(b) {}
  Value(int i) : storage_(static_cast<std::int64_t>(i)) {}
  Value(std::int64_t i) : storage_(i) {}
  Value(double d) : storage_(d) {}
  Value(const char* s) : storage_(std::string(s)) {}
  Value(std::string s) : storage_(std::move(s)) {}
  Value(Date d) : storage_(d) {}
  Value(Data d) : storage_(std::move(d)) {}
  Value(Array a) : storage_(std::move(a)) {}
  Value(Dictionary d) : storage_(std::move(d)) {}

  Type type() const { return static_cast<Type>(storage_.index()); }
  bool isString() const { return type() == Type::String; }
  bool isDictionary() const { return type() == Type::Dictionary; }
  bool isArray() const { return type() == Type::Array; }
  // Booleans, integers and reals are all numbers, as NSNumber sees them.
  bool isNumber() const;

  const std::string* asString() const { return std::get_if<std::string>(&storage_); }
  const Array* asArray() const { return std::get_if<Array>(&storage_); }
  Array* asArray() { return std::get_if<Array>(&storage_); }
  const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&storage_); }
  Dictionary* asDictionary() { return std::get_if<Dictionary>(&storage_); }
  const Data* asData() const { return std::get_if<Data>(&storage_); }
  const Date* asDate() const { return std::get_if<Date>(&storage_); }
  std::optional<std::int64_t> asInteger() const;
  std::optional<double> asReal() const;
  // A number's boolean value; none for anything that is not a number.
  std::optional<bool> numberBoolValue() const;

  // Dictionary member, or none when this is not a dictionary or lacks it.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // "a.b.c": nested dictionary members.
  const Value* findKeyPath(std::string_view keyPath) const;
  // The member's text when it is a string.
  std::optional<std::string> stringForKey(std::string_view key) const;

  bool operator==(const Value&) const = default;

 private:
  std::variant<bool, std::int64_t, double, std::string, Date, Data, Array,
               Dictionary>
      storage_;
};

enum class Format { Xml, Binary };

// Untrusted input is bounded: deeper nesting than this is refused.
inline constexpr int kMaximumNestingDepth = 128;

struct Parsed {
  Value value;
  Format format;
};

// Accepts XML (a UTF-8 byte-order mark is ignored) and binary lists; a
// string or key that is not UTF-8 makes the list malformed.
Result<Parsed> parse(std::string_view bytes);
Result<std::string> serialize(const Value& value, Format format);

// Far above what a preference file or an Info dictionary holds; a larger
// file is refused before it is read.
inline constexpr std::uint64_t kMaximumFileSize = 32 * 1024 * 1024;

Result<Parsed> readFile(FileSystem& files, std::string_view path);
// Written atomically.
Status writeFile(FileSystem& files, std::string_view path, const Value& value, Format format);

}  // namespace platform::plist
