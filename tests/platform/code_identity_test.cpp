/*
 * Checks how a program's identity is read from a signature block appended to its file, and how a
 * bundle's seal covers the files beside the program. Tests put programs signed at build time, or
 * edited copies, into a scratch root, store the test anchor's public key there when trust is
 * wanted, and ask the code signing service for a verdict. The claims in a signature and the trust
 * in it are judged apart: an identifier may be reported while anchorTrusted is false. The seal
 * tests build on the same fixture, sealing a bundle first and changing it afterwards.
 */
#include "platform/hosted/code_identity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/code_signing.h"
#include "platform/hosted/signature_block.h"
#include "platform/hosted/signing_anchor.h"
#include "platform/posix/unique_fd.h"
#include "simulator/codesign/code_signer.h"
#include "simulator/codesign/trust_store.h"
#include "tests/support/scratch_root.h"

namespace {

using platform::CodeIdentity;
using platform::CodeRequirement;
using platform::hosted::SignatureClaims;

constexpr std::string_view kToolIdentifier = "com.korvath.Quillar.CleanerTool";
constexpr std::string_view kDeveloperName = "Developer ID Application: Korvath Inc. (T7Q4W2X9KP)";
constexpr std::string_view kHelperClientRequirement =
    "identifier \"com.korvath.Quillar.CleanerTool\" and anchor apple generic and "
    "certificate leaf[subject.CN] = \"Developer ID Application: Korvath Inc. (T7Q4W2X9KP)\"";
constexpr std::string_view kToolBundle = "/Applications/QuilCleanerTool.app";
constexpr std::string_view kToolExecutable =
    "/Applications/QuilCleanerTool.app/Contents/MacOS/QuilCleanerTool";

// A file that cannot be opened yields an empty string, not an error; SetUp turns that into a
// failure for the two programs.
std::string readHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The build signs this program as the tool, with the test anchor.
const std::string& signedProgram() {
  static const std::string bytes = readHostFile(QUIL_SIGNED_FIXTURE);
  return bytes;
}
const std::string& unsignedProgram() {
  static const std::string bytes = readHostFile(QUIL_UNSIGNED_FIXTURE);
  return bytes;
}
const std::string& testKey() {
  static const std::string key = readHostFile(QUIL_TEST_SIGNING_KEY);
  return key;
}

class CodeIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An unreadable fixture shows here as size 0. Signing appends to the program, so the signed
    // file must be the longer one; a failure here keeps the test body from running.
    ASSERT_GT(unsignedProgram().size(), 0u);
    ASSERT_GT(signedProgram().size(), unsignedProgram().size());
  }

  // Until a test calls this, its scratch root holds no anchor for the fixture's signature and the
  // program comes out untrusted. A failed assertion ends just this helper, not the test that
  // called it.
  void trustTestAnchor() {
    const auto trusted = quilsim::trustAnchor(root_.files(), QUIL_TEST_ANCHOR_NAME, testKey());
    ASSERT_TRUE(trusted.ok()) << trusted.error().localizedDescription();
  }

  void install(std::string_view macPath, std::string_view bytes) {
    root_.writeFile(macPath, bytes);
    ASSERT_EQ(::chmod(root_.host(macPath).c_str(), 0755), 0);
  }

  // Signs the program at `macPath` as the tool would be, with the given anchor.
  void sign(std::string_view macPath, std::string_view anchorName, std::string_view key,
            std::string_view identifier = kToolIdentifier) {
    // The developer name is the same whichever key signs, so a signature by another key makes the
    // same claims as a good one and just the anchor check can tell them apart.
    const SignatureClaims claims{std::string(identifier), std::string(kDeveloperName),
                                 std::string(anchorName)};
    const auto signedFile = quilsim::signExecutable(root_.host(macPath), claims, key);
    ASSERT_TRUE(signedFile.ok()) << signedFile.error().localizedDescription();
  }

  // ASSERT cannot be used in a function that returns a value, so a failure is recorded and the
  // test runs on with an empty identity.
  CodeIdentity identityOf(std::string_view macPath) {
    auto identity = root_.services().codeSigning.identityOfFile(macPath);
    EXPECT_TRUE(identity.ok()) << identity.error().localizedDescription();
    return identity.ok() ? *identity : CodeIdentity{};
  }

  static bool admittedAsTool(const CodeIdentity& identity) {
    return CodeRequirement::parse(kHelperClientRequirement)->isSatisfiedBy(identity);
  }

  quiltest::ScratchRoot root_;
};

