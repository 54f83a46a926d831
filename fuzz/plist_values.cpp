/*
 * Walks property-list values recursively to measure their depth, tell whether they can be written,
 * and compare two of them. Each walk descends through arrays and dictionaries until it meets a
 * scalar. They keep no state between calls, and the recursion goes as deep as the value nests.
 */
#include "fuzz/plist_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quilfuzz {

using platform::plist::Type;
using platform::plist::Value;

int nestingDepth(const Value& value) {
  int deepest = 0;
  if (const auto* array = value.asArray()) {
    for (const Value& item : *array) deepest = std::max(deepest, nestingDepth(item));
    return deepest + 1;
  }
  if (const auto* dictionary = value.asDictionary()) {
    for (const auto& [key, item] : *dictionary) deepest = std::max(deepest, nestingDepth(item));
    return deepest + 1;
  }
  return 0;
}

bool isWritable(const Value& value) {
  if (const auto* text = value.asString()) return text->find('\0') == std::string::npos;
  if (const auto* date = value.asDate()) {
    // The fraction is dropped downwards before the range test: 2147483647.9 passes, -2147483648.5
    // becomes -2147483649 and fails. A NaN fails both comparisons, so it is not writable.
    const double whole = std::floor(date->secondsSinceReferenceDate);
    return whole >= std::numeric_limits<std::int32_t>::min() &&
           whole <= std::numeric_limits<std::int32_t>::max();
  }
  if (const auto* array = value.asArray())
    return std::all_of(array->begin(), array->end(), [](const Value& v) { return isWritable(v); });
  if (const auto* dictionary = value.asDictionary()) {
    return std::all_of(dictionary->begin(), dictionary->end(), [](const auto& member) {
      return member.first.find('\0') == std::string::npos && isWritable(member.second);
    });
  }
  return true;
}

bool equivalent(const Value& a, const Value& b, bool wholeSecondDates) {
  // Equal types are what make dereferencing b's accessors below valid.
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Type::Real: {
      const double x = *a.asReal();
      const double y = *b.asReal();
      return (std::isnan(x) && std::isnan(y)) || x == y;
    }
    case Type::Date: {
      const double x = a.asDate()->secondsSinceReferenceDate;
      const double y = b.asDate()->secondsSinceReferenceDate;
      if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
      // Truncation goes towards zero, so 1.2 matches 1.9, and -0.5 matches 0.5.
      return wholeSecondDates ? std::trunc(x) == std::trunc(y) : x == y;
    }
    case Type::Array: {
      const auto& x = *a.asArray();
      const auto& y = *b.asArray();
      // Given both ends, std::equal also returns false when the lengths differ.
      return std::equal(
          x.begin(), x.end(), y.begin(), y.end(),
          [&](const Value& i, const Value& j) { return equivalent(i, j, wholeSecondDates); });
    }
    case Type::Dictionary: {
      const auto& x = *a.asDictionary();
      const auto& y = *b.asDictionary();
      // Members are paired by position in iteration order, so the keys must match as well.
      return std::equal(x.begin(), x.end(), y.begin(), y.end(), [&](const auto& i, const auto& j) {
        return i.first == j.first && equivalent(i.second, j.second, wholeSecondDates);
      });
    }
    default:
      return a == b;
  }
}

}  // namespace quilfuzz
