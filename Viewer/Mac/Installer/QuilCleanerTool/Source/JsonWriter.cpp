/*
 * Builds indented JSON in a single string as the calls come in. `hasMember_` holds one flag per
 * open container; its depth sets the indent, and its last flag decides whether a comma is due.
 * Each begin needs its matching end, and a member's value must follow its key.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/JsonWriter.h"

#include <cstdio>

namespace {

void appendEscaped(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace

void JsonWriter::newLine() {
  text_ += '\n';
  text_.append(2 * hasMember_.size(), ' ');
}

void JsonWriter::beforeValue() {
  // The key has already written the comma and the line break, so its value stays on the same line.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (hasMember_.empty()) return;
  if (hasMember_.back()) text_ += ',';
  hasMember_.back() = true;
  newLine();
}

void JsonWriter::close(char bracket) {
  const bool hadMember = hasMember_.back();
  // Popped before the line break, so that the bracket takes the outer indent; an empty container
  // stays "[]" or "{}".
  hasMember_.pop_back();
  if (hadMember) newLine();
  text_ += bracket;
}

JsonWriter& JsonWriter::beginObject() {
  beforeValue();
  text_ += '{';
  hasMember_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::endObject() {
  close('}');
  return *this;
}

JsonWriter& JsonWriter::beginArray() {
  beforeValue();
  text_ += '[';
  hasMember_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  close(']');
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  beforeValue();
  appendEscaped(text_, name);
  text_ += ": ";
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  beforeValue();
  appendEscaped(text_, text);
  return *this;
}

JsonWriter& JsonWriter::value(long long number) {
  beforeValue();
  text_ += std::to_string(number);
  return *this;
}

JsonWriter& JsonWriter::value(bool truth) {
  beforeValue();
  text_ += truth ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::stringArray(const std::vector<std::string>& texts) {
  beginArray();
  for (const std::string& text : texts) value(text);
  return endArray();
}
