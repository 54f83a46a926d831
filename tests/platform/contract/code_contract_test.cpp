// What every implementation of code signing (platform/code_signing.h) and of
// loading libraries (platform/dynamic_library.h) does: a signature is
// believed only while it holds, and nothing is loaded that its requirement
// does not allow, nor through a link.
#include <gtest/gtest.h>

#include <string>

#include "platform/code_signing.h"
#include "platform/dynamic_library.h"
#include "tests/platform/contract/platform_under_test.h"

namespace quiltest {
namespace {

using platform::CodeRequirement;
using platform::ErrorCode;

// --- code signing ------------------------------------------------------------------

class CodeSigningContractTest : public ContractTest {
 protected:
  // A failed lookup is recorded as a test failure, but the caller still gets an empty identity, so
  // its remaining expectations run and report instead of reading a value that is not there.
  platform::CodeIdentity identityOf(const std::string& path) {
    auto identity = services().codeSigning.identityOfFile(path);
    EXPECT_TRUE(identity.ok()) << path << ": " << identity.error().localizedDescription();
    return identity.ok() ? *identity : platform::CodeIdentity{};
  }
  // A copy of the signed probe at `path`, with one byte of its code changed
  // when `edited`.
  void copySignedProbe(const std::string& path, bool edited) {
    auto bytes = services().files.readBytes(machine().signedProbeProgram(), 64 << 20);
    ASSERT_TRUE(bytes.ok()) << bytes.error().localizedDescription();
    // Flipping the lowest bit always changes the byte and keeps the length: in a file of 30000
    // bytes, byte 10000 would go from 0x40 to 0x41, say.
    if (edited) (*bytes)[bytes->size() / 3] ^= 0x01;
    // The parent is whatever stands before the last slash. An ASSERT returns from this helper
    // alone, so the calling test carries on after a failed copy.
    ASSERT_TRUE(services().files.createDirectories(path.substr(0, path.rfind('/'))));
    ASSERT_TRUE(services().files.writeNewFile(
        path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), 0755));
  }

  // gtest builds a new fixture for each test, so each asks for its own folder; machine() must
  // therefore already work during construction.
  const std::string folder_ = machine().scratchFolder();
};

TEST_P(CodeSigningContractTest, ASignatureIsBelievedOnlyWhileItHolds) {
  const platform::CodeIdentity signedProbe = identityOf(machine().signedProbeProgram());
  EXPECT_EQ(signedProbe.signingIdentifier, "com.example.Probe");
  EXPECT_EQ(signedProbe.leafSubjectCommonName, "QuilCleaner Test Probe");
  EXPECT_TRUE(signedProbe.anchorTrusted);
  EXPECT_EQ(signedProbe.executablePath, machine().signedProbeProgram());

  // A program without a signature is no error: the lookup succeeds and reports an empty identifier
  // and no trusted anchor.
  const platform::CodeIdentity unsignedProbe = identityOf(machine().probeProgram());
  EXPECT_EQ(unsignedProbe.signingIdentifier, "");
  EXPECT_FALSE(unsignedProbe.anchorTrusted);

  copySignedProbe(folder_ + "/edited", true);
  const platform::CodeIdentity edited = identityOf(folder_ + "/edited");
  EXPECT_FALSE(edited.anchorTrusted);
  // The requirement asks for the identifier alone, yet the edited copy has to fail it, although
  // the probe it was made from passes.
  const auto requirement = CodeRequirement::parse("identifier \"com.example.Probe\"").value();
  EXPECT_TRUE(requirement.isSatisfiedBy(signedProbe));
  EXPECT_FALSE(requirement.isSatisfiedBy(edited));
  EXPECT_FALSE(requirement.isSatisfiedBy(unsignedProbe));
}

TEST_P(CodeSigningContractTest, AProgramInABundleNamesTheBundle) {
  const std::string bundle = folder_ + "/Probe.app";
  copySignedProbe(bundle + "/Contents/MacOS/Probe", false);
  // The same bytes outside an .app yield no bundle, so the answer depends on where the program
  // lies and not on its contents.
  copySignedProbe(folder_ + "/Loose/Probe", false);
  EXPECT_EQ(identityOf(bundle + "/Contents/MacOS/Probe").bundlePath, bundle);
  EXPECT_EQ(identityOf(folder_ + "/Loose/Probe").bundlePath, std::nullopt);
  EXPECT_TRUE(identityOf(bundle + "/Contents/MacOS/Probe").anchorTrusted) << "a copy still holds";
}

TEST_P(CodeSigningContractTest, ABundleWithoutASealHasNone) {
  const std::string bundle = folder_ + "/Unsealed.app";
  copySignedProbe(bundle + "/Contents/MacOS/Unsealed", false);
  // The program inside is a signed one, yet that gives the bundle no seal of its own. The second
  // lookup covers a bundle that does not exist at all.
  EXPECT_FALSE(services().codeSigning.sealOfBundle(bundle).ok());
  EXPECT_FALSE(services().codeSigning.sealOfBundle(folder_ + "/Missing.app").ok());
}

QUIL_CONTRACT_SUITE(CodeSigningContractTest);

// --- libraries ------------------------------------------------------------------------

class DynamicLibraryContractTest : public ContractTest {
 protected:
  platform::Result<std::unique_ptr<platform::DynamicLibrary>> open(const std::string& path) {
    return services().dynamicLibraries.openSatisfying(path, requirement_);
  }