TEST_F(CodeIdentityTest, SignedProgramStillRuns) {
  char* const arguments[] = {const_cast<char*>(QUIL_SIGNED_FIXTURE), nullptr};
  pid_t child;
  ASSERT_EQ(::posix_spawn(&child, QUIL_SIGNED_FIXTURE, nullptr, nullptr, arguments, environ), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Status 7 has to come from the program's own code, so the signature appended to the file does
  // not keep it from being loaded and run.
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST_F(CodeIdentityTest, SignedProgramWithTrustedAnchorIsTrusted) {
  trustTestAnchor();
  install(kToolExecutable, signedProgram());

  const CodeIdentity identity = identityOf(kToolExecutable);
  EXPECT_EQ(identity.executablePath, kToolExecutable);
  EXPECT_EQ(identity.bundlePath, std::string(kToolBundle));
  EXPECT_EQ(identity.signingIdentifier, kToolIdentifier);
  EXPECT_EQ(identity.leafSubjectCommonName, kDeveloperName);
  EXPECT_TRUE(identity.anchorTrusted);
  EXPECT_TRUE(admittedAsTool(identity));
}

TEST_F(CodeIdentityTest, AnyEditOfASignedProgramLosesTrust) {
  trustTestAnchor();
  const std::size_t size = signedProgram().size();
  const std::size_t trailer = platform::hosted::kSignatureTrailerSize;
  const std::size_t codeSize = quilsim::signatureOf(signedProgram())->codeLength;
  // The offsets follow the file's layout: the code, then a block that starts with 8 bytes, a
  // 2-byte length and the identifier, and ends with a 32-byte digest and a 64-byte signature, then
  // the trailer. With a 12-byte trailer the digest begins 108 bytes before the end of the file,
  // and the last signature byte is the 13th from the end.
  const struct {
    const char* what;
    std::size_t offset;
  } edits[] = {
      {"first byte of the code", 0},
      {"a byte in the middle of the code", codeSize / 2},
      {"last byte of the code", codeSize - 1},
      {"the identifier", codeSize + 8 + 2},
      {"the stored code digest", size - trailer - 64 - 32},
      {"the signature", size - trailer - 1},
  };
  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.what);
    std::string edited = signedProgram();
    // Flipping one bit is sure to change the byte and keeps the length, so the trailer still leads
    // to the block. In the identifier the first letter c, 0x63, becomes b, 0x62.
    edited[edit.offset] ^= 0x01;
    install(kToolExecutable, edited);
    const CodeIdentity identity = identityOf(kToolExecutable);
    EXPECT_FALSE(identity.anchorTrusted);
    EXPECT_FALSE(admittedAsTool(identity));
  }
}

TEST_F(CodeIdentityTest, SignatureMovedOntoAnotherProgramIsNotTrusted) {
  trustTestAnchor();
  const std::size_t codeSize = quilsim::signatureOf(signedProgram())->codeLength;
  // The block and trailer are taken over whole, so they still parse and the identifier is
  // reported. What fails is the digest: it was made over the signed program's code, not over this
  // code with ten more bytes.
  install(kToolExecutable, unsignedProgram() + "other code" + signedProgram().substr(codeSize));

  const CodeIdentity identity = identityOf(kToolExecutable);
  EXPECT_EQ(identity.signingIdentifier, kToolIdentifier);
  EXPECT_FALSE(identity.anchorTrusted);
  EXPECT_FALSE(admittedAsTool(identity));
}

