// pkgutil --forget: a pattern names whole identifiers, on one volume only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/hosted/conventions/receipts.h"
#include "simulator/testing/test_machine.h"

namespace {

using platform::hosted::conventions::billOfMaterialsPath;
using platform::hosted::conventions::receiptPath;
using quiltest::TestMachine;
using quiltest::ToolRun;
using testing::HasSubstr;

// Runs the machine's pkgutil against receipts with deliberately similar identifiers and checks its
// output, its exit status and which receipt files remain. The fixture lays the same four receipts
// on an extra volume and on the boot volume, so a change on the wrong one shows up. The
// parameterized test covers how patterns match; the single tests cover literal identifiers,
// missing files, refused input and the listing commands.
constexpr const char* kApp = "com.korvath.quillar.KX.perusa.app.pkg";
// Begins with the same text as kApp up to "perusa.app", so a pattern matched only as a prefix
// would take this one too.
constexpr const char* kAppSupport = "com.korvath.quillar.KX.perusa.appsupport.pkg";
// Contains the whole of kApp after one extra letter, so a search that may start anywhere in the
// identifier would find it.
constexpr const char* kPrefixed = "xcom.korvath.quillar.KX.perusa.app.pkg";
constexpr const char* kBrowser = "com.korvath.quillar.KX.browser.pkg";
// The space, percent sign and parentheses must pass through paths and messages unchanged.
constexpr const char* kOddVolume = "Mac HD 100% (2)";

// This order is not alphabetical. receiptsOn() keeps it, while pkgutil reports by name, with
// kBrowser first.
const std::vector<std::string> kAllReceipts{kApp, kAppSupport, kPrefixed, kBrowser};

class Pkgutil : public testing::Test {
 protected:
  Pkgutil() : volume_(machine_.addVolume(kOddVolume)) {
    for (const auto& id : kAllReceipts) {
      machine_.addReceipt(id, volume_);
      machine_.addReceipt(id, "/");
    }
  }

  ToolRun pkgutil(std::vector<std::string> arguments) const {
    return machine_.run("/usr/sbin/pkgutil", arguments);
  }
  bool hasReceipt(const std::string& id, const std::string& volume) const {
    return machine_.exists(receiptPath(volume, id));
  }
  bool hasBom(const std::string& id, const std::string& volume) const {
    return machine_.exists(billOfMaterialsPath(volume, id));
  }
  std::vector<std::string> receiptsOn(const std::string& volume) const {
    std::vector<std::string> present;
    // Filtering the known list keeps its order, so results compare directly with kAllReceipts; a
    // receipt outside that list is not noticed.
    for (const auto& id : kAllReceipts)
      if (hasReceipt(id, volume)) present.push_back(id);
    return present;
  }

