// The copies of a product the tool lists: those launch services knows as PDF
// editors, then those in the users' trash; and the temporary document the
// question is asked with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Installers/Common/src/ProductDiscovery.h"
#include "tests/installer/installer_test_support.h"
#include "tests/support/scoped_mount.h"

namespace installer {
// GoogleTest finds this by argument-dependent lookup, so it has to live in FoundCopy's own
// namespace. A failed list then reads like "/Users/alice/.Trash/A.app registered in a trash"
// instead of raw bytes.
void PrintTo(const FoundCopy& copy, std::ostream* out) {
  *out << copy.path << (copy.registered ? " registered" : "") << (copy.inTrash ? " in a trash" : "");
}
}  // namespace installer

namespace {

namespace plist = platform::plist;
using installertest::systemLogMessages;
using installertest::writePlist;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

constexpr std::string_view kEditor = "com.korvath.Quillar.Pro";
constexpr std::string_view kViewer = "com.korvath.Perusa";

class ProductDiscoveryTest : public ::testing::Test {
 protected:
  // Two people give two trashes, which the ordering tests need: alice's entries are expected
  // before bob's.
  ProductDiscoveryTest()
      : machine_(quiltest::MachineOptions{.users = {{"alice", {}}, {"bob", {}}}}) {}

  // Hands back the whole Result, so a test can tell a failed lookup from an empty one. Diagnostics
  // go to the simulated machine's system log, where systemLogMessages reads them back.
  platform::Result<std::vector<installer::FoundCopy>> found(std::string_view identifier) {
    return installer::InstalledProductCopies(
        machine_.services(), identifier,
        installer::SystemLogDiagnostics(machine_.services().systemLog));
  }
  // For tests that expect the lookup to succeed: it drops how a copy was found and keeps the
  // order, which the ElementsAre checks rely on.
  std::vector<std::string> copiesOf(std::string_view identifier) {
    return installer::PathsOf(found(identifier).value());
  }
  // The folder and the name are joined without a separator, so the temporary directory's path is
  // relied on to end in one.
  std::string temporaryDocument() const {
    return machine_.files().temporaryDirectory() + std::string(installer::kTemporaryDocumentName);
  }
  // A registered PDF editor that is neither product.
  std::string registerApplication(std::string_view name, std::string_view identifier) {
    const std::string bundle = "/Applications/" + std::string(name);
    // The declared role and extension are what make this bundle an answer to the question about
    // PDF editors; the identifier is what the tests vary.
    writePlist(machine_, bundle + "/Contents/Info.plist",
               plist::Dictionary{
                   {"CFBundleIdentifier", std::string(identifier)},
                   {"CFBundleDocumentTypes",
                    plist::Array{plist::Dictionary{{"CFBundleTypeExtensions", plist::Array{"pdf"}},
                                                   {"CFBundleTypeRole", "Editor"}}}}});
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(machine_.services().launchServices.registerBundle(bundle));
    return bundle;
  }