TEST_F(CodeIdentityTest, BundleThatOnlyClaimsTheIdentifierIsUnsigned) {
  trustTestAnchor();
  // The bundle path follows from where the program lies, whereas the identifier and name come from
  // its signature; a matching CFBundleIdentifier beside an unsigned program leaves both empty.
  root_.writeFile(std::string(kToolBundle) + "/Contents/Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>CFBundleIdentifier</key><string>com.korvath.Quillar.CleanerTool</string>"
                  "</dict></plist>\n");
  install(kToolExecutable, unsignedProgram());

  const CodeIdentity identity = identityOf(kToolExecutable);
  EXPECT_EQ(identity.bundlePath, std::string(kToolBundle));
  EXPECT_EQ(identity.signingIdentifier, "");
  EXPECT_EQ(identity.leafSubjectCommonName, "");
  EXPECT_FALSE(identity.anchorTrusted);
  EXPECT_FALSE(admittedAsTool(identity));
}

TEST_F(CodeIdentityTest, SignedWithAnAnchorTheMachineDoesNotTrust) {
  trustTestAnchor();
  install(kToolExecutable, unsignedProgram());
  // Sixty-four hexadecimal digits form a valid key, so signing succeeds. The anchor name has no
  // file in this root, so the signature has nothing to be checked against, while its claims are
  // still read.
  sign(kToolExecutable, "Intruder Signing", std::string(64, 'd'));

  const CodeIdentity identity = identityOf(kToolExecutable);
  EXPECT_EQ(identity.signingIdentifier, kToolIdentifier);
  EXPECT_FALSE(identity.anchorTrusted);
  EXPECT_FALSE(admittedAsTool(identity));
}

TEST_F(CodeIdentityTest, TrustedAnchorNameWithAnotherKeyIsAForgery) {
  trustTestAnchor();
  install(kToolExecutable, unsignedProgram());
  // Here the name leads to a stored public key, but the signature was made with another key and
  // does not verify against it.
  sign(kToolExecutable, QUIL_TEST_ANCHOR_NAME, std::string(64, 'f'));

  EXPECT_FALSE(identityOf(kToolExecutable).anchorTrusted);
}

TEST_F(CodeIdentityTest, AnchorMissingFromTheMachine) {
  install(kToolExecutable, signedProgram());

  const CodeIdentity identity = identityOf(kToolExecutable);
  EXPECT_EQ(identity.signingIdentifier, kToolIdentifier);
  EXPECT_FALSE(identity.anchorTrusted);
}

TEST_F(CodeIdentityTest, AnchorFileOthersCouldChangeIsNotTrusted) {
  install(kToolExecutable, signedProgram());
  const std::string keyPath = root_.host(platform::hosted::anchorPath(QUIL_TEST_ANCHOR_NAME));

  trustTestAnchor();
  EXPECT_TRUE(identityOf(kToolExecutable).anchorTrusted) << "readable by everybody";
  // Mode 0664 adds the group's write bit and 0646 that of others, one at a time, so each is shown
  // to be enough by itself.
  ASSERT_EQ(::chmod(keyPath.c_str(), 0664), 0);
  EXPECT_FALSE(identityOf(kToolExecutable).anchorTrusted) << "writable by its group";
  ASSERT_EQ(::chmod(keyPath.c_str(), 0646), 0);
  EXPECT_FALSE(identityOf(kToolExecutable).anchorTrusted) << "writable by others";

  // Back to 0644 first, so that the link is the sole reason for the next refusal. The real key
  // stays beside it under a new name, and the relative target resolves within the anchor folder.
  ASSERT_EQ(::chmod(keyPath.c_str(), 0644), 0);
  const std::string realKey = keyPath + ".real";
  ASSERT_EQ(::rename(keyPath.c_str(), realKey.c_str()), 0);
  const std::string linkTarget = std::string(QUIL_TEST_ANCHOR_NAME) + ".pem.real";
  ASSERT_EQ(::symlink(linkTarget.c_str(), keyPath.c_str()), 0);
  EXPECT_FALSE(identityOf(kToolExecutable).anchorTrusted) << "a link";

  ASSERT_EQ(::unlink(keyPath.c_str()), 0);
  ASSERT_EQ(::rename(realKey.c_str(), keyPath.c_str()), 0);
  // Trust comes back once the plain file does, so an earlier refusal does not stick: the anchor's
  // state is looked at again for a new verdict.
  EXPECT_TRUE(identityOf(kToolExecutable).anchorTrusted) << "restored";
}

