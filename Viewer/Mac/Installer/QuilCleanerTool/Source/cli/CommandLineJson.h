// The one JSON document the command line prints for management tools with
// --json: the envelope every command shares, and texts from the machine as
// JSON values that keep every byte.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ExitStatus.h"

// Members keep the order they are written in, as the README shows them.
using Json = nlohmann::ordered_json;

inline constexpr int kJsonSchemaVersion = 1;

// A string when `text` is UTF-8. Otherwise, so that no byte of a name is
// lost, {"base64": the bytes, "text": the text with U+FFFD for each byte
// that is not UTF-8}.
Json JsonText(std::string_view text);
Json JsonTexts(const std::vector<std::string>& texts);
// null when there is none.
Json JsonOptionalText(const std::optional<std::string>& text);

// schemaVersion, command (null when the arguments named none), exitStatus,
// and error: null when the run is done, else {code, message}.
Json JsonEnvelope(std::optional<std::string_view> command, ExitStatus status,
                  const std::optional<RunFailure>& failure);

// Two-space indents, ASCII only (every other character as a \u escape, so
// that a terminal showing the document acts on nothing in it), and a final
// line break.
std::string JsonDocumentText(const Json& document);
