/*
 * Builds code requirements that demand three things of a program at once: a given signing
 * identifier, a generic Apple anchor and one fixed common name on the leaf certificate. The
 * requirements for fixed identifiers are parsed on first use and kept until the process ends. A
 * bundle identifier from a caller is parsed on each call, and gives none where the text does not
 * parse.
 */
#include "protocol/MakersCode.h"

#include <string>
#include <string_view>

namespace {

constexpr std::string_view kMakersLeafCommonName =
    "Developer ID Application: Korvath Inc. (T7Q4W2X9KP)";

std::string quoted(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    // An unescaped quote would end the quoted identifier early and turn the rest into requirement
    // syntax; a"b becomes a\"b.
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

platform::Result<platform::CodeRequirement> parsedMakersCode(std::string_view identifier) {
  return platform::CodeRequirement::parse(
      "identifier \"" + quoted(identifier) +
      "\" and anchor apple generic and certificate leaf[subject.CN] = \"" +
      std::string(kMakersLeafCommonName) + "\"");
}

platform::CodeRequirement makersCode(std::string_view identifier) {
  // Fixed text: a failure to parse it is a programming error, caught at once.
  return parsedMakersCode(identifier).value();
}

}  // namespace

const platform::CodeRequirement& RemoverToolRequirement() {
  static const platform::CodeRequirement requirement =
      makersCode("com.korvath.Quillar.RemoverTool");
  return requirement;
}

const platform::CodeRequirement& UpdaterUninstallerRequirement() {
  static const platform::CodeRequirement requirement =
      makersCode("com.korvath.UPDKX.QuillarUpdaterUninstaller");
  return requirement;
}

const platform::CodeRequirement& DeploymentLibraryRequirement() {
  static const platform::CodeRequirement requirement = makersCode("com.korvath.KorvathDPL");
  return requirement;
}

std::optional<platform::CodeRequirement> MakersBundleRequirement(
    std::string_view bundleIdentifier) {
  auto requirement = parsedMakersCode(bundleIdentifier);
  if (!requirement) return std::nullopt;
  return std::move(requirement).value();
}
