// Code requirements, as an Info dictionary in a bundle states them: the
// helper admits a client, and the tool blesses a helper, by them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/code_signing.h"

namespace {

using platform::CodeIdentity;
using platform::CodeRequirement;

CodeIdentity identity(std::string identifier, std::string leaf, bool trusted) {
  return {"/Applications/X.app/Contents/MacOS/X", "/Applications/X.app", std::move(identifier),
          std::move(leaf), trusted};
}

const CodeIdentity kIdentities[] = {
    identity("com.korvath.Quillar.CleanerTool",
             "Developer ID Application: Korvath Inc. (T7Q4W2X9KP)", true),
    identity("com.korvath.Perusa.CleanerHelper",
             "Developer ID Application: Korvath Inc. (T7Q4W2X9KP)", true),
    identity("com.example.intruder", "Developer ID Application: Example (AAAAAAAAAA)", true),
    identity("", "", true),
};

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

bool satisfies(const std::string& text, const CodeIdentity& who) {
  const auto requirement = CodeRequirement::parse(text);
  QUIL_FUZZ_CHECK(requirement.ok());
  return requirement->isSatisfiedBy(who);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto requirement = CodeRequirement::parse(text);
  if (!requirement) {
    QUIL_FUZZ_CHECK(requirement.error().code() == platform::ErrorCode::InvalidFormat);
    return 0;
  }
  QUIL_FUZZ_CHECK(requirement->text() == text);

  for (CodeIdentity who : kIdentities) {
    const bool admitted = requirement->isSatisfiedBy(who);
    // Adding a clause never admits more: one the identity meets changes
    // nothing, one it fails or one not understood admits nobody.
    QUIL_FUZZ_CHECK(satisfies(text + " and anchor apple generic", who) == admitted);
    QUIL_FUZZ_CHECK(satisfies(text + " and identifier " + quoted(who.signingIdentifier), who) ==
                    admitted);
    QUIL_FUZZ_CHECK(
        satisfies(text + " and certificate leaf[subject.CN] = " + quoted(who.leafSubjectCommonName),
                  who) == admitted);
    QUIL_FUZZ_CHECK(
        !satisfies(text + " and identifier " + quoted(who.signingIdentifier + "x"), who));
    QUIL_FUZZ_CHECK(!satisfies(text + " and certificate leaf[subject.OU] = \"T7Q4W2X9KP\"", who));
    QUIL_FUZZ_CHECK(
        !satisfies(text + " and (identifier " + quoted(who.signingIdentifier) + ")", who));
    // A signature that is damaged or not trusted satisfies nothing.
    who.anchorTrusted = false;
    QUIL_FUZZ_CHECK(!requirement->isSatisfiedBy(who));
  }
  return 0;
}