  // GoogleTest builds a new fixture for each test, so registrations, trashes and log lines do not
  // carry over from one test to the next.
  quiltest::TestMachine machine_;
};

TEST_F(ProductDiscoveryTest, NothingInstalledListsNothingAndLeavesNoDocument) {
  EXPECT_THAT(copiesOf(kEditor), IsEmpty());
  EXPECT_THAT(copiesOf(kViewer), IsEmpty());
  EXPECT_FALSE(machine_.exists(temporaryDocument()));
  // The empty log shows that finding nothing is not reported as a failure, and that removing the
  // document went without an error.
  EXPECT_THAT(systemLogMessages(machine_), IsEmpty());
}

TEST_F(ProductDiscoveryTest, ListsTheRegisteredCopiesOfTheAskedProductOnly) {
  const std::string kx = machine_.installQuillar({.track = "KX", .version = "21.001.20145"});
  const std::string viewer = machine_.installPerusa({.track = "KX", .version = "21.001.20145"});
  // Neither registered nor in a trash, so neither way of looking can find it; it must be absent
  // from the editor's list below.
  machine_.installQuillar({.track = "Beta", .version = "22.0.1", .registered = false});
  registerApplication("Other PDF.app", "com.example.pdf");
  // The identifier is compared exactly.
  registerApplication("Lower.app", "com.korvath.quillar.pro");
  // A second registered copy of the same product on another track: the list must hold both, not
  // stop at the first match.
  const std::string trunk = machine_.installQuillar({.track = "Trunk", .version = "22.0.1"});

  EXPECT_THAT(copiesOf(kEditor), ElementsAre(kx, trunk));
  EXPECT_THAT(copiesOf(kViewer), ElementsAre(viewer));
  EXPECT_THAT(copiesOf("com.example.pdf"), ElementsAre("/Applications/Other PDF.app"));
}

TEST_F(ProductDiscoveryTest, RegisteredCopiesComeFirstThenEachTrashInListingOrder) {
  const std::string installed = machine_.installQuillar({.track = "KX", .version = "21.0.1"});
  // Unregistered, so the search of bob's trash is the one way to find it; its flags below are
  // therefore false, true.
  const std::string bobs = machine_.installQuillar(
      {.track = "Beta", .version = "22.0.1", .registered = false, .trashedBy = "bob"});
  const std::string alices =
      machine_.installQuillar({.track = "Trunk", .version = "22.0.2", .trashedBy = "alice"});
  // A bare folder with no Info.plist: it can be listed by its name alone, and it uses the editor's
  // shorter name.
  machine_.makeFolder("/Users/alice/.Trash/Korvath Quillar.app");
  // Not a home, tried all the same; sorted before the people's names.
  machine_.writeFile("/Users/Shared/.Trash/Korvath Quillar.app", "");
  // Pins the name the trashed copy gets, since the trash search goes by name and the expected list
  // below depends on it.
  EXPECT_EQ(alices, "/Users/alice/.Trash/Korvath Quillar Pro.app");

  // Alice's copy is registered where it lies: one copy, found both ways, at
  // its first place.
  using installer::FoundCopy;
  // Registered copies come first, then the trashes of Shared, alice and bob, where the capital S
  // sorts before the small letters. Alice's Pro copy already stands second with both flags set, so
  // her trash adds just the short-named folder.
  EXPECT_THAT(found(kEditor).value(),
              ElementsAre(FoundCopy{installed, true, false}, FoundCopy{alices, true, true},
                          FoundCopy{"/Users/Shared/.Trash/Korvath Quillar.app", false, true},
                          FoundCopy{"/Users/alice/.Trash/Korvath Quillar.app", false, true},
                          FoundCopy{bobs, false, true}));

  // The editor's copies from above are still in the trashes, so this also shows that they stay out
  // of the viewer's list. The viewer is found both ways, the plain file by its name alone.
  const std::string viewer =
      machine_.installPerusa({.track = "KX", .version = "21.0.1", .trashedBy = "bob"});
  machine_.writeFile("/Users/bob/.Trash/Korvath Perusa 2.app", "");
  EXPECT_THAT(found(kViewer).value(),
              ElementsAre(FoundCopy{viewer, true, true},
                          FoundCopy{"/Users/bob/.Trash/Korvath Perusa 2.app", false, true}));
}

TEST_F(ProductDiscoveryTest, UnreadableLaunchServicesAreAnErrorNotNoCopy) {
  // This copy could be found by its name in the trash, yet the lookup must fail as a whole rather
  // than return a partial list.
  machine_.installQuillar({.track = "KX", .version = "21.0.1", .trashedBy = "alice"});
  // Written after the install, because it replaces the registrations that the install made with
  // text that does not parse.
  machine_.writeFile("/private/var/db/lsregister/registrations.plist", "not a property list");
  const auto copies = found(kEditor);
  ASSERT_FALSE(copies.ok());
  EXPECT_FALSE(machine_.exists(temporaryDocument())) << "the document goes all the same";
}

// Asks for several identifiers at once and compares each answer with a fixed list and with a
// separate lookup of the same identifier. The trace then shows that the number of identifiers does
// not change the number of questions.
TEST_F(ProductDiscoveryTest, BothProductsInOnePassAreFoundAsEachAlone) {
  using installer::FoundCopy;
  const std::string editor = machine_.installQuillar({.track = "KX", .version = "21.0.1"});
  // Registered and in a trash, so it must appear once, among the registered copies, with both
  // flags set.
  const std::string alicesEditor =
      machine_.installQuillar({.track = "Trunk", .version = "22.0.2", .trashedBy = "alice"});
  const std::string bobsEditor = machine_.installQuillar(
      {.track = "Beta", .version = "22.0.1", .registered = false, .trashedBy = "bob"});
  // Not where the trashed copy was installed before it went to the trash.
  const std::string viewer =
      machine_.installPerusa({.track = "KX", .version = "21.0.1", .place = "/Applications/KX"});
  const std::string bobsViewer =
      machine_.installPerusa({.track = "Classic", .version = "20.0.1", .trashedBy = "bob"});
  // Written as a plain file and listed all the same: for the viewer and for the unrelated
  // identifier the entry's name is enough.
  const std::string alicesFile = "/Users/alice/.Trash/Korvath Perusa 2.app";
  machine_.writeFile(alicesFile, "");
  const std::string sharedEditor = "/Users/Shared/.Trash/Korvath Quillar.app";
  machine_.makeFolder(sharedEditor);
  // For this identifier bob's viewer is expected with registered false, although launch services
  // knows it: the flag tells whether the copy is registered under the identifier asked for. The
  // order changes as well, since both viewers now count as trash entries, alice's before bob's.
  const std::string other = registerApplication("Other PDF.app", "com.example.pdf");
  // Each copy once, at its first place, with how it was found; a trash's
  // entries go by their name alone, for any identifier but the editor's.
  const std::map<std::string_view, std::vector<FoundCopy>> expected = {
      {kEditor,
       {{editor, true, false},
        {alicesEditor, true, true},
        {sharedEditor, false, true},
        {bobsEditor, false, true}}},
      {kViewer, {{viewer, true, false}, {bobsViewer, true, true}, {alicesFile, false, true}}},
      {"com.example.pdf",
       {{other, true, false}, {alicesFile, false, true}, {bobsViewer, false, true}}},
  };
  // Covers both orders of the two products, a product beside an unrelated identifier, the same
  // identifier twice, which must give two equal lists, and a single one.
  const std::vector<std::vector<std::string_view>> asked = {
      {kEditor, kViewer}, {kViewer, kEditor}, {kViewer, "com.example.pdf"},
      {kEditor, kEditor}, {kViewer},
  };
  for (const auto& identifiers : asked) {
    // New for each list, so the two lines expected at the end belong to one combined lookup. The
    // separate lookups in the loop write to the system log and do not add to it.
    std::vector<std::string> traced;
    // The flag turns on the numbered progress lines, which a lookup reporting to the system log
    // leaves out.
    const installer::DiscoveryDiagnostics trace{
        [&](std::string_view line) { traced.emplace_back(line); }, true};
    const auto together =
        installer::InstalledCopiesOfProducts(machine_.services(), identifiers, trace);
    ASSERT_TRUE(together.ok());
    // Answers are matched to identifiers by position, so the sizes must agree before the loop
    // indexes into them.
    ASSERT_EQ(together->size(), identifiers.size());
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
      EXPECT_THAT((*together)[i], ElementsAreArray(expected.at(identifiers[i]))) << identifiers[i];
      EXPECT_EQ((*together)[i], found(identifiers[i]).value()) << identifiers[i];
    }
    // One document, one question to launch services.
    EXPECT_THAT(traced, ElementsAre(MatchesRegex("\\[1201\\].*"), MatchesRegex("\\[1202\\]:1:.*")));
  }
  std::vector<std::string> traced;
  const installer::DiscoveryDiagnostics trace{
      [&](std::string_view line) { traced.emplace_back(line); }, true};
  // An empty request succeeds with an empty list; the trace shows that not even the temporary
  // document was made.
  EXPECT_THAT(installer::InstalledCopiesOfProducts(machine_.services(), {}, trace).value(),
              IsEmpty());
  EXPECT_THAT(traced, IsEmpty()) << "nothing asked for, nothing looked up";