TEST_F(CodeIdentityTest, AnchorOwnedByAnotherUserIsNotTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  trustTestAnchor();
  install(kToolExecutable, signedProgram());
  const std::string keyPath = root_.host(platform::hosted::anchorPath(QUIL_TEST_ANCHOR_NAME));
  ASSERT_EQ(::chown(keyPath.c_str(), 4321, 4321), 0);

  EXPECT_FALSE(identityOf(kToolExecutable).anchorTrusted);
}

TEST_F(CodeIdentityTest, AnchorUnreadableByTheVerifier) {
  // Root ignores the mode bits, so this test and the one above have opposite conditions and one of
  // the two is skipped in each run.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  trustTestAnchor();
  install(kToolExecutable, signedProgram());
  const std::string keyPath = root_.host(platform::hosted::anchorPath(QUIL_TEST_ANCHOR_NAME));
  ASSERT_EQ(::chmod(keyPath.c_str(), 0000), 0);

  const CodeIdentity identity = identityOf(kToolExecutable);
  // The claims come from the program, not from the anchor, so the identifier is still known when
  // the key file cannot be opened.
  EXPECT_EQ(identity.signingIdentifier, kToolIdentifier);
  EXPECT_FALSE(identity.anchorTrusted);
}

TEST_F(CodeIdentityTest, PlainProgramIsUnsigned) {
  trustTestAnchor();
  install("/usr/local/bin/plain", unsignedProgram());

  const CodeIdentity identity = identityOf("/usr/local/bin/plain");
  EXPECT_EQ(identity.executablePath, "/usr/local/bin/plain");
  EXPECT_EQ(identity.bundlePath, std::nullopt);
  EXPECT_EQ(identity.signingIdentifier, "");
  EXPECT_EQ(identity.leafSubjectCommonName, "");
  EXPECT_FALSE(identity.anchorTrusted);
}

TEST_F(CodeIdentityTest, DamagedSignatureIsNoSignature) {
  trustTestAnchor();
  const std::string& good = signedProgram();
  const std::size_t codeSize = quilsim::signatureOf(good)->codeLength;
  // The block without its 12-byte trailer, so that the cases below can alter it and append a
  // trailer of their own.
  const std::string block = good.substr(codeSize, good.size() - codeSize - 12);
  const auto trailer = [](std::uint32_t blockSize) {
    std::string bytes;
    // The size goes in front, most significant byte first: trailer(100) is 00 00 00 64 in
    // hexadecimal, then the eight letters, 12 bytes in all.
    for (int shift = 24; shift >= 0; shift -= 8) bytes += char((blockSize >> shift) & 0xff);
    return bytes + "QUILSEND";
  };
  // The shortened and lengthened blocks come with a trailer stating their true new size, so the
  // block is found and has to be refused by its own parsing. In the last case 0xffff in bytes 8
  // and 9 claims a length of 65535. Other cases break the trailer itself: a block of 100 bytes
  // cannot fit in a file of 16.
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"empty file", ""},
      {"shorter than a trailer", "QUILSEND"},
      {"only a trailer", trailer(0)},
      {"block larger than the file", "code" + trailer(100)},
      {"block beyond the size limit", std::string(70000, 'x') + trailer(0xfffffff0)},
      {"garbage block", unsignedProgram() + std::string(200, '\xff') + trailer(200)},
      {"block one byte short", unsignedProgram() + block.substr(1) + trailer(block.size() - 1)},
      {"block with a byte to spare", unsignedProgram() + block + "x" + trailer(block.size() + 1)},
      {"truncated by one byte", good.substr(0, good.size() - 1)},
      {"bytes after the trailer", good + "tail"},
      {"claim length beyond the block", unsignedProgram() + block.substr(0, 8) + "\xff\xff" +
                                            block.substr(10) + trailer(block.size())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    install(kToolExecutable, c.file);
    const CodeIdentity identity = identityOf(kToolExecutable);
    EXPECT_EQ(identity.signingIdentifier, "");
    EXPECT_FALSE(identity.anchorTrusted);
  }
}