  // The clauses are joined by "and", so a library must match the identifier, the anchor and the
  // certificate name together.
  const CodeRequirement requirement_ =
      CodeRequirement::parse(
          "identifier \"com.korvath.KorvathDPL\" and anchor apple generic and "
          "certificate leaf[subject.CN] = \"Developer ID Application: Korvath Inc. (T7Q4W2X9KP)\"")
          .value();
  const std::string folder_ = machine().scratchFolder();
};

TEST_P(DynamicLibraryContractTest, ASignedLibraryLoadsLazilyAndAnswers) {
  auto library = open(machine().signedLibrary());
  ASSERT_TRUE(library.ok()) << library.error().localizedDescription();
  auto answer = (*library)->function<int()>("quil_fixture_answer");
  ASSERT_TRUE(answer.ok()) << answer.error().localizedDescription();
  EXPECT_EQ((*answer)(), 2);

  // An absent symbol comes back as a NotFound error, so callers test the result and not a null
  // address.
  const auto missing = (*library)->symbolAddress("quil_fixture_not_exported");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code(), ErrorCode::NotFound);
}

TEST_P(DynamicLibraryContractTest, LibrariesThatAreNotWhatTheRequirementAsksForAreRefused) {
  // The link leads to the library that the test above loads, so its refusal is down to the link
  // and not the signature.
  const std::string link = folder_ + "/Linked.dylib";
  machine().makeSymbolicLink(link, machine().signedLibrary());
  for (const std::string& path : {machine().unsignedLibrary(), link}) {
    const auto library = open(path);
    ASSERT_FALSE(library.ok()) << path;
    EXPECT_EQ(library.error().code(), ErrorCode::Refused) << path;
    // The error names the path that was asked for; for the link that is the link itself, not its
    // target.
    EXPECT_EQ(library.error().path(), path);
    EXPECT_NE(library.error().localizedDescription().find(path), std::string::npos)
        << library.error().localizedDescription();
  }
}

TEST_P(DynamicLibraryContractTest, AMissingLibraryIsNotFound) {
  const auto library = open(folder_ + "/Missing.dylib");
  ASSERT_FALSE(library.ok());
  EXPECT_EQ(library.error().code(), ErrorCode::NotFound);
}

QUIL_CONTRACT_SUITE(DynamicLibraryContractTest);

}  // namespace
}  // namespace quiltest
