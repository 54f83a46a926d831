// The build side of signing: the trust store of a machine being built and
// the signer that quil-codesign runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/machine_root.h"
#include "platform/hosted/signing_anchor.h"
#include "simulator/codesign/code_signer.h"
#include "simulator/codesign/trust_store.h"
#include "tests/support/scratch_root.h"

namespace {

// At 64 bytes this key lies well between the two lengths refused below, 31 and 4097, so a refusal
// in a test that uses it comes from the name, the claims or the path.
const std::string kKey(64, 'k');

TEST(TrustStoreTest, AnchorIsASecretFileOfTheMachine) {
  quiltest::ScratchRoot root;
  ASSERT_TRUE(quilsim::trustAnchor(root.files(), "Korvath Developer ID", kKey).ok());

  const std::string keyPath =
      std::string(platform::hosted::conventions::kCodeSigningAnchorsFolder) +
      "/Korvath Developer ID.key";
  // The path is put together here by hand, so that the writer and the lookup are held to one
  // layout rather than only to each other.
  EXPECT_EQ(platform::hosted::anchorKeyPath("Korvath Developer ID"), keyPath);
  EXPECT_EQ(root.readFile(keyPath), kKey);
  struct stat status;
  ASSERT_EQ(::stat(root.host(keyPath).c_str(), &status), 0);
  // The mask 07777 keeps the set-id and sticky bits beside the nine permission bits, so the key
  // must be open to its owner alone, with nothing else set.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(platform::hosted::readTrustedAnchorKey(root.platform().root(), "Korvath Developer ID"),
            kKey);
}

TEST(TrustStoreTest, TrustingAgainReplacesTheKey) {
  quiltest::ScratchRoot root;
  ASSERT_TRUE(quilsim::trustAnchor(root.files(), "Korvath Developer ID", kKey).ok());
  // Another length as well as another letter: writing over the old file without cutting it would
  // leave 40 bytes of the new key followed by 24 of the old.
  const std::string newKey(40, 'n');
  ASSERT_TRUE(quilsim::trustAnchor(root.files(), "Korvath Developer ID", newKey).ok());
  EXPECT_EQ(platform::hosted::readTrustedAnchorKey(root.platform().root(), "Korvath Developer ID"),
            newKey);
}

TEST(TrustStoreTest, RejectsNamesThatAreNoPlainFileNameAndWeakKeys) {
  quiltest::ScratchRoot root;
  for (const char* name : {"", "../../../private/tmp/evil", "a/b", ".hidden", " leading space",
                           "new\nline", "quote\""}) {
    const auto trusted = quilsim::trustAnchor(root.files(), name, kKey);
    ASSERT_FALSE(trusted.ok()) << name;
    EXPECT_EQ(trusted.error().code(), platform::ErrorCode::InvalidArgument);
  }
  EXPECT_FALSE(quilsim::trustAnchor(root.files(), "Short Key", std::string(31, 'k')).ok());
  EXPECT_FALSE(quilsim::trustAnchor(root.files(), "Huge Key", std::string(4097, 'k')).ok());
  // After nine refusals the folder must still be absent, so the name and the key are judged before
  // anything is created there.
  EXPECT_FALSE(std::filesystem::exists(root.host("/System/Library/Security")));
}

TEST(CodeSignerTest, SigningKeepsThePermissionsAndRefusesBadInput) {
  quiltest::ScratchRoot root;
  root.writeFile("/program", "program bytes");
  // An uncommon mode, so that finding it again after signing shows it was carried over rather than
  // set by default.
  ASSERT_EQ(::chmod(root.host("/program").c_str(), 0751), 0);
  const platform::hosted::SignatureClaims claims{"com.korvath.Example", "Example Signer",
                                                 "Example Anchor"};

  ASSERT_TRUE(quilsim::signExecutable(root.host("/program"), claims, kKey).ok());
  struct stat status;
  ASSERT_EQ(::stat(root.host("/program").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0751u);
  const std::string signedBytes = root.readFile("/program");
  // The 13 bytes of "program bytes" must still lead the file: signing leaves the program's own
  // content where it was.
  EXPECT_EQ(signedBytes.substr(0, 13), "program bytes");
  EXPECT_EQ(quilsim::signatureOf(signedBytes)->claims.identifier, "com.korvath.Example");

  EXPECT_FALSE(quilsim::signExecutable(root.host("/missing"), claims, kKey).ok());
  EXPECT_FALSE(quilsim::signExecutable(root.host("/program"), claims, "short").ok());
  // Each copy spoils one claim only, so its refusal has a single cause.
  auto emptyIdentifier = claims;
  emptyIdentifier.identifier.clear();
  EXPECT_FALSE(quilsim::signExecutable(root.host("/program"), emptyIdentifier, kKey).ok());
  auto badAnchor = claims;
  badAnchor.anchorName = "../escape";
  EXPECT_FALSE(quilsim::signExecutable(root.host("/program"), badAnchor, kKey).ok());
  EXPECT_EQ(root.readFile("/program"), signedBytes) << "a refused signing changes nothing";
  // Counts the entries at the top of the root, where only "/program" was written; a temporary file
  // beside it would make this 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.hostRoot()), {}), 1)
      << "no temporary file is left behind";
}

TEST(CodeSignerTest, SigningKeyMustBeLongEnough) {
  quiltest::ScratchRoot root;
  root.writeFile("/short.key", std::string(31, 'k'));
  root.writeFile("/good.key", kKey);
  EXPECT_EQ(quilsim::readSigningKey(root.host("/short.key")).error().code(),
            platform::ErrorCode::InvalidFormat);
  EXPECT_EQ(quilsim::readSigningKey(root.host("/good.key")).value(), kKey);
  EXPECT_FALSE(quilsim::readSigningKey(root.host("/missing.key")).ok());
}

}  // namespace
