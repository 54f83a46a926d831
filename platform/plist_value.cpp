/*
 * Reads typed values out of a property list node held in the variant storage_. The conversions
 * give no value on a type mismatch, and the lookups give null for a missing key or a node that is
 * not a dictionary. findKeyPath() and stringForKey() both rest on find().
 */
#include "platform/plist.h"

#include <utility>

namespace platform::plist {

// Booleans count as numbers here, although asInteger() and asReal() refuse them.
bool Value::isNumber() const {
  Type t = type();
  return t == Type::Boolean || t == Type::Integer || t == Type::Real;
}

// Only integers: a real is not silently truncated.
std::optional<std::int64_t> Value::asInteger() const {
  if (const auto* i = std::get_if<std::int64_t>(&storage_)) return *i;
  return std::nullopt;
}

// Every integer is also a real value; booleans are not.
std::optional<double> Value::asReal() const {
  if (const auto* d = std::get_if<double>(&storage_)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&storage_)) return static_cast<double>(*i);
  return std::nullopt;
}

std::optional<bool> Value::numberBoolValue() const {
  if (const auto* b = std::get_if<bool>(&storage_)) return *b;
  if (const auto* i = std::get_if<std::int64_t>(&storage_)) return *i != 0;
  if (const auto* d = std::get_if<double>(&storage_)) return *d != 0.0;
  return std::nullopt;
}

const Value* Value::find(std::string_view key) const {
  const Dictionary* dictionary = asDictionary();
  if (!dictionary) return nullptr;
  auto it = dictionary->find(std::string(key));
  return it == dictionary->end() ? nullptr : &it->second;
}

Value* Value::find(std::string_view key) {
  return const_cast<Value*>(std::as_const(*this).find(key));
}

// Descends one dictionary per dot: "a.b.c" looks up "a", then "b" in it, then "c". A missing step
// or a scalar on the way gives null, and a key that itself contains a dot cannot be reached.
const Value* Value::findKeyPath(std::string_view keyPath) const {
  const Value* current = this;
  while (current) {
    std::size_t dot = keyPath.find('.');
    if (dot == std::string_view::npos) return current->find(keyPath);
    current = current->find(keyPath.substr(0, dot));
    keyPath.remove_prefix(dot + 1);
  }
  return nullptr;
}

std::optional<std::string> Value::stringForKey(std::string_view key) const {
  const Value* member = find(key);
  if (!member || !member->isString()) return std::nullopt;
  return *member->asString();
}

}  // namespace platform::plist