TEST_F(CodeIdentityTest, ResigningReplacesTheEarlierSignature) {
  trustTestAnchor();
  install(kToolExecutable, signedProgram());
  sign(kToolExecutable, QUIL_TEST_ANCHOR_NAME, testKey(), "com.korvath.Renamed");

  const std::string resigned = root_.readFile(kToolExecutable);
  // A code length equal to the unsigned program's shows that the old block was cut off before
  // signing; otherwise it would count as code and the file would grow with each signing.
  EXPECT_EQ(quilsim::signatureOf(resigned)->codeLength, unsignedProgram().size());
  const CodeIdentity identity = identityOf(kToolExecutable);
  EXPECT_EQ(identity.signingIdentifier, "com.korvath.Renamed");
  EXPECT_TRUE(identity.anchorTrusted);
}

TEST_F(CodeIdentityTest, BundlePathOnlyForTheBundleExecutableFolder) {
  // The program must lie directly in Contents/MacOS of a folder ending in .app; its own name does
  // not matter, as the second case shows. A subfolder such as Helpers, another folder such as
  // Resources or a missing .app gives no bundle.
  const struct {
    std::string executable;
    std::optional<std::string> bundle;
  } cases[] = {
      {"/Applications/Tool.app/Contents/MacOS/Tool", "/Applications/Tool.app"},
      {"/Users/a/My Tool.app/Contents/MacOS/other", "/Users/a/My Tool.app"},
      {"/Applications/Tool.app/Contents/Resources/Tool", std::nullopt},
      {"/Applications/Tool.app/Contents/MacOS/Helpers/Tool", std::nullopt},
      {"/Applications/Tool/Contents/MacOS/Tool", std::nullopt},
      {"/Library/PrivilegedHelperTools/com.korvath.Perusa.CleanerHelper", std::nullopt},
  };
  for (const auto& c : cases) {
    install(c.executable, unsignedProgram());
    EXPECT_EQ(identityOf(c.executable).bundlePath, c.bundle) << c.executable;
  }
}

TEST_F(CodeIdentityTest, UnreadableExecutableIsAnError) {
  EXPECT_EQ(root_.services()
                .codeSigning.identityOfFile("/Applications/Missing.app/Contents/MacOS/Missing")
                .error()
                .code(),
            platform::ErrorCode::NotFound);
  root_.makeFolder("/usr/local/bin/folder");
  EXPECT_FALSE(root_.services().codeSigning.identityOfFile("/usr/local/bin/folder").ok());
}

