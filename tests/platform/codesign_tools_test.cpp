// The build side of signing: the trust store of a machine being built and
// the signer that quil-codesign runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/machine_root.h"
#include "platform/hosted/signing_anchor.h"
#include "simulator/codesign/code_signer.h"
#include "simulator/codesign/signing_key.h"
#include "simulator/codesign/trust_store.h"
#include "tests/support/scratch_root.h"

namespace {

const std::string kKey = "9b1f0e3c5a7d2468ace013579bdf02468ace13579bdf0246813579bdf02468ac";

// Takes a well-formed key and works out its public half without the trust store, so that the tests
// can compare it with what the store wrote.
platform::hosted::AnchorKey publicKeyOf(const std::string& signingKey) {
  return quilsim::publicKeyOf(quilsim::signingKeyOfText(signingKey).value()).value();
}

TEST(TrustStoreTest, AnchorIsThePublicKeyForEverybodyToRead) {
  quiltest::ScratchRoot root;
  ASSERT_TRUE(quilsim::trustAnchor(root.files(), "Korvath Developer ID", kKey).ok());

  const std::string anchorPath =
      std::string(platform::hosted::conventions::kCodeSigningAnchorsFolder) +
      "/Korvath Developer ID.pem";
  EXPECT_EQ(platform::hosted::anchorPath("Korvath Developer ID"), anchorPath);
  const std::string text = root.readFile(anchorPath);
  EXPECT_TRUE(text.starts_with("-----BEGIN PUBLIC KEY-----\n")) << text;
  // Reading the written text back must give the public key. The checks after it look for the
  // private seed in the file, both as hexadecimal digits and as raw bytes.
  EXPECT_EQ(platform::hosted::anchorKeyOfFileText(text), publicKeyOf(kKey));
  const auto seed = quilsim::signingKeyOfText(kKey)->seed;
  EXPECT_EQ(text.find(kKey), std::string::npos);
  EXPECT_EQ(text.find(std::string(seed.begin(), seed.end())), std::string::npos);
  struct stat status;
  ASSERT_EQ(::stat(root.host(anchorPath).c_str(), &status), 0);
  // The mask drops the file type and keeps the set-id and sticky bits. With 0644 everybody can
  // read the anchor and its owner alone can write it, which the verifier's reader below accepts.
  EXPECT_EQ(status.st_mode & 07777, 0644u);
  EXPECT_EQ(platform::hosted::readTrustedAnchorKey(root.platform().root(), "Korvath Developer ID"),
            publicKeyOf(kKey));
}

TEST(TrustStoreTest, TrustingAgainReplacesTheKey) {
  quiltest::ScratchRoot root;
  ASSERT_TRUE(quilsim::trustAnchor(root.files(), "Korvath Developer ID", kKey).ok());
  // A different valid key under the same name: the store answers with one key per name, so the
  // earlier one is no longer found.
  const std::string newKey(64, 'e');
  ASSERT_TRUE(quilsim::trustAnchor(root.files(), "Korvath Developer ID", newKey).ok());
  EXPECT_EQ(platform::hosted::readTrustedAnchorKey(root.platform().root(), "Korvath Developer ID"),
            publicKeyOf(newKey));
}

TEST(TrustStoreTest, RejectsNamesThatAreNoPlainFileNameAndWeakKeys) {
  quiltest::ScratchRoot root;
  // The name becomes a file name with .pem added, so one with slashes and dots could lead out of
  // the anchor folder.
  for (const char* name : {"", "../../../private/tmp/evil", "a/b", ".hidden", " leading space",
                           "new\nline", "quote\""}) {
    const auto trusted = quilsim::trustAnchor(root.files(), name, kKey);
    ASSERT_FALSE(trusted.ok()) << name;
    EXPECT_EQ(trusted.error().code(), platform::ErrorCode::InvalidArgument);
  }
  // Keys fail by length or by digit: 62 digits make 31 bytes, one short of a seed, and k is not
  // hexadecimal.
  EXPECT_FALSE(quilsim::trustAnchor(root.files(), "Short Key", std::string(62, 'a')).ok());
  EXPECT_FALSE(quilsim::trustAnchor(root.files(), "Huge Key", std::string(4097, 'a')).ok());
  EXPECT_FALSE(quilsim::trustAnchor(root.files(), "No Hex Key", std::string(64, 'k')).ok());
  // The ten refused calls have not even created this folder, so name and key are checked before
  // anything is written.
  EXPECT_FALSE(std::filesystem::exists(root.host("/System/Library/Security")));
}

TEST(CodeSignerTest, SigningKeepsThePermissionsAndRefusesBadInput) {
  quiltest::ScratchRoot root;
  root.writeFile("/program", "program bytes");
  // A newly created file does not get 0751 by default, so finding it afterwards shows that signing
  // carried the mode over.
  ASSERT_EQ(::chmod(root.host("/program").c_str(), 0751), 0);
  const platform::hosted::SignatureClaims claims{"com.korvath.Example", "Example Signer",
                                                 "Example Anchor"};

  ASSERT_TRUE(quilsim::signExecutable(root.host("/program"), claims, kKey).ok());
  struct stat status;
  ASSERT_EQ(::stat(root.host("/program").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0751u);
  const std::string signedBytes = root.readFile("/program");
  EXPECT_EQ(signedBytes.substr(0, 13), "program bytes");
  EXPECT_EQ(quilsim::signatureOf(signedBytes)->claims.identifier, "com.korvath.Example");

  EXPECT_FALSE(quilsim::signExecutable(root.host("/missing"), claims, kKey).ok());
  EXPECT_FALSE(quilsim::signExecutable(root.host("/program"), claims, "short").ok());
  auto emptyIdentifier = claims;
  emptyIdentifier.identifier.clear();
  EXPECT_FALSE(quilsim::signExecutable(root.host("/program"), emptyIdentifier, kKey).ok());
  auto badAnchor = claims;
  badAnchor.anchorName = "../escape";
  EXPECT_FALSE(quilsim::signExecutable(root.host("/program"), badAnchor, kKey).ok());
  // The refusals follow a good signing, so the file already holds a signature that a half-done
  // attempt would damage.
  EXPECT_EQ(root.readFile("/program"), signedBytes) << "a refused signing changes nothing";
  // Counts the entries directly under the root, where the program is the single one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.hostRoot()), {}), 1)
      << "no temporary file is left behind";
}

TEST(CodeSignerTest, SigningKeyIsTheHexadecimalSeedOfAnEd25519Key) {
  quiltest::ScratchRoot root;
  const struct {
    const char* name;
    std::string text;
    bool valid;
  } cases[] = {
      {"/good.key", kKey, true},
      {"/line.key", kKey + "\n", true},
      {"/short.key", kKey.substr(2), false},
      {"/long.key", kKey + "00", false},
      {"/letters.key", std::string(64, 'k'), false},
      {"/two-lines.key", kKey + "\n\n", false},
  };
  // One newline at the end is allowed, a second is not; 62 or 66 digits are refused, as are 64
  // letters that are not hexadecimal.
  for (const auto& c : cases) {
    root.writeFile(c.name, c.text);
    const auto key = quilsim::readSigningKey(root.host(c.name));
    if (c.valid) {
      // The text comes back as stored: the accepted newline is kept, which makes 65 characters.
      EXPECT_EQ(key.value(), c.text) << c.name;
    } else {
      ASSERT_FALSE(key.ok()) << c.name;
      EXPECT_EQ(key.error().code(), platform::ErrorCode::InvalidFormat) << c.name;
    }
  }
  EXPECT_FALSE(quilsim::readSigningKey(root.host("/missing.key")).ok());
}

}  // namespace
