// How a served run removes the copies of one product: the copy-removal
// loop hands each requested copy that root trusts whole to the product's
// remover, and asks it the track of every copy that stays.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class ProductRemover {
 public:
  virtual ~ProductRemover() = default;

  // The bundle identifier of the product's copies.
  virtual std::string_view bundleIdentifier() const = 0;
  // The track of the copy at `appPath` as its removal would take it.
  virtual std::optional<std::string> trackOf(const std::string& appPath) = 0;
  virtual void remove(const std::string& appPath) = 0;
  // After each copy, however it was removed: what its removal left for the
  // run to take in. Nothing, unless the product says otherwise.
  virtual void collect() {}
};
