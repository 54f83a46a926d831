// quil-codesign: signs the build's executables and shows what a machine
// makes of a signature.
//
//   quil-codesign sign FILE --identifier ID --subject CN --anchor NAME --key KEYFILE
//   quil-codesign seal BUNDLE --key KEYFILE
//       seals a bundle whose programs are signed, as its program is, with
//       the key of that program's anchor
//   quil-codesign verify FILE [--requirement TEXT]
//       FILE is a macOS path on the machine that QUIL_SYSROOT names; exits 0
//       when the signature is trusted there (and satisfies the requirement)
//   quil-codesign display FILE
//       the claims of FILE's signature, whether its code is intact, unverified
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/code_signing.h"
#include "platform/hosted/digest.h"
#include "platform/hosted/hosted_services.h"
#include "platform/hosted/machine_root.h"
#include "platform/hosted/signature_block.h"
#include "simulator/codesign/code_signer.h"

namespace {

// Differs from 1, which stands for an operation that failed or a signature that was not accepted,
// so a script can tell a mistyped command from a refusal.
constexpr int kUsageError = 2;

int usage() {
  std::fputs(
      "usage: quil-codesign sign FILE --identifier ID --subject CN --anchor NAME --key KEYFILE\n"
      "       quil-codesign seal BUNDLE --key KEYFILE\n"
      "       quil-codesign verify FILE [--requirement TEXT]\n"
      "       quil-codesign display FILE\n",
      stderr);
  return kUsageError;
}

int fail(const platform::Error& error) {
  std::fprintf(stderr, "quil-codesign: %s\n", error.localizedDescription().c_str());
  return 1;
}

// "--name value" pairs; none when an option is unknown, repeated or lacks its value.
std::optional<std::map<std::string, std::string>> parseOptions(
    const std::vector<std::string>& arguments, const std::vector<std::string>& known) {
  std::map<std::string, std::string> options;
  for (std::size_t i = 0; i < arguments.size(); i += 2) {
    const std::string& name = arguments[i];
    // The order of the tests matters: the value is read only once i + 1 is known to lie inside the
    // list. emplace refuses a name that is already there, so "--key a --key b" gives none, as does
    // a lone "--key".
    if (std::find(known.begin(), known.end(), name) == known.end() ||
        i + 1 == arguments.size() || !options.emplace(name, arguments[i + 1]).second)
      return std::nullopt;
  }
  return options;
}

int sign(const std::string& file, const std::vector<std::string>& arguments) {
  const auto options =
      parseOptions(arguments, {"--identifier", "--subject", "--anchor", "--key"});
  // parseOptions lets through only known names, each at most once, so four entries mean that all
  // four options were given and the at() calls below find them.
  if (!options || options->size() != 4) return usage();
  // The key is read and checked before the file is touched, so a bad key leaves the program as it
  // was.
  auto key = quilsim::readSigningKey(options->at("--key"));
  if (!key) return fail(key.error());
  const platform::hosted::SignatureClaims claims{
      options->at("--identifier"), options->at("--subject"), options->at("--anchor")};
  if (auto signedFile = quilsim::signExecutable(file, claims, *key); !signedFile)
    return fail(signedFile.error());
  return 0;
}

int verify(const std::string& file, const std::vector<std::string>& arguments) {
  const auto options = parseOptions(arguments, {"--requirement"});
  if (!options) return usage();
  // Parsed before the machine root is opened, so a mistake in the requirement's text is reported
  // even where no root is set.
  std::optional<platform::CodeRequirement> requirement;
  if (options->count("--requirement")) {
    auto parsed = platform::CodeRequirement::parse(options->at("--requirement"));
    if (!parsed) return fail(parsed.error());
    requirement = std::move(*parsed);
  }

  auto root = platform::hosted::MachineRoot::openFromEnvironment();
  if (!root) return fail(root.error());
  // The services are built in order of need: the file system takes the user database, and code
  // signing takes the file system.
  const auto users = platform::hosted::makeHostedUserDatabase(**root);
  const auto files = platform::hosted::makeHostedFileSystem(**root, *users);
  const auto identity =
      platform::hosted::makeHostedCodeSigning(**root, *files)->identityOfFile(file);
  if (!identity) return fail(identity.error());
  std::printf("Executable: %s\n", identity->executablePath.c_str());
  if (identity->bundlePath) std::printf("Bundle: %s\n", identity->bundlePath->c_str());
  std::printf("Identifier: %s\n", identity->signingIdentifier.c_str());
  std::printf("Leaf subject CN: %s\n", identity->leafSubjectCommonName.c_str());
  std::printf("Trusted: %s\n", identity->anchorTrusted ? "yes" : "no");
  // Without a requirement, trust in the anchor alone decides the exit status.
  bool accepted = identity->anchorTrusted;
  if (requirement) {
    accepted = requirement->isSatisfiedBy(*identity);
    std::printf("Requirement: %s\n", accepted ? "satisfied" : "not satisfied");
  }
  return accepted ? 0 : 1;
}

std::string hex(const platform::hosted::Sha256Digest& digest) {
  std::string text;
  for (const std::uint8_t byte : digest) {
    // Room for two digits and the terminating null. The format keeps a leading zero, so a byte of
    // 10 becomes "0a" and a SHA-256 digest always gives 64 characters.
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

// Reads a host path and needs no machine root, unlike verify.
int display(const std::string& file) {
  const auto bytes = quilsim::readHostFile(file);
  if (!bytes) return fail(bytes.error());
  const auto signature = quilsim::signatureOf(*bytes);
  // An unsigned file is an answer, not an error, so it is told on standard output; the exit status
  // is still 1.
  if (!signature) {
    std::printf("%s: not signed\n", file.c_str());
    return 1;
  }
  const std::string_view code = std::string_view(*bytes).substr(0, signature->codeLength);
  // Hashes the same stretch that signExecutable hashed, the bytes in front of the block, so a
  // single changed byte of code shows. The signature bytes and the anchor are not checked here, so
  // a match says only that the code fits the digest stored beside it.
  const bool intact = platform::hosted::sha256(code) == signature->codeDigest;
  std::printf("Identifier: %s\n", signature->claims.identifier.c_str());
  std::printf("Leaf subject CN: %s\n", signature->claims.leafSubjectCommonName.c_str());
  std::printf("Anchor: %s\n", signature->claims.anchorName.c_str());
  std::printf("Code digest: %s (%s)\n", hex(signature->codeDigest).c_str(),
              intact ? "matches the code" : "does NOT match the code");
  return intact ? 0 : 1;
}

}  // namespace

int seal(const std::string& bundle, const std::vector<std::string>& arguments) {
  const auto options = parseOptions(arguments, {"--key"});
  // parseOptions also accepts an empty list, so the count is what makes the key obligatory.
  if (!options || options->size() != 1) return usage();
  auto key = quilsim::readSigningKey(options->at("--key"));
  if (!key) return fail(key.error());
  // sealBundle asks for a key by anchor name, but the command line gives only one, which is handed
  // back whatever the name. The caller must therefore pass the key that belongs to the program's
  // anchor.
  const auto sealed = quilsim::sealBundle(
      bundle, [&](std::string_view) -> platform::Result<std::string> { return *key; });
  if (!sealed) return fail(sealed.error());
  return 0;
}

int main(int argc, char** argv) {
  // Every command needs a file, so argv[1] and argv[2] exist from here on. With exactly three
  // arguments, counting the program's name, the rest below is an empty range.
  if (argc < 3) return usage();
  const std::string command = argv[1];
  const std::string file = argv[2];
  const std::vector<std::string> rest(argv + 3, argv + argc);
  if (command == "sign") return sign(file, rest);
  if (command == "seal") return seal(file, rest);
  if (command == "verify") return verify(file, rest);
  // display takes no options; with any extra argument it falls through to the usage text, as an
  // unknown command does.
  if (command == "display" && rest.empty()) return display(file);
  return usage();
}
