// JSON text for management tools, written as it is built: two-space indents,
// one member or element a line, strings escaped per RFC 8259.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class JsonWriter {
 public:
  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  // The next value is this member's.
  JsonWriter& key(std::string_view name);
  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(long long number);
  JsonWriter& value(bool truth);
  JsonWriter& stringArray(const std::vector<std::string>& texts);

  // The document, with a final line break.
  std::string text() const { return text_ + "\n"; }

 private:
  void beforeValue();
  void close(char bracket);
  void newLine();

  std::string text_;
  // Per open container: whether it has a member yet.
  std::vector<bool> hasMember_;
  bool afterKey_ = false;
};
