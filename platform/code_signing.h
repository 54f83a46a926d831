// Code identity: who signed a program and what it claims to be (SecCode).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "platform/result.h"

namespace platform {

struct CodeIdentity {
  std::string executablePath;  // macOS path
  std::optional<std::string> bundlePath;  // "<X>.app" holding the executable
  std::string signingIdentifier;
  std::string leafSubjectCommonName;
  // The signature is intact and chains to an anchor this machine trusts.
  bool anchorTrusted = false;
};

// A parsed code requirement ("identifier \"X\" and anchor apple generic and
// certificate leaf[subject.CN] = \"Y\""). Unknown clauses never match, and
// every requirement demands a trusted signature (`anchorTrusted`).
class CodeRequirement {
 public:
  static Result<CodeRequirement> parse(std::string_view text);
  bool isSatisfiedBy(const CodeIdentity& identity) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::optional<std::string> identifier_;
  std::optional<std::string> leafCommonName_;
  bool unsatisfiable_ = false;
};

// What the signature of `identity` amounts to, for the description of a
// refusal: "is not signed", "has a signature that is damaged or not
// trusted", or "is signed as “<identifier>” by “<leaf name>”".
std::string describeSignature(const CodeIdentity& identity);

class CodeSigning {
 public:
  virtual ~CodeSigning() = default;
  // The identity of a signed executable file on disk.
  virtual Result<CodeIdentity> identityOfFile(std::string_view executablePath) = 0;
};

}  // namespace platform
