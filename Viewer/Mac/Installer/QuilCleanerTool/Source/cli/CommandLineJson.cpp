/*
 * Builds the JSON values and the shared envelope of the command line's output, and turns the
 * finished document into text. Strings go through JsonText, which falls back to base64 beside a
 * readable form when the bytes are not UTF-8.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineJson.h"

#include <algorithm>

#include "platform/utf8.h"

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    // Bytes missing from the last group count as zero, so the shifts below stay the same for a
    // short group.
    for (std::size_t k = 0; k < 3; ++k)
      group = (group << 8) | (k < count ? static_cast<unsigned char>(bytes[at + k]) : 0);
    // A group of count bytes gives count + 1 digits and is padded to four: the single byte 0x4D
    // becomes TQ==.
    for (std::size_t k = 0; k < 4; ++k)
      out += k <= count ? kDigits[(group >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return out;
}

std::string withReplacementCharacters(std::string_view bytes) {
  std::string text;
  while (!bytes.empty()) {
    const auto decoded = platform::decodeUtf8(bytes);
    const std::size_t length = decoded ? decoded->length : 1;
    text += decoded ? bytes.substr(0, length) : kReplacementCharacter;
    bytes.remove_prefix(length);
  }
  return text;
}

}  // namespace

Json JsonText(std::string_view text) {
  if (platform::isValidUtf8(text)) return std::string(text);
  // Each inner pair starts with a string, so the library reads the braces as an object and not as
  // nested arrays.
  return Json{{"base64", base64(text)}, {"text", withReplacementCharacters(text)}};
}

Json JsonTexts(const std::vector<std::string>& texts) {
  // Made an array at once, so that an empty list prints as [] and not as null.
  Json array = Json::array();
  for (const std::string& text : texts) array.push_back(JsonText(text));
  return array;
}

Json JsonOptionalText(const std::optional<std::string>& text) {
  return text ? JsonText(std::string_view(*text)) : Json(nullptr);
}

Json JsonEnvelope(std::optional<std::string_view> command, ExitStatus status,
                  const std::optional<RunFailure>& failure) {
  // Null until the first assignment by key makes it an object; members a caller adds later follow
  // these four.
  Json document;
  document["schemaVersion"] = kJsonSchemaVersion;
  document["command"] = command ? Json(std::string(*command)) : Json(nullptr);
  document["exitStatus"] = static_cast<int>(status);
  document["error"] =
      failure ? Json{{"code", std::string(failure->code)}, {"message", JsonText(failure->message)}}
              : Json(nullptr);
  return document;
}

std::string JsonDocumentText(const Json& document) {
  // Every text went through JsonText; replacing is the last guard that the
  // document stays JSON.
  return document.dump(2, ' ', true, Json::error_handler_t::replace) + "\n";
}