// A genuine signature after a hole of its own making: judged from the
// file's size, never hashed.
TEST_F(CodeIdentityTest, ASignatureCopiedOntoASparseGiantIsNotRead) {
  trustTestAnchor();
  // A stream opened for both reading and writing needs an existing file, hence the empty one.
  install(kToolExecutable, "");
  std::fstream file(root_.host(kToolExecutable), std::ios::in | std::ios::out | std::ios::binary);
  // Writing past the end leaves a hole, which need not take up disk space. The signed program then
  // ends the file with an intact trailer, so the signature could be found if the size were not
  // judged first.
  file.seekp(static_cast<std::streamoff>(platform::kMaximumProgramSize));
  file << signedProgram();
  file.close();
  const auto identity = root_.services().codeSigning.identityOfFile(kToolExecutable);
  ASSERT_FALSE(identity.ok());
  EXPECT_EQ(identity.error().code(), platform::ErrorCode::TooLarge);
}

TEST_F(CodeIdentityTest, DescriptorJudgesTheOpenedImageNotTheFileNowAtThePath) {
  trustTestAnchor();
  install(kToolExecutable, signedProgram());
  platform::posix::UniqueFd running(::open(root_.host(kToolExecutable).c_str(), O_RDONLY));
  ASSERT_TRUE(running.valid());
  // The offset of 5 shows two things below: the image is judged from its beginning wherever the
  // descriptor stands, and the descriptor is left where its owner had it.
  ASSERT_EQ(::lseek(running.get(), 5, SEEK_SET), 5);

  // Replaced on disk after it was started.
  const std::string replacement = root_.host(kToolExecutable) + ".new";
  // The temporary stream is closed at the end of this statement, so the bytes are written before
  // the rename. The rename swaps the directory entry, while the open descriptor keeps the old
  // file.
  std::ofstream(replacement, std::ios::binary) << unsignedProgram();
  ASSERT_EQ(::rename(replacement.c_str(), root_.host(kToolExecutable).c_str()), 0);

  auto identity = platform::hosted::codeIdentityOfDescriptor(root_.platform().root(), running.get(),
                                                             std::string(kToolExecutable));
  ASSERT_TRUE(identity.ok()) << identity.error().localizedDescription();
  EXPECT_TRUE(identity->anchorTrusted);
  EXPECT_EQ(identity->bundlePath, std::string(kToolBundle));
  EXPECT_EQ(::lseek(running.get(), 0, SEEK_CUR), 5);
  EXPECT_FALSE(identityOf(kToolExecutable).anchorTrusted);
}

}  // namespace

// ---- A bundle's seal

constexpr std::string_view kList =
    "/Applications/QuilCleanerTool.app/Contents/Resources/FileList_QKX.txt";

// One change to a sealed bundle and its expected outcome. The name becomes part of the test's
// name, so it has to be unique and made of letters, digits or underscores.
struct SealCase {
  const char* name;
  // What happens to the sealed bundle (at kToolBundle) before it is judged.
  std::function<void(quiltest::ScratchRoot&)> change;
  // What the refusal says; empty when the seal holds.
  std::string refusal;
  friend void PrintTo(const SealCase& c, std::ostream* out) { *out << c.name; }
};

// Serves both kinds of test: the TEST_P one runs once per SealCase, whereas the TEST_F ones have
// no parameter and must not call GetParam.
class BundleSealTest : public CodeIdentityTest, public ::testing::WithParamInterface<SealCase> {
 protected:
  // A bundle as the build lays it out, its program signed as the tool.
  void laySealedBundle(std::string_view key) {
    // The test anchor is stored and the program signed with it whatever key is passed, so another
    // key affects the seal alone.
    trustTestAnchor();
    install(kToolExecutable, signedProgram());
    root_.writeFile(std::string(kToolBundle) + "/Contents/Info.plist",
                    "<plist><dict><key>CFBundleExecutable</key><string>QuilCleanerTool</string>"
                    "</dict></plist>");
    root_.writeFile(std::string(kList), "/Library/Caches/com.korvath.Quillar.<TrackName>\n");
    // Sealing comes last because the manifest records the files found at that moment; one written
    // later would count as added. The callback answers with the given key whatever it is asked
    // for.
    const auto sealed = quilsim::sealBundle(
        root_.host(kToolBundle),
        [&](std::string_view) -> platform::Result<std::string> { return std::string(key); });
    ASSERT_TRUE(sealed.ok()) << sealed.error().localizedDescription();
  }
};