  // With unreadable registrations the combined lookup fails for both products together; there is
  // no separate result per product.
  machine_.writeFile("/private/var/db/lsregister/registrations.plist", "not a property list");
  EXPECT_FALSE(installer::InstalledCopiesOfProducts(
                   machine_.services(), {kEditor, kViewer},
                   installer::SystemLogDiagnostics(machine_.services().systemLog))
                   .ok());
}

// One trash entry and whether a lookup for the identifier lists it. Rows that leave out the last
// flag make a folder.
struct TrashEntryCase {
  // Becomes part of the test's name, so it is limited to letters, digits and underscores.
  const char* name;
  std::string entry;
  std::string_view identifier;
  bool listed;
  bool plainFile = false;
  // Found through the type itself, so GoogleTest prints the case's name instead of the bytes of
  // the struct.
  friend void PrintTo(const TrashEntryCase& test, std::ostream* out) { *out << test.name; }
};

class TrashEntries : public ProductDiscoveryTest,
                     public ::testing::WithParamInterface<TrashEntryCase> {};

// The entry is made without an Info.plist and nothing is registered, so a listed entry can only
// have been recognised by its name.
TEST_P(TrashEntries, AreListedByTheirNameAlone) {
  const std::string entry = "/Users/alice/.Trash/" + GetParam().entry;
  if (GetParam().plainFile)
    machine_.writeFile(entry, "");
  else
    machine_.makeFolder(entry);
  if (GetParam().listed)
    EXPECT_THAT(copiesOf(GetParam().identifier), ElementsAre(entry));
  else
    EXPECT_THAT(copiesOf(GetParam().identifier), IsEmpty());
}