  // Must stay declared before volume_: members are initialized in this order, and volume_ is set
  // by calling addVolume on the machine.
  TestMachine machine_;
  std::string volume_;
};

struct ForgetCase {
  const char* name;
  const char* pattern;
  std::vector<std::string> forgotten;  // in the order reported
  friend void PrintTo(const ForgetCase& test, std::ostream* out) { *out << test.name; }
};

// Pkgutil is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class PkgutilForget : public Pkgutil, public testing::WithParamInterface<ForgetCase> {};

TEST_P(PkgutilForget, ForgetsExactlyTheWholeIdentifiersThatMatch) {
  const ForgetCase& test = GetParam();
  const auto run = pkgutil({"--regexp", "--forget", test.pattern, "--volume", volume_});

  std::string expectedOutput;
  // The messages are compared as one string, so the order in which the packages are reported
  // counts too.
  for (const auto& id : test.forgotten)
    expectedOutput += "Forgot package '" + id + "' on '" + volume_ + "'.\n";
  EXPECT_EQ(run.standardOutput, expectedOutput);
  // Forgetting at least one package is success; matching none gives status 1 and an error that
  // quotes the pattern as it was typed.
  EXPECT_EQ(run.exitStatus, test.forgotten.empty() ? 1 : 0);
  if (test.forgotten.empty()) {
    EXPECT_EQ(run.standardError,
              "No receipt for '" + std::string(test.pattern) + "' found at '" + volume_ + "'.\n");
  }

  for (const auto& id : kAllReceipts) {
    SCOPED_TRACE(id);
    const bool forgotten =
        std::find(test.forgotten.begin(), test.forgotten.end(), id) != test.forgotten.end();
    // The receipt and its bill of materials must go together or stay together.
    EXPECT_EQ(hasReceipt(id, volume_), !forgotten);
    EXPECT_EQ(hasBom(id, volume_), !forgotten);
  }
  EXPECT_EQ(receiptsOn("/"), kAllReceipts) << "another volume is never touched";
}

// A pattern must cover the whole identifier. "app.pkg.*" takes kApp with ".*" matching nothing,
// but not kAppSupport, where "support" stands before the last dot. In "pkg*" the star repeats only
// the g. "[a-z]{3}" fits "app" and not "appsupport", and "x?" lets kPrefixed in beside kApp.
INSTANTIATE_TEST_SUITE_P(
    Machine, PkgutilForget,
    testing::Values(
        ForgetCase{"AppPackageNotAppSupport", "com.korvath.quillar.KX.perusa.app.pkg.*", {kApp}},
        ForgetCase{"StarOnLastLetter", "com.korvath.quillar.KX.perusa.app.pkg*", {kApp}},
        ForgetCase{"SubstringDoesNotMatch", "perusa.app.pkg", {}},
        ForgetCase{"PrefixDoesNotMatch", "com.korvath.quillar.KX.perusa.app", {}},
        ForgetCase{"AnchoredAtTheStart", "com\\.korvath\\..*", {kBrowser, kApp, kAppSupport}},
        ForgetCase{"Alternation",
                   "com.korvath.quillar.KX.perusa.(app|appsupport).pkg",
                   {kApp, kAppSupport}},
        ForgetCase{"BracketsAndCounts",
                   "x?com.korvath.quillar.KX.perusa.[a-z]{3}.pkg",
                   {kApp, kPrefixed}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pkgutil, ForgetsOnTheBootVolumeWithoutVolumeArgument) {
  const auto run = pkgutil({"--regexp", "--forget", "com.korvath.quillar.KX.browser.pkg*"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardOutput, "Forgot package '" + std::string(kBrowser) + "' on '/'.\n");
  EXPECT_FALSE(hasReceipt(kBrowser, "/"));
  EXPECT_TRUE(hasReceipt(kBrowser, volume_));
}

TEST_F(Pkgutil, WithoutRegexpThePatternIsAnIdentifier) {
  // Without --regexp the ".*" is plain text, and no receipt has an identifier ending that way.
  auto run = pkgutil({"--forget", "com.korvath.quillar.KX.perusa.app.pkg.*"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(receiptsOn("/"), kAllReceipts);

  run = pkgutil({"--forget", kApp});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardOutput, "Forgot package '" + std::string(kApp) + "' on '/'.\n");
  EXPECT_EQ(receiptsOn("/"), (std::vector<std::string>{kAppSupport, kPrefixed, kBrowser}));
}

TEST_F(Pkgutil, AnIdentifierNeverReachesOutsideTheReceipts) {
  // These files lie outside the receipts and end like a receipt and a bill of materials, so an
  // identifier used as a path with "../" in it would have something to delete.
  machine_.writeFile("/private/etc/victim.plist", "keep me");
  machine_.writeFile("/private/etc/victim.bom", "keep me");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--forget", "../../../../etc/victim"},
        std::vector<std::string>{"--regexp", "--forget", "\\.\\./.*"}}) {
    const auto run = pkgutil(arguments);
    EXPECT_EQ(run.exitStatus, 1);
  }
  EXPECT_EQ(machine_.readFile("/private/etc/victim.plist"), "keep me");
  EXPECT_EQ(machine_.readFile("/private/etc/victim.bom"), "keep me");
}

TEST_F(Pkgutil, AReceiptWithoutBillOfMaterialsIsStillForgotten) {
  // Asserted, because if there were no file to remove the test would not be about a missing one.
  ASSERT_EQ(std::remove(machine_.host(billOfMaterialsPath("/", kApp)).c_str()), 0);
  const auto run = pkgutil({"--forget", kApp});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_FALSE(hasReceipt(kApp, "/"));
}

TEST_F(Pkgutil, RefusesAnInvalidExpressionAndChangesNothing) {
  // The group is never closed. The expression has to be refused before any receipt is removed,
  // hence the full list at the end.
  const auto run = pkgutil({"--regexp", "--forget", "com.korvath.(", "--volume", volume_});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_THAT(run.standardError, HasSubstr("invalid regular expression"));
  EXPECT_EQ(receiptsOn(volume_), kAllReceipts);
}

TEST_F(Pkgutil, AVolumeWithoutReceiptsHasNoneToForget) {
  const std::string bare = machine_.addVolume("Bare");
  // The pattern matches every identifier, so the failure can only come from the volume having no
  // receipts.
  const auto run = pkgutil({"--regexp", "--forget", ".*", "--volume", bare});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.standardError, "No receipt for '.*' found at '/Volumes/Bare'.\n");
}

TEST_F(Pkgutil, ListsAndDescribesReceipts) {
  auto run = pkgutil({"--pkgs", "--volume", volume_});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardOutput,
            std::string(kBrowser) + "\n" + kApp + "\n" + kAppSupport + "\n" + kPrefixed + "\n");

  machine_.addReceipt("com.korvath.versioned.pkg", volume_, "24.2.7");
  run = pkgutil({"--pkg-info", "com.korvath.versioned.pkg", "--volume", volume_});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_THAT(run.standardOutput, HasSubstr("package-id: com.korvath.versioned.pkg\n"));
  EXPECT_THAT(run.standardOutput, HasSubstr("version: 24.2.7\n"));
  EXPECT_THAT(run.standardOutput, HasSubstr("volume: " + volume_ + "\n"));

  // Without --volume the boot volume is searched, and this receipt was added to volume_ alone.
  run = pkgutil({"--pkg-info", "com.korvath.versioned.pkg"});
  EXPECT_EQ(run.exitStatus, 1) << "it lies on the other volume";
}

TEST_F(Pkgutil, RejectsBadUsage) {
  // In turn: no command, no identifier, --volume without a value, a volume that is not an absolute
  // path, two commands at once, and an unknown option. kApp does have a receipt on the boot
  // volume, so a call that acted before it was refused would show in the check after the loop.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{},
                                                    {"--forget"},
                                                    {"--regexp", "--forget", ".*", "--volume"},
                                                    {"--forget", kApp, "--volume", "relative"},
                                                    {"--forget", kApp, "--pkgs"},
                                                    {"--frobnicate"}}) {
    const auto run = pkgutil(arguments);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_THAT(run.standardError, HasSubstr("usage: pkgutil"));
  }
  EXPECT_EQ(receiptsOn("/"), kAllReceipts);
}

}  // namespace
