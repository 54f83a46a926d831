// What the remover knows of the other installed copies: whether one still
// needs a Chrome extension, another track of the editor, the copy that is
// to own the shared components, and the version helpers.
#include <functional>
#include <optional>
#include <vector>

#include "Installers/Common/src/ProductDiscovery.h"
#include "platform/plist.h"
#include "tests/helper/remover_fixture.h"

namespace {

namespace plist = platform::plist;
using quiltest::RemoverTest;
using quiltest::TestMachine;
using simulator::ProductCopySpec;

// Chooses the installer in install(), and in the owner cases also the rank: an editor goes before
// a viewer whatever their versions.
enum class Product { Editor, Viewer };

struct Copy {
  Product product;
  ProductCopySpec layout;
};

// Returns the path of the installed app, which the tests hand to setAppPath() or compare with the
// remover's answer.
std::string install(TestMachine& machine, const Copy& copy) {
  return copy.product == Product::Editor ? machine.installQuillar(copy.layout)
                                         : machine.installPerusa(copy.layout);
}

// A registered PDF editor of another maker that names a track of its own.
std::string installOtherMakersEditor(TestMachine& machine) {
  // Everything but the identifier speaks for this bundle: it is an Editor of pdf files, has a
  // track name, and its version 99.0.0 is above those of the other copies in these tests. A query
  // that forgot to check the identifier would pick it.
  const std::string bundle = "/Applications/Other PDF.app";
  const auto info = plist::serialize(
      plist::Dictionary{
          {"CFBundleIdentifier", "com.example.pdf"},
          {"TrackName", "KX"},
          {"CFBundleVersion", "99.0.0"},
          {"CFBundleDocumentTypes",
           plist::Array{plist::Dictionary{{"CFBundleTypeExtensions", plist::Array{"pdf"}},
                                          {"CFBundleTypeRole", "Editor"}}}}},
      plist::Format::Xml);
  machine.writeFile(bundle + "/Contents/Info.plist", *info);
  // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
  // returns void.
  EXPECT_TRUE(machine.services().launchServices.registerBundle(bundle));
  return bundle;
}

using ProductDetectionTest = RemoverTest;

// ---- The Chrome extension queries

struct ChromeCase {
  const char* name;
  // The copy being removed; then the others.
  Copy removed;
  std::vector<Copy> others;
  // How the remover names the copy being removed, from its registered path.
  std::function<std::string(TestMachine&, const std::string&)> appPath;
  // The answers expected from the two queries, first for the production extension, then for the
  // beta one.
  bool production;
  bool beta;
  friend void PrintTo(const ChromeCase& test, std::ostream* out) { *out << test.name; }
};

class ChromeQueries : public RemoverTest, public testing::WithParamInterface<ChromeCase> {};

// Installs the copy being removed as well as the others, so the remover has to leave out its own
// copy by path. With nothing else installed, both answers are false only because of that.
TEST_P(ChromeQueries, CountOnlyAnotherCopyOfATrackThatUsesTheExtension) {
  const std::string removed = install(machine, GetParam().removed);
  for (const Copy& other : GetParam().others) install(machine, other);
  // An empty appPath means the registered path is used unchanged. Calling an empty std::function
  // would throw, hence the test before the call.
  remover.setAppPath(GetParam().appPath ? GetParam().appPath(machine, removed) : removed);

  EXPECT_EQ(remover.isAnotherValidProductInstalledForChromeExtension(), GetParam().production);
  EXPECT_EQ(remover.isAnotherValidProductInstalledForBetaChromeExtension(), GetParam().beta);
}

// Shared by two tables: the copy being removed in most Chrome cases, and the editor of a differing
// track further down.
const Copy kBetaEditor{Product::Editor, {.track = "Beta", .version = "23.0.1"}};

// Taken together, another copy on KX counts for the production extension alone, while one on Trunk
// or Beta counts for both. Classic, a missing track name and an unregistered copy count for
// neither. Editor or viewer makes no difference here, unlike in the queries about tracks and
// owners.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChromeQueries,
    testing::Values(ChromeCase{"OnlyTheCopyBeingRemoved", kBetaEditor, {}, {}, false, false},
                    ChromeCase{"AViewerOfKX",
                               kBetaEditor,
                               {{Product::Viewer, {.track = "KX", .version = "21.0.1"}}},
                               {},
                               true,
                               false},
                    ChromeCase{"AnEditorOfTrunk",
                               kBetaEditor,
                               {{Product::Editor, {.track = "Trunk", .version = "23.0.2"}}},
                               {},
                               true,
                               true},
                    ChromeCase{"AViewerOfBeta",
                               {Product::Editor, {.track = "KX", .version = "21.0.1"}},
                               {{Product::Viewer, {.track = "Beta", .version = "23.0.1"}}},
                               {},
                               true,
                               true},
                    ChromeCase{"ACopyOfClassic",
                               kBetaEditor,
                               {{Product::Editor, {.track = "Classic", .version = "15.0.1"}},
                                {Product::Viewer, {.track = "Classic", .version = "15.0.1"}}},
                               {},
                               false,
                               false},
                    ChromeCase{"ACopyWithoutTrackName",
                               kBetaEditor,
                               {{Product::Editor, {.version = "11.0.10"}}},
                               {},
                               false,
                               false},
                    ChromeCase{"AnUnregisteredCopy",
                               kBetaEditor,
                               {{Product::Editor,
                                 {.track = "Trunk", .version = "23.0.2", .registered = false}}},
                               {},
                               false,
                               false},
                    // Plain string equality: the copy being removed, spelled otherwise,
                    // is another copy.
                    ChromeCase{"TheRemovedCopyWithATrailingSlash",
                               kBetaEditor,
                               {},
                               [](TestMachine&, const std::string& app) { return app + "/"; },
                               true,
                               true},
                    ChromeCase{"TheRemovedCopyThroughALink",
                               kBetaEditor,
                               {},
                               [](TestMachine& machine, const std::string&) {
                                 // The link's target is relative to /Applications, so the path
                                 // returned below reaches the very app that was installed. The
                                 // remover still takes the registered path for another copy, and
                                 // its Beta track makes both answers true.
                                 machine.makeLink("/Applications/Quillar", "Korvath Quillar Beta");
                                 return std::string(
                                     "/Applications/Quillar/Korvath Quillar Pro.app");
                               },
                               true,
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProductDetectionTest, AnotherMakersEditorNeverCounts) {
  installOtherMakersEditor(machine);
  // No copy is installed at this path. The other maker's editor is the only bundle the test
  // registers, so a positive answer could come only from it.
  remover.setAppPath("/Applications/Korvath Quillar Beta/Korvath Quillar Pro.app");
  // Differs from the KX that the other editor names. With equal tracks the third query would be
  // false even if that editor were counted.
  remover.context().copy.track = "Beta";

  EXPECT_FALSE(remover.isAnotherValidProductInstalledForChromeExtension());
  EXPECT_FALSE(remover.isAnotherValidProductInstalledForBetaChromeExtension());
  EXPECT_FALSE(remover.isQuillarFromAnotherTrackInstalled());
  EXPECT_EQ(remover.getNewOwnerAppForCommonComponents(), std::nullopt);
}

// ---- Another track of the editor

struct OtherTrackCase {
  const char* name;
  std::vector<Copy> copies;
  // Given to the remover as it is, whatever track the first copy has; nullopt stands for a removal
  // without a track name.
  std::optional<std::string> currentTrack;
  bool expected;
  friend void PrintTo(const OtherTrackCase& test, std::ostream* out) { *out << test.name; }
};

class OtherEditorTrack : public RemoverTest, public testing::WithParamInterface<OtherTrackCase> {};

// The first copy installed plays the one being removed.
TEST_P(OtherEditorTrack, IsAnEditorCopyWhoseTrackDiffers) {
  std::string first;
  for (const Copy& copy : GetParam().copies) {
    const std::string app = install(machine, copy);
    if (first.empty()) first = app;
  }
  // Not skipped by path: the copy being removed counts too.
  remover.setAppPath(first);
  // Set apart from the installed copies, so that a case can make them disagree: a KX editor with
  // "Beta" as the current track gives true, although it is the only copy.
  remover.context().copy.track = GetParam().currentTrack;
  EXPECT_EQ(remover.isQuillarFromAnotherTrackInstalled(), GetParam().expected);
}

const Copy kKXEditor{Product::Editor, {.track = "KX", .version = "21.0.1"}};

// Only editors that name a track can count. A viewer of Beta beside a KX editor gives false, and
// so does an editor without a track name. With no current track, an editor of KX already differs,
// so the answer is true.
INSTANTIATE_TEST_SUITE_P(
    Cases, OtherEditorTrack,
    testing::Values(
        OtherTrackCase{"OnlyTheSameTrack", {kKXEditor}, "KX", false},
        OtherTrackCase{"TheCopyBeingRemovedOfAnotherTrack", {kKXEditor}, "Beta", true},
        OtherTrackCase{"AnEditorOfAnotherTrack", {kKXEditor, kBetaEditor}, "KX", true},
        OtherTrackCase{"AViewerOfAnotherTrack",
                       {kKXEditor, {Product::Viewer, {.track = "Beta", .version = "23.0.1"}}},
                       "KX",
                       false},
        OtherTrackCase{
            "AnEditorWithoutTrackName", {{Product::Editor, {.version = "11.0.10"}}}, "KX", false},
        OtherTrackCase{"NoTrackBeingRemoved", {kKXEditor}, std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The new owner of the shared components

struct OwnerCase {
  const char* name;
  // Registered in this order, each in a folder of its own.
  std::vector<std::pair<Product, const char*>> copies;
  // The copy chosen, by its place in `copies`.
  std::optional<std::size_t> owner;
  friend void PrintTo(const OwnerCase& test, std::ostream* out) { *out << test.name; }
};

// No app path is set in these cases, so the choice rests on kind, version and order of
// registration.
class NewOwner : public RemoverTest, public testing::WithParamInterface<OwnerCase> {};

TEST_P(NewOwner, IsTheNewestEditorElseTheNewestViewer) {
  std::vector<std::string> apps;
  for (const auto& [product, version] : GetParam().copies) {
    // The size before the insertion numbers the folders: "Copy 0", "Copy 1" and so on. Without
    // separate folders, copies of one product would land on the same path, and the index in the
    // case would no longer single out one app.
    const std::string place = "/Applications/Copy " + std::to_string(apps.size());
    apps.push_back(
        install(machine, {product, {.track = "KX", .version = version, .place = place}}));
  }
  // Both branches must have the type std::optional<std::string>. The index is read only when the
  // case names an owner, so an empty list of copies is never indexed.
  const auto expected =
      GetParam().owner ? std::optional(apps[*GetParam().owner]) : std::optional<std::string>();
  EXPECT_EQ(remover.getNewOwnerAppForCommonComponents(), expected);
}

constexpr auto E = Product::Editor;
constexpr auto V = Product::Viewer;

INSTANTIATE_TEST_SUITE_P(
    Cases, NewOwner,
    testing::Values(
        OwnerCase{"NothingInstalled", {}, std::nullopt},
        OwnerCase{"ANewerEditorListedSecond", {{E, "20.1.5"}, {E, "21.0.0"}}, 1},
        OwnerCase{"AnOlderEditorListedSecond", {{E, "21.0.0"}, {E, "20.1.5"}}, 0},
        OwnerCase{"EqualVersionsKeepTheFirst", {{E, "21.0.0"}, {E, "21.0.0"}}, 0},
        OwnerCase{"AnUnreadableFirstVersionIsNeverDisplaced",
                  {{E, "20"}, {E, "21.0.0"}, {E, "22.0.0"}},
                  0},
        OwnerCase{"AnUnreadableLaterVersionNeverWins", {{E, "21.0.0"}, {E, "22.0"}}, 0},
        OwnerCase{"FieldsAreNumbers", {{E, "9.10.0"}, {E, "10.2.0"}, {E, "10.10.0"}}, 2},
        OwnerCase{"TheThirdFieldDecidesLast", {{E, "21.0.9"}, {E, "21.0.10"}}, 1},
        OwnerCase{"LaterFieldsDoNotCount", {{E, "21.0.0.9"}, {E, "21.0.0.10"}}, 0},
        OwnerCase{"OnlyLeadingDigitsCount", {{E, "21.1x.5"}, {E, "21.1.0"}}, 0},
        OwnerCase{"ASignedField", {{E, "-1.0.0"}, {E, "0.0.0"}}, 1},
        OwnerCase{"TheNewestViewer", {{V, "20.0.0"}, {V, "21.0.0"}, {V, "20.5.0"}}, 1},
        OwnerCase{"AnyEditorBeatsTheViewers", {{V, "24.0.0"}, {E, "20.0.0"}}, 1},
        OwnerCase{"EditorsAndViewersApart", {{E, "20.0.0"}, {V, "25.0.0"}, {E, "21.0.0"}}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProductDetectionTest, ARemovedCopyNoLongerCountsForTheNewOwner) {
  // The editor would win over the viewer both by kind and by version, 21.0.1 against 20.0.1. The
  // viewer can be the answer only if the editor is left out.
  const std::string editor = machine.installQuillar({.track = "KX", .version = "21.0.1"});
  const std::string viewer = machine.installPerusa({.track = "KX", .version = "20.0.1"});
  remover.setAppPath(editor);
  // Removed as a removal leaves it: gone, still registered.
  ASSERT_TRUE(machine.files().removeItem(editor));

  EXPECT_EQ(remover.getNewOwnerAppForCommonComponents(), viewer);
}

// ---- What the queries trace

TEST_F(ProductDetectionTest, EveryQueryTracesTheLookupOnStandardOutput) {
  // Joined without a separator, exactly as the trace prints the path.
  const std::string document =
      machine.files().temporaryDirectory() + std::string(installer::kTemporaryDocumentName);
  // The two messages follow each other without a line break, and none comes at the end. The
  // comparison is exact, so one more character on standard output from any of the queries fails
  // the test.
  const std::string expected = "[1201]:: url for temp-file: " + document +
                               "[1202]:1: Removing item at path {" + document + "}";
  // The answers are thrown away, since only the output matters here. A new query that uses the
  // same lookup belongs in this list.
  const std::vector<std::function<void()>> queries = {
      [&] { remover.isAnotherValidProductInstalledForChromeExtension(); },
      [&] { remover.isAnotherValidProductInstalledForBetaChromeExtension(); },
      [&] { remover.isQuillarFromAnotherTrackInstalled(); },
      [&] { remover.getNewOwnerAppForCommonComponents(); },
  };
  for (const auto& query : queries) {
    // Capturing starts afresh for each query, because GetCapturedStdout() ends the capture. This
    // way each one has to print the full trace itself and cannot lean on an earlier query's.
    testing::internal::CaptureStdout();
    query();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
    // The temporary document must be gone after each query, not just at the end, so that none is
    // left for the next one to find.
    EXPECT_FALSE(machine.exists(document));
  }
}

// ---- The version helpers

TEST_F(ProductDetectionTest, MajorVersionNeedsExactlyThreeFields) {
  // Two fields or four give 0, as does a first field that starts with no number, so 0 can also
  // mean that the version could not be read. A sign is accepted, and reading stops at the first
  // character that is no digit: "15b2.0.1" gives 15.
  const std::pair<const char*, int> cases[] = {
      {"15.007.20033", 15}, {"15.0", 0},     {"15.0.1.2", 0}, {"", 0},
      {"x.0.1", 0},         {"+15.0.1", 15}, {"-3.0.1", -3},  {"15b2.0.1", 15},
  };
  for (const auto& [version, major] : cases)
    EXPECT_EQ(remover.getMajorVersionFrom(version), major) << version;
}

TEST_F(ProductDetectionTest, VersionIsTheShortVersionString) {
  // The two values differ in their last part, which shows which key was read.
  EXPECT_EQ(remover.getVersionFor({{"CFBundleShortVersionString", "21.001.20145"},
                                   {"CFBundleVersion", "21.001.20145.7"}}),
            "21.001.20145");
  // There is no falling back to CFBundleVersion, and a short version stored as a number instead of
  // a string counts as absent. Callers have to be ready for nullopt in both cases.
  EXPECT_EQ(remover.getVersionFor({{"CFBundleVersion", "21.001.20145"}}), std::nullopt);
  EXPECT_EQ(remover.getVersionFor({{"CFBundleShortVersionString", 21}}), std::nullopt);
}

TEST_F(ProductDetectionTest, BundleOnlyForAnExistingPath) {
  const std::string editor = machine.installQuillar({.track = "KX", .version = "21.0.1"});
  const auto bundle = remover.getBundleFor(editor);
  // Must be fatal: the next line dereferences the result, which is empty when the path does not
  // exist.
  ASSERT_TRUE(bundle);
  // The track is no part of the identifier. A KX copy has the plain product identifier, so the
  // track has to be learnt from elsewhere.
  EXPECT_EQ(bundle->bundleIdentifier(), "com.korvath.Quillar.Pro");
  EXPECT_FALSE(remover.getBundleFor("/Applications/Missing.app"));
}

}  // namespace