// The editor matches two exact names, so "Korvath Quillar Pro 2.app" is not listed, while other
// identifiers use a pattern that lets text stand around "Perusa". "Korvath PerusaXapp" passes
// because one character of any kind may precede "app"; "Korvath Perusapp" fails because after
// "Perusa" just "pp" is left. A carriage return and U+2028 count as line breaks too.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrashEntries,
    ::testing::Values(
        TrashEntryCase{"EditorBundle", "Korvath Quillar Pro.app", kEditor, true},
        TrashEntryCase{"EditorsShortName", "Korvath Quillar.app", kEditor, true},
        TrashEntryCase{"EditorNameAsAFile", "Korvath Quillar Pro.app", kEditor, true, true},
        TrashEntryCase{"EditorNumberedCopy", "Korvath Quillar Pro 2.app", kEditor, false},
        TrashEntryCase{"EditorInLowerCase", "korvath quillar pro.app", kEditor, false},
        TrashEntryCase{"ViewerForTheEditor", "Korvath Perusa.app", kEditor, false},
        TrashEntryCase{"ViewerBundle", "Korvath Perusa.app", kViewer, true},
        TrashEntryCase{"ViewerNameAsAFile", "Korvath Perusa.app", kViewer, true, true},
        TrashEntryCase{"ViewerWithWordsBetween", "Korvath Quillar Perusa.app", kViewer, true},
        TrashEntryCase{"ViewerInLowerCase", "korvath perusa.app", kViewer, false},
        TrashEntryCase{"ViewerNumberedCopy", "Korvath Perusa 2.app", kViewer, true},
        TrashEntryCase{"DotBeforeAppIsAnyCharacter", "Korvath PerusaXapp", kViewer, true},
        TrashEntryCase{"NothingBeforeApp", "Korvath Perusapp", kViewer, false},
        TrashEntryCase{"TextAfterApp", "Korvath Perusa.app.zip", kViewer, false},
        TrashEntryCase{"TextBeforeKorvath", "Old Korvath Perusa.app", kViewer, false},
        TrashEntryCase{"EditorForTheViewer", "Korvath Quillar Pro.app", kViewer, false},
        TrashEntryCase{"ViewerForAnyOtherIdentifier", "Korvath Perusa.app", "com.example.pdf",
                       true},
        // The anchors match at each line of a name; a line break stops ".".
        TrashEntryCase{"ViewerOnTheSecondLine", "Old\nKorvath Perusa.app", kViewer, true},
        TrashEntryCase{"ViewerOnTheFirstLine", "Korvath Perusa.app\rold", kViewer, true},
        TrashEntryCase{"ViewerAfterALineSeparator", "Old\u2028Korvath Perusa.app", kViewer, true},
        TrashEntryCase{"ViewerAcrossLines", "Korvath\nPerusa.app", kViewer, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProductDiscoveryTest, ALeftoverDocumentIsAskedWithAndThenRemoved) {
  const std::string kx = machine_.installQuillar({.track = "KX", .version = "21.0.1"});
  // The content is not a PDF, yet the registered copy is still found: an existing document does
  // not stop the lookup, and it is removed although this lookup did not make it.
  machine_.writeFile(temporaryDocument(), "left by an earlier lookup");

  EXPECT_THAT(copiesOf(kEditor), ElementsAre(kx));
  EXPECT_FALSE(machine_.exists(temporaryDocument()));
}

TEST_F(ProductDiscoveryTest, ADocumentThatCannotBeMadeLeavesTheTrashCopiesOnly) {
  // Registered but outside the trashes, so it drops out of the list when launch services cannot be
  // asked. Unlike unreadable registrations, this is not an error.
  machine_.installQuillar({.track = "KX", .version = "21.0.1"});
  const std::string trashed =
      machine_.installQuillar({.track = "Beta", .version = "22.0.1", .trashedBy = "alice"});
  // The link points into a folder that does not exist, so creating the document through it fails.
  // The last check makes sure that the lookup did not create that folder on the way.
  machine_.makeLink(temporaryDocument(), "/private/var/nowhere/TempFileForLangPack.pdf");

  EXPECT_THAT(copiesOf(kEditor), ElementsAre(trashed));
  EXPECT_FALSE(machine_.exists("/private/var/nowhere"));
}

TEST_F(ProductDiscoveryTest, ADocumentThatCannotBeRemovedIsReportedWhereTheCallerSays) {
  // Its place in the result below shows that a document which cannot be removed does not cost the
  // answer.
  const std::string kx = machine_.installQuillar({.track = "KX", .version = "21.0.1"});
  // Not even root removes a mount point.
  quiltest::ScopedMount busy("tmpfs", machine_.host(temporaryDocument()));
  // Mounting needs rights that the test run may lack; without the mount the removal would succeed
  // and there would be nothing to check.
  if (!busy.mounted()) GTEST_SKIP() << busy.failure();
  const std::string document = temporaryDocument();

  EXPECT_THAT(copiesOf(kEditor), ElementsAre(kx));
  // The parentheses are escaped because the message contains them literally; the error text at the
  // end depends on the system and is left open.
  EXPECT_THAT(
      systemLogMessages(machine_),
      ElementsAre(MatchesRegex("findFirstApplication:: Error while trying to remove file\\(" +
                               document + "\\), error: .+")));

  // The same failure again with a caller's own sink: the error must arrive there, after the
  // progress lines.
  std::vector<std::string> traced;
  const installer::DiscoveryDiagnostics trace{
      [&](std::string_view line) { traced.emplace_back(line); }, true};
  EXPECT_THAT(installer::ApplicationsEditingPdfDocuments(machine_.services(), trace).value(),
              ElementsAre(kx));
  // Stops here on another count, since the lines below index into the vector.
  ASSERT_EQ(traced.size(), 3u);
  EXPECT_EQ(traced[0], "[1201]:: url for temp-file: " + document);
  // The 0 stands where a lookup that removes its document has 1, as the combined lookup's trace
  // shows.
  EXPECT_EQ(traced[1], "[1202]:0: Removing item at path {" + document + "}");
  // The front message comes from the first lookup above, so both sinks must get exactly the same
  // wording.
  EXPECT_EQ(traced[2], systemLogMessages(machine_).front());
}

}  // namespace
