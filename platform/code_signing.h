// Code identity: who signed a program and what it claims to be (SecCode).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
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

// The largest program and library that is copied, judged or loaded: far
// above what the maker ships, and told from the file's size before a byte of
// it is read, so that a sparse file somebody planted costs nothing.
inline constexpr std::uint64_t kMaximumProgramSize = 64 * 1024 * 1024;
inline constexpr std::uint64_t kMaximumLibrarySize = 64 * 1024 * 1024;

// Where a bundle keeps its seal: the signed manifest of every file under
// its Contents/ but this one, each by its SHA-256.
inline constexpr std::string_view kBundleSealPath = "Contents/_CodeSignature/CodeResources";

struct BundleSeal {
  std::string bundlePath;
  CodeIdentity signer;  // of the manifest
  // Path below the bundle ("Contents/...") to the file's SHA-256.
  std::map<std::string, std::vector<std::uint8_t>> digests;
};

class CodeSigning {
 public:
  virtual ~CodeSigning() = default;
  // The identity of a signed executable file on disk.
  virtual Result<CodeIdentity> identityOfFile(std::string_view executablePath) = 0;
  // The seal of the bundle at `bundlePath`, when a trusted signer signed its
  // manifest and Contents/ holds exactly the files it names, each as named;
  // a link or any other kind of item there breaks the seal.
  virtual Result<BundleSeal> sealOfBundle(std::string_view bundlePath) = 0;
  // The seal of the bundle that `bundle` opened, judged as sealOfBundle
  // judges, on what the opened bundle holds alone.
  virtual Result<BundleSeal> sealOfOpenedBundle(files::OpenedFolder& bundle) = 0;
  // The bytes of `path`, a file below the sealed bundle, only when they are
  // the ones its seal names: what is checked is what is answered.
  virtual Result<std::vector<std::uint8_t>> readSealedFile(const BundleSeal& seal,
                                                           std::string_view path,
                                                           std::uint64_t maximumSize) = 0;
};

}  // namespace platform
