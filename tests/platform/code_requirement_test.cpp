/*
 * Checks how requirement text is parsed and matched against code identities that are filled in by
 * hand, with no files or signatures involved. Three outcomes are told apart: malformed text is a
 * parse error, well-formed text with a clause that is not supported parses but admits nobody, and
 * supported clauses must all match. An identity whose anchorTrusted is false is refused whatever
 * the clauses say.
 */
#include <gtest/gtest.h>

#include "platform/code_signing.h"

namespace platform {
namespace {

constexpr std::string_view kHelperClientRequirement =
    "identifier \"com.korvath.Quillar.CleanerTool\" and anchor apple generic and "
    "certificate leaf[subject.CN] = \"Developer ID Application: Korvath Inc. (T7Q4W2X9KP)\"";
constexpr std::string_view kToolIdentifier = "com.korvath.Quillar.CleanerTool";
constexpr std::string_view kDeveloperName = "Developer ID Application: Korvath Inc. (T7Q4W2X9KP)";

// Both paths are the same for each identity, so a differing result can only come from the three
// arguments.
CodeIdentity identity(std::string_view identifier, std::string_view commonName, bool trusted) {
  CodeIdentity code;
  code.executablePath = "/Applications/QuilCleanerTool.app/Contents/MacOS/QuilCleanerTool";
  code.bundlePath = "/Applications/QuilCleanerTool.app";
  code.signingIdentifier = identifier;
  code.leafSubjectCommonName = commonName;
  code.anchorTrusted = trusted;
  return code;
}

// Matches each supported clause used below, so where this identity is refused the reason lies in
// the requirement text.
const CodeIdentity kGenuineTool = identity(kToolIdentifier, kDeveloperName, true);

// A parse error is recorded as a test failure as well as returning false. Callers that expect
// false therefore also prove that the text was parsed.
bool satisfies(std::string_view requirementText, const CodeIdentity& code) {
  auto requirement = CodeRequirement::parse(requirementText);
  EXPECT_TRUE(requirement.ok()) << requirementText;
  return requirement.ok() && requirement->isSatisfiedBy(code);
}

TEST(CodeRequirementTest, HelperClientRequirementAdmitsOnlyTheGenuineTool) {
  struct Case {
    const char* what;
    CodeIdentity code;
    bool admitted;
  };
  // Apart from the unsigned code, each refused identity differs from the genuine one in a single
  // field. The third case shows that identifiers are compared with regard to case.
  const Case cases[] = {
      {"the genuine tool", kGenuineTool, true},
      {"another identifier", identity("com.korvath.Quillar.Other", kDeveloperName, true), false},
      {"identifier differing in case",
       identity("com.korvath.quillar.cleanertool", kDeveloperName, true), false},
      {"another developer",
       identity(kToolIdentifier, "Developer ID Application: Mallory", true), false},
      {"an untrusted signature", identity(kToolIdentifier, kDeveloperName, false), false},
      {"unsigned code", identity("", "", false), false},
  };
  auto requirement = CodeRequirement::parse(kHelperClientRequirement);
  ASSERT_TRUE(requirement.ok()) << requirement.error().localizedDescription();
  // The text is handed back exactly as given, not rebuilt from the parsed clauses.
  EXPECT_EQ(requirement->text(), kHelperClientRequirement);
  for (const Case& c : cases) EXPECT_EQ(requirement->isSatisfiedBy(c.code), c.admitted) << c.what;
}

TEST(CodeRequirementTest, AcceptedSpellingsOfTheKnownClauses) {
  // The quotes around a plain identifier, the equals sign after it and the amount of white space
  // are free, and a clause may be repeated with the same value.
  const char* const texts[] = {
      "identifier com.korvath.Quillar.CleanerTool",
      "identifier = \"com.korvath.Quillar.CleanerTool\"",
      "anchor apple generic",
      "certificate leaf [ subject.CN ] = \"Developer ID Application: Korvath Inc. (T7Q4W2X9KP)\"",
      "  identifier \"com.korvath.Quillar.CleanerTool\"\n\tand anchor apple generic  ",
      "identifier \"com.korvath.Quillar.CleanerTool\" and identifier "
      "\"com.korvath.Quillar.CleanerTool\"",
  };
  for (const char* text : texts) EXPECT_TRUE(satisfies(text, kGenuineTool)) << text;
}

TEST(CodeRequirementTest, EveryRequirementDemandsATrustedSignature) {
  // Both names are right and only the flag is false. Even the identifier clause, which says
  // nothing of an anchor, must then fail.
  const CodeIdentity forged = identity(kToolIdentifier, kDeveloperName, false);
  for (const char* text : {"identifier com.korvath.Quillar.CleanerTool", "anchor apple generic",
                           "certificate leaf[subject.CN] = \"Developer ID Application: Korvath "
                           "Inc. (T7Q4W2X9KP)\""})
    EXPECT_FALSE(satisfies(text, forged)) << text;
}

TEST(CodeRequirementTest, EscapedQuotesBelongToTheValue) {
  EXPECT_TRUE(satisfies(R"(certificate leaf[subject.CN] = "Say \"hi\" \\ now")",
                        identity(kToolIdentifier, R"(Say "hi" \ now)", true)));
}

TEST(CodeRequirementTest, UnfamiliarOrContradictoryClausesAdmitNobody) {
  // These texts parse, and several would hold for this identity if their operators were evaluated,
  // such as the "or" and the "!" lines. Conflicting values are listed in both orders, so that
  // neither the first nor the last clause can win over the other. Keywords are matched with regard
  // to case, so "AND" does not join clauses.
  const char* const texts[] = {
      "identifier \"com.korvath.Quillar.CleanerTool\" and anchor apple",
      "identifier \"com.korvath.Quillar.CleanerTool\" and "
      "certificate leaf[subject.O] = \"Korvath\"",
      "identifier \"com.korvath.Quillar.CleanerTool\" and info [CFBundleVersion] = \"2.0\"",
      "identifier \"com.korvath.Other\" or identifier \"com.korvath.Quillar.CleanerTool\"",
      "! identifier \"com.korvath.Other\"",
      "(identifier \"com.korvath.Quillar.CleanerTool\")",
      "identifier \"com.korvath.Quillar.CleanerTool\" and anchor apple generic generic",
      "certificate leaf[subject.CN] = \"Developer ID Application: \"*",
      "identifier \"com.korvath.Quillar.CleanerTool\" and identifier \"com.korvath.Other\"",
      "identifier \"com.korvath.Other\" and identifier \"com.korvath.Quillar.CleanerTool\"",
      "certificate leaf[subject.CN] = \"Mallory\" and certificate leaf[subject.CN] = "
      "\"Developer ID Application: Korvath Inc. (T7Q4W2X9KP)\"",
      "identifier \"com.korvath.Quillar.CleanerTool\" and anchor trusted",
      "identifier \"com.korvath.Quillar.CleanerTool\" AND anchor apple generic",
  };
  for (const char* text : texts) EXPECT_FALSE(satisfies(text, kGenuineTool)) << text;
}

TEST(CodeRequirementTest, MalformedTextIsAnError) {
  // Covers empty text, quotes left open, an "and" with a clause missing on one side, and brackets
  // that do not pair up. A lone ")" is malformed, whereas the paired parentheses in the test above
  // still parse.
  const char* const texts[] = {
      "",
      "   ",
      "identifier \"com.korvath.Quillar.CleanerTool",
      "identifier \"com.korvath.Quillar.CleanerTool\\",
      "and identifier \"com.korvath.Quillar.CleanerTool\"",
      "identifier \"com.korvath.Quillar.CleanerTool\" and",
      "identifier \"com.korvath.Quillar.CleanerTool\" and and anchor apple generic",
      "certificate leaf[subject.CN = \"Developer\"",
      "identifier \"com.korvath.Quillar.CleanerTool\")",
      "certificate leaf(subject.CN] = \"Developer\"",
  };
  for (const char* text : texts) {
    const auto requirement = CodeRequirement::parse(text);
    // Must be an ASSERT, because the lines below read the error, which exists only when parsing
    // failed. It also ends the loop at the first text that is wrongly accepted.
    ASSERT_FALSE(requirement.ok()) << text;
    EXPECT_EQ(requirement.error().code(), ErrorCode::InvalidFormat) << text;
    EXPECT_FALSE(requirement.error().localizedDescription().empty());
  }
}

}  // namespace
}  // namespace platform