// By its path and as an opened bundle, the same verdict.
TEST_P(BundleSealTest, HoldsOnlyForTheFilesItNamesAsItNamesThem) {
  laySealedBundle(testKey());
  GetParam().change(root_);
  auto opened = root_.files().openFolder(kToolBundle);
  ASSERT_TRUE(opened.ok()) << opened.error().localizedDescription();
  auto& signing = root_.services().codeSigning;
  for (const auto& seal :
       {signing.sealOfBundle(kToolBundle), signing.sealOfOpenedBundle(**opened)}) {
    if (GetParam().refusal.empty()) {
      ASSERT_TRUE(seal.ok()) << seal.error().localizedDescription();
      EXPECT_EQ(seal->signer.signingIdentifier, kToolIdentifier);
      EXPECT_EQ(seal->signer.leafSubjectCommonName, kDeveloperName);
      // Three digests: the program, Info.plist and the list. The manifest does not count itself.
      EXPECT_EQ(seal->digests.size(), 3u);
      continue;
    }
    ASSERT_FALSE(seal.ok());
    // The whole sentence is compared, including the full stop added here, so a refusal in the
    // table must not end in one.
    EXPECT_EQ(seal.error().localizedDescription(),
              "The seal of “/Applications/QuilCleanerTool.app” does not hold: " +
                  GetParam().refusal + ".");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bundles, BundleSealTest,
    ::testing::Values(
        SealCase{"AsSealed", [](quiltest::ScratchRoot&) {}, ""},
        SealCase{
            "AListEdited",
            [](quiltest::ScratchRoot& root) { root.writeFile(std::string(kList), "/Users\n"); },
            "“Contents/Resources/FileList_QKX.txt” was changed"},
        // Told from its size: a sparse giant is never read.
        SealCase{"AListGrownIntoASparseGiant",
                 [](quiltest::ScratchRoot& root) {
                   std::filesystem::resize_file(root.host(kList),
                                                platform::kMaximumProgramSize + 1);
                 },
                 "“Contents/Resources/FileList_QKX.txt” is too large to be read"},
        SealCase{"AFileAdded",
                 [](quiltest::ScratchRoot& root) {
                   root.writeFile(std::string(kToolBundle) + "/Contents/Resources/FileList_Q11.txt",
                                  "/Users\n");
                 },
                 "“Contents/Resources/FileList_Q11.txt” was added"},
        SealCase{"AFileRemoved",
                 [](quiltest::ScratchRoot& root) { std::filesystem::remove(root.host(kList)); },
                 "a file it names is missing"},
        SealCase{"AListReplacedByALink",
                 [](quiltest::ScratchRoot& root) {
                   // The text reached through the link is unchanged, so it is refused for being a
                   // link. The kept file is itself not named by the seal, yet the expected message
                   // is about the link.
                   const std::string list = root.host(kList);
                   std::filesystem::rename(list, list + ".kept");
                   std::filesystem::create_symlink(list + ".kept", list);
                 },
                 "it holds “Contents/Resources/FileList_QKX.txt”, which is no file"},
        SealCase{"TheManifestEdited",
                 [](quiltest::ScratchRoot& root) {
                   const std::string manifest = root.host(std::string(kToolBundle) + "/" +
                                                          std::string(platform::kBundleSealPath));
                   std::fstream file(manifest, std::ios::in | std::ios::out | std::ios::binary);
                   file.seekp(60);
                   file.put('#');
                 },
                 "its manifest's signature is damaged or not trusted"},
        SealCase{"NoManifest",
                 [](quiltest::ScratchRoot& root) {
                   std::filesystem::remove(root.host(std::string(kToolBundle) + "/" +
                                                     std::string(platform::kBundleSealPath)));
                 },
                 "The file “CodeResources” doesn’t exist"}),
    [](const auto& info) { return std::string(info.param.name); });

// A bundle opened, then another put at its path: the opened one is judged
// on what it holds alone, so that neither a sealed bundle swapped in for a
// changed one passes nor a changed one swapped in for a sealed one fails it.
TEST_F(BundleSealTest, AnOpenedBundleIsJudgedOnWhatItHoldsNotOnWhatIsAtItsPathNow) {
  namespace fs = std::filesystem;
  laySealedBundle(testKey());
  const std::string sealed = root_.host(kToolBundle);
  fs::copy(sealed, sealed + ".sealed", fs::copy_options::recursive);
  root_.writeFile(std::string(kList), "/Users\n");
  fs::copy(sealed, sealed + ".changed", fs::copy_options::recursive);
  auto& signing = root_.services().codeSigning;

  for (const bool openedSealed : {false, true}) {
    const std::string opened = openedSealed ? ".sealed" : ".changed";
    const std::string swappedIn = openedSealed ? ".changed" : ".sealed";
    // The path is emptied first, since copy fails on files that already exist.
    fs::remove_all(sealed);
    fs::copy(sealed + opened, sealed, fs::copy_options::recursive);
    auto bundle = root_.files().openFolder(kToolBundle);
    ASSERT_TRUE(bundle.ok()) << bundle.error().localizedDescription();
    // Renaming keeps the opened folder whole while another takes its path; removing it would empty
    // it. The swapped-in bundle has the opposite verdict, so mixing the two up would show in both
    // passes.
    fs::rename(sealed, sealed + ".aside");
    fs::copy(sealed + swappedIn, sealed, fs::copy_options::recursive);

    const auto seal = signing.sealOfOpenedBundle(**bundle);
    EXPECT_EQ(seal.ok(), openedSealed) << opened;
    if (!openedSealed) {
      EXPECT_NE(seal.error().localizedDescription().find("FileList_QKX.txt” was changed"),
                std::string::npos)
          << seal.error().localizedDescription();
    }
    EXPECT_EQ(signing.sealOfBundle(kToolBundle).ok(), !openedSealed) << "what the path holds";
    fs::remove_all(sealed + ".aside");
  }
}

TEST_F(BundleSealTest, ASealMadeWithAnUntrustedKeyDoesNotHold) {
  // Sealing does not ask whether the key is trusted, and the program inside is still signed with
  // the trusted anchor; the refusal comes from the manifest's signature.
  laySealedBundle(std::string(64, 'e'));
  const auto seal = root_.services().codeSigning.sealOfBundle(kToolBundle);
  ASSERT_FALSE(seal.ok());
  EXPECT_NE(seal.error().localizedDescription().find("not trusted"), std::string::npos);
}

// What is read is checked as it is read: a file changed after the seal was
// judged is not answered.
TEST_F(BundleSealTest, AFileChangedAfterTheSealWasJudgedIsNotRead) {
  laySealedBundle(testKey());
  const auto seal = root_.services().codeSigning.sealOfBundle(kToolBundle);
  ASSERT_TRUE(seal.ok()) << seal.error().localizedDescription();
  auto& signing = root_.services().codeSigning;
  const auto read = signing.readSealedFile(*seal, kList, 1024);
  ASSERT_TRUE(read.ok()) << read.error().localizedDescription();
  EXPECT_EQ(std::string(read->begin(), read->end()),
            "/Library/Caches/com.korvath.Quillar.<TrackName>\n");

  // The seal judged before the change is used again, so the second read has to compare the new
  // bytes with the digest kept in it.
  root_.writeFile(std::string(kList), "/Users\n");
  EXPECT_FALSE(signing.readSealedFile(*seal, kList, 1024).ok());
  EXPECT_FALSE(
      signing.readSealedFile(*seal, std::string(kToolBundle) + "/Contents/Other", 1024).ok());
}
