// Product copies and the cleaner tool as the machine builder installs them,
// and the shipped file lists they are laid out from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/bundle.h"
#include "platform/file_url.h"
#include "platform/hosted/conventions/paths.h"
#include "platform/launch_services.h"
#include "platform/plist.h"
#include "simulator/machine/product_layout.h"
#include "simulator/testing/test_machine.h"

namespace {

namespace conventions = platform::hosted::conventions;
namespace plist = platform::plist;
using quiltest::MachineOptions;
using quiltest::TestMachine;
using simulator::LayoutKind;
using simulator::ProductCopySpec;
using testing::Contains;
using testing::ElementsAre;

// Takes a path on the host, not on the simulated Mac, and reads in binary so the bytes can be
// compared exactly. A file that can't be opened gives an empty string.
std::string hostFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// lstat doesn't follow links, so a symbolic link to a folder is not a folder here. A missing item
// gives false before `status` is read.
bool isFolder(const TestMachine& machine, const std::string& macPath) {
  struct stat status;
  return ::lstat(machine.host(macPath).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}
// As with isFolder, a link to a file doesn't count, so a layout entry must be the real thing.
bool isFile(const TestMachine& machine, const std::string& macPath) {
  struct stat status;
  return ::lstat(machine.host(macPath).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Gives the receipts' names without the last extension:
// "com.korvath.quillar.11.viewer.app.pkg.plist" becomes "com.korvath.quillar.11.viewer.app.pkg".
std::vector<std::string> receiptsOn(const TestMachine& machine, const std::string& volume) {
  std::vector<std::string> names;
  const std::string folder = conventions::receiptsFolder(volume);
  std::error_code error;
  // With the error code passed in, a missing receipts folder gives an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(machine.host(folder), error))
    if (entry.path().extension() == ".plist") names.push_back(entry.path().stem().string());
  // Directory order is unspecified, while ElementsAre compares in order, so the names are sorted.
  std::sort(names.begin(), names.end());
  return names;
}

// Every entry of `listName` is at its place, as the kind the list says.
void expectLayoutInstalled(const TestMachine& machine, std::string_view listName,
                           const std::optional<std::string>& track,
                           const std::string& holdingFolder) {
  // The expectation is read from the same shipped list the copy is laid out from. A failed ASSERT
  // in this helper leaves only the helper; the calling test goes on.
  const auto layout = simulator::readProductLayout(listName);
  ASSERT_TRUE(layout) << layout.error().localizedDescription();
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(layout->empty());
  for (const auto& entry : *layout) {
    // With a track, the entry's track name is replaced before the lookup; std::nullopt uses the
    // path as the list has it.
    std::string path = track ? simulator::withTrackName(entry.path, *track) : entry.path;
    // A relative entry lies in the product folder: "Quillar Distiller.app" with a KX copy becomes
    // /Applications/Korvath Quillar KX/Quillar Distiller.app. Absolute entries ignore
    // `holdingFolder`, which is why the viewer tests can pass an empty one.
    if (path.front() != '/') path = holdingFolder + "/" + path;
    if (entry.kind == LayoutKind::Folder)
      EXPECT_TRUE(isFolder(machine, path)) << path;
    else
      EXPECT_TRUE(isFile(machine, path)) << path;
  }
}

// Each test gets a fresh machine with two users, so that per-user items can be seen to reach more
// than one home folder.
class ProductCopies : public testing::Test {
 protected:
  ProductCopies() : machine(MachineOptions{.users = {{"alice", {}}, {"bob", {}}}}) {}
  TestMachine machine;
};

// Follows one copy through all that an install leaves: the bundle, the listed items, the receipts,
// each user's files and the registration.
TEST_F(ProductCopies, AnEditorCopyOfATrack) {
  const std::string app = machine.installQuillar({.track = "KX", .version = "21.001.20145"});
  const std::string folder = "/Applications/Korvath Quillar KX";
  EXPECT_EQ(app, folder + "/Korvath Quillar Pro.app");

  const auto info = machine.readPlist(app + "/Contents/Info.plist").value;
  EXPECT_EQ(info.stringForKey("CFBundleIdentifier"), "com.korvath.Quillar.Pro");
  EXPECT_EQ(info.stringForKey("CFBundleVersion"), "21.001.20145");
  EXPECT_EQ(info.stringForKey("CFBundleShortVersionString"), "21.001.20145");
  // Only a copy with a track carries this key; the version 11 test checks that it is absent.
  EXPECT_EQ(info.stringForKey("TrackName"), "KX");
  EXPECT_EQ(machine.fileMode(folder), 0775u);

  // Relative entries are looked for in the track's folder, beside the application bundle.
  expectLayoutInstalled(machine, simulator::kEditorLayout, "KX", folder);
  // ElementsAre asks for exactly these seven, so an extra receipt fails as much as a missing one.
  // The names are in the sorted order receiptsOn gives.
  EXPECT_THAT(receiptsOn(machine, "/"),
              ElementsAre("com.korvath.quillar.KX.viewer.app.pkg",
                          "com.korvath.quillar.KX.viewer.appsupport.pkg",
                          "com.korvath.quillar.KX.viewer.browser.pkg",
                          "com.korvath.quillar.KX.viewer.preferences.pkg",
                          "com.korvath.quillar.KX.viewer.preinstall.pkg",
                          "com.korvath.quillar.KX.viewer.print_automator.pkg",
                          "com.korvath.quillar.KX.viewer.print_pdf_services.pkg"));
  // The preferences file is shared by the product's tracks and holds a key for each, so the check
  // is for the key "KX" and not just for the file.
  for (const char* user : {"alice", "bob"}) {
    const std::string home = std::string("/Users/") + user;
    const std::string preferences = home + "/Library/Preferences/com.korvath.Quillar.Pro.plist";
    EXPECT_NE(machine.readPlist(preferences).value.find("KX"), nullptr) << user;
    // Owners are given only by a builder that runs as root.
    if (::geteuid() == 0) {
      EXPECT_EQ(machine.ownerName(preferences), user);
    }
    // The parent folder is checked as well as the track's own: both must belong to the user, not
    // to the root process that made them.
    for (const char* folder : {"/Library/Application Support/Korvath",
                               "/Library/Application Support/Korvath/Quillar/KX"}) {
      EXPECT_TRUE(isFolder(machine, home + folder)) << home + folder;
      if (::geteuid() == 0) {
        EXPECT_EQ(machine.ownerName(home + folder), user) << home + folder;
      }
    }
  }
  // Comparing the whole array shows that the application is registered once and that nothing
  // beside it is.
  const auto registered = machine.readPlist(conventions::launchServicesRegistrationsPath());
  EXPECT_EQ(registered.value, plist::Value(plist::Array{app}));
}

// Both products fill in documents: the editor role, the one the products ask
// about, takes both.
TEST_F(ProductCopies, LaunchServicesCountTheRegisteredCopiesOfBothProductsAsPdfEditors) {
  const std::string viewer = machine.installPerusa({.track = "KX", .version = "21.001.20145"});
  const std::string editor = machine.installQuillar({.track = "KX", .version = "21.001.20145"});
  // A third copy under another track gets a folder of its own, so it doesn't replace the
  // registered editor.
  const std::string unregistered =
      machine.installQuillar({.track = "Beta", .version = "22.0.1", .registered = false});
  // The copy is really on the disk, so its absence from the answers below is due to registration
  // alone.
  EXPECT_TRUE(isFolder(machine, unregistered + "/Contents"));

  // Asks for the applications that open one PDF in the given roles. The test itself never creates
  // that PDF; it only passes its URL.
  const auto applications = [&](platform::LaunchServicesRoles roles) {
    return machine.services().launchServices.applicationUrlsForUrl(
        platform::fileUrlForPath("/private/tmp/TempFileForLangPack.pdf", false), roles).value();
  };
  const auto url = [](const std::string& bundle) { return platform::fileUrlForPath(bundle, true); };
  // The order counts too: the viewer comes before the editor. The unregistered Beta copy would
  // show up as a third element.
  EXPECT_THAT(applications(platform::kLaunchServicesRoleEditor),
              ElementsAre(url(viewer), url(editor)));
  EXPECT_THAT(applications(platform::kLaunchServicesRoleViewer),
              ElementsAre(url(viewer), url(editor)));
}

// Version 11 has no track: the folder has a fixed name, Info.plist has no TrackName, and "11"
// stands where a track's name would in receipts and preferences.
TEST_F(ProductCopies, AVersion11EditorCopyOnAVolume) {
  const std::string app = machine.installQuillar({.version = "11.0.10", .volume = "Ext Disk"});
  const std::string folder = "/Volumes/Ext Disk/Applications/Korvath Quillar XI Pro";
  EXPECT_EQ(app, folder + "/Korvath Quillar Pro.app");
  const auto info = machine.readPlist(app + "/Contents/Info.plist").value;
  EXPECT_EQ(info.find("TrackName"), nullptr);
  EXPECT_EQ(info.stringForKey("CFBundleVersion"), "11.0.10");

  expectLayoutInstalled(machine, simulator::kVersion11EditorLayout, std::nullopt, folder);
  // Only the application's receipt goes to the volume that holds the bundle; the support files'
  // receipt is on the start-up volume, as the next check shows.
  EXPECT_THAT(receiptsOn(machine, "/Volumes/Ext Disk"),
              ElementsAre("com.korvath.quillar.11.viewer.app.pkg"));
  EXPECT_THAT(receiptsOn(machine, "/"), Contains("com.korvath.quillar.11.viewer.appsupport.pkg"));
  EXPECT_NE(machine.readPlist("/Users/alice/Library/Preferences/com.korvath.Quillar.Pro.plist")
                .value.find("11"),
            nullptr);
}

// A given place takes the place of the whole product folder, so no "Korvath Quillar Beta" level is
// added. Items beside the bundle move with it, while the cache folder keeps its absolute path.
TEST_F(ProductCopies, AnEditorCopyAtAPlaceOfItsOwn) {
  const std::string app = machine.installQuillar(
      {.track = "Beta", .version = "22.0.1", .place = "/Applications/Tools/Quillar"});
  EXPECT_EQ(app, "/Applications/Tools/Quillar/Korvath Quillar Pro.app");
  EXPECT_TRUE(isFolder(machine, "/Applications/Tools/Quillar/Quillar Distiller.app"));
  EXPECT_TRUE(isFolder(machine, "/Library/Caches/com.korvath.Quillar.Beta"));
}

// The viewer has no folder of its own: the bundle lies directly in /Applications or the given
// place. Both copies go onto one machine, which the preferences check at the end relies on.
TEST_F(ProductCopies, ViewerCopies) {
  const std::string kx = machine.installPerusa({.track = "KX", .version = "21.001.20145"});
  EXPECT_EQ(kx, "/Applications/Korvath Perusa.app");
  EXPECT_EQ(machine.readPlist(kx + "/Contents/Info.plist").value.stringForKey("CFBundleIdentifier"),
            "com.korvath.Perusa");
  expectLayoutInstalled(machine, simulator::kViewerLayout, "KX", "");

  // Version 11: receipts and per-user items use "11", the file list "11.0".
  const std::string v11 = machine.installPerusa(
      {.version = "11.0.10", .place = "/Applications/Old", .volume = "Backup"});
  EXPECT_EQ(v11, "/Volumes/Backup/Applications/Old/Korvath Perusa.app");
  // The list's paths are absolute and looked up without the volume, so these items must be on the
  // start-up disk although the bundle is on "Backup".
  expectLayoutInstalled(machine, simulator::kViewerLayout, "11.0", "");
  EXPECT_THAT(receiptsOn(machine, "/Volumes/Backup"),
              ElementsAre("com.korvath.quillar.11.perusa.app.pkg"));
  EXPECT_THAT(receiptsOn(machine, "/"), Contains("com.korvath.quillar.11.perusa.browser.pkg"));
  EXPECT_TRUE(isFolder(machine, "/Users/bob/Library/Application Support/Korvath/Perusa/11"));
  // Both installs write to this one file. Finding "KX" beside "11" shows that the second added its
  // key without wiping the first's.
  const auto preferences =
      machine.readPlist("/Users/bob/Library/Preferences/com.korvath.Perusa.plist").value;
  EXPECT_NE(preferences.find("KX"), nullptr);
  EXPECT_NE(preferences.find("11"), nullptr);
}

// As real copies, the builder's are sealed and signed as the maker's; for
// the tests of copies root cannot trust it also lays them unsealed, changed
// after sealing, or a user's.
struct SealCase {
  // Becomes part of the test's name, so it must be unique among the cases and hold only letters,
  // digits and underscores.
  const char* name;
  ProductCopySpec::Seal seal;
  // When absent, the bundle is expected to belong to root, provided the test runs as root.
  std::optional<std::string> ownedBy;
  // Empty when the seal holds; else what its description says.
  const char* broken;
  // GoogleTest finds this by argument-dependent lookup and prints the name in failures instead of
  // the object's raw bytes.
  friend void PrintTo(const SealCase& test, std::ostream* out) { *out << test.name; }
};

class SealedCopies : public testing::TestWithParam<SealCase> {};

// Every case runs for both products on one machine, each under a different track, so neither
// product can skip the seal or owner handling unnoticed.
TEST_P(SealedCopies, HoldTheirSealAsTheMakersUnlessAskedOtherwise) {
  TestMachine machine(MachineOptions{.users = {{"alice", {}}, {"sam", {}, false}}});
  const SealCase& test = GetParam();
  for (const bool editor : {true, false}) {
    ProductCopySpec copy{.track = editor ? "KX" : "Beta", .version = "21.001.20145"};
    copy.seal = test.seal;
    copy.ownedBy = test.ownedBy;
    const std::string app = editor ? machine.installQuillar(copy) : machine.installPerusa(copy);
    const auto seal = machine.services().codeSigning.sealOfBundle(app);
    // Looks at the first character, so an empty string means the seal must hold. The pointer
    // itself must not be null.
    if (*test.broken) {
      // Has to stop the test here, since error() is read next and exists only for a failed seal.
      ASSERT_FALSE(seal) << app;
      EXPECT_THAT(seal.error().localizedDescription(), testing::HasSubstr(test.broken));
    } else {
      ASSERT_TRUE(seal) << seal.error().localizedDescription();
      // The signing identifier matches the product's bundle identifier, while the certificate's
      // name below is the same for both.
      EXPECT_EQ(seal->signer.signingIdentifier,
                editor ? "com.korvath.Quillar.Pro" : "com.korvath.Perusa");
      EXPECT_EQ(seal->signer.leafSubjectCommonName,
                "Developer ID Application: Korvath Inc. (T7Q4W2X9KP)");
    }
    // Empty stands for "not root", when owners can't be given and the rest of the loop is skipped.
    // Under root it is the case's owner, or root when none is asked for.
    const std::string owner = ::geteuid() == 0 ? test.ownedBy.value_or("root") : "";
    if (owner.empty()) continue;
    // The bundle's top, a file in it and a plug-in deeper down are sampled to show that ownership
    // is given through the whole tree.
    for (const std::string& item : {app, app + "/Contents/Info.plist",
                                   app + "/Contents/Support/Browser/KorvathPDFViewer.plugin"})
      EXPECT_EQ(machine.ownerName(item), owner) << item;
    // Only the bundle is given away: the copy's folder stays the installer's.
    EXPECT_EQ(machine.ownerName(app.substr(0, app.rfind('/'))), "root");
  }
}

// The last argument turns each case's name into the test's suffix, so the second one ends in
// "/Unsealed" rather than "/1".
INSTANTIATE_TEST_SUITE_P(
    Copies, SealedCopies,
    testing::Values(SealCase{"ByTheMaker", ProductCopySpec::Seal::Makers, std::nullopt, ""},
                    SealCase{"Unsealed", ProductCopySpec::Seal::None, std::nullopt,
                             "CodeResources"},
                    SealCase{"EditedAfterSealing", ProductCopySpec::Seal::EditedAfterSealing,
                             std::nullopt, "“Contents/Info.plist” was changed"},
                    // The seal says nothing of owners.
                    SealCase{"OwnedByAUser", ProductCopySpec::Seal::Makers, "sam", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST that runs once. It can share the fixture's name because the parameterised suite is
// registered with its prefix, as Copies/SealedCopies.
TEST(SealedCopies, TheRefinexBesideAnEditorCopyIsSealedAsTheMakersToo) {
  TestMachine machine;
  machine.installQuillar({.track = "KX", .version = "21.001.20145"});
  // The application beside the editor is a bundle with its own seal and identifier, so the
  // editor's seal holding would say nothing of this one.
  const auto seal = machine.services().codeSigning.sealOfBundle(
      "/Applications/Korvath Quillar KX/Quillar Refinex.app");
  ASSERT_TRUE(seal) << seal.error().localizedDescription();
  EXPECT_EQ(seal->signer.signingIdentifier, "com.korvath.refinex");
}

struct RefusedCopyCase {
  const char* name;
  // Given to both products' installers, so what is wrong with it must be wrong for either.
  ProductCopySpec copy;
  friend void PrintTo(const RefusedCopyCase& test, std::ostream* out) { *out << test.name; }
};

class RefusedCopies : public testing::TestWithParam<RefusedCopyCase> {};

// Calls the builder itself, whose result can be tested for failure. The folder is checked after
// both attempts, so a refusal must come before anything is laid there.
TEST_P(RefusedCopies, InstallNothing) {
  TestMachine machine;
  EXPECT_FALSE(machine.builder().installQuillar(GetParam().copy));
  EXPECT_FALSE(machine.builder().installPerusa(GetParam().copy));
  EXPECT_TRUE(std::filesystem::is_empty(machine.host("/Applications")));
}

INSTANTIATE_TEST_SUITE_P(
    Copies, RefusedCopies,
    testing::Values(RefusedCopyCase{"NoVersion", {.track = "KX"}},
                    RefusedCopyCase{"NoTrack", {.version = "21.0.1"}},
                    RefusedCopyCase{"TrackWithASlash", {.track = "K/X", .version = "21.0.1"}},
                    RefusedCopyCase{"Version11WithATrack", {.track = "KX", .version = "11.0.10"}},
                    RefusedCopyCase{"RelativePlace",
                                    {.track = "KX", .version = "21.0.1", .place = "Applications"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Opens the installed tool as a bundle through the machine's files, then compares its contents
// with the resources on the host.
TEST(CleanerTool, CarriesTheInfoDictionaryFileListsStringTableAndAgreement) {
  TestMachine machine;
  const std::string tool = machine.installCleanerTool();
  EXPECT_EQ(tool, "/Applications/QuilCleanerTool.app");
  const auto bundle = platform::Bundle::open(machine.files(), tool);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->bundleIdentifier(), "com.korvath.Quillar.CleanerTool");
  // Compared as whole texts, so the builder must copy the file unchanged.
  EXPECT_EQ(machine.readFile(tool + "/Contents/Info.plist"),
            hostFileText(simulator::resourcesFolder() + "/Info.plist"));
  // The string table keeps its en.lproj subfolder, where the lookup at the end needs it.
  for (const char* resource : {"FileList_QKX.txt", "FileList_Q11.txt", "FileList_Prs.txt",
                               "EULA.rtf", "en.lproj/Localizable.strings"}) {
    EXPECT_EQ(machine.readFile(tool + "/Contents/Resources/" + resource),
              hostFileText(simulator::resourcesFolder() + "/" + resource))
        << resource;
  }
  // Getting the key itself back counts as a failed lookup, so this shows that the table is found
  // and has an entry for it.
  EXPECT_NE(bundle->localizedString("FileMissing"), "FileMissing");
}

// ---- the shipped lists

struct ShippedListCase {
  std::string_view listName;
  // Whether the list must have entries relative to the product folder. True asks for at least one,
  // false for none.
  bool relativeEntries;
  friend void PrintTo(const ShippedListCase& test, std::ostream* out) { *out << test.listName; }
};

class ShippedLists : public testing::TestWithParam<ShippedListCase> {};

// What other removal steps own, or the sequence needs until its end, never
// appears in a product's list.
TEST_P(ShippedLists, NameOnlyWhatTheirProductLeavesBehind) {
  // Reads the list alone; no machine is built, as these rules concern the text that ships.
  const auto layout = simulator::readProductLayout(GetParam().listName);
  ASSERT_TRUE(layout) << layout.error().localizedDescription();
  constexpr std::string_view kOwnedElsewhere[] = {
      "/Users/",
      "/Library/Internet Plug-",
      "/Library/Google/",
      "/Library/Automator/",
      "/Library/PDF Services/",
      // The Chrome extension's files; the Firefox pieces beside them are
      // the lists' (the hand-over only puts the owner's back).
      "/Library/Application Support/Korvath/WebExtnUtils/hkgmcpbnaldoefjipmkcnbahgolfjedi.json",
      "/Library/Application Support/Korvath/WebExtnUtils/ncjofgalhpmkbiedkhfanpogcjmledib.json",
      "/Library/Application Support/Korvath/MACPGSM",
      "/Library/Application Support/Korvath/KorvathApplicationManager",
      "/Library/Application Support/Korvath/UPDKX",
      "/Library/Application Support/Microsoft",
      "/Library/LaunchDaemons/com.korvath.Quillar.RemoverTool",
      "/Library/PrivilegedHelperTools/com.korvath.Quillar.RemoverTool",
  };
  // A path that doesn't start with a slash is relative to the product folder.
  const auto relative = std::count_if(layout->begin(), layout->end(),
                                      [](const auto& entry) { return entry.path.front() != '/'; });
  if (GetParam().relativeEntries)
    EXPECT_GT(relative, 0) << "items in the product folder";
  else
    EXPECT_EQ(relative, 0) << "the viewer's list takes absolute paths only";
  // The checks differ in reach. A prefix from `kOwnedElsewhere` rules out all that begins with it,
  // but the shared folders are compared whole: "/Library/Application Support/Korvath/Quillar" is
  // barred, while an entry below it, such as a track's folder, is allowed.
  for (const auto& entry : *layout) {
    // Bars an entry like "Korvath Quillar Pro.app" but lets "Quillar Distiller.app" through, since
    // that one doesn't start with "Korvath".
    EXPECT_FALSE(entry.path.ends_with(".app") && entry.path.starts_with("Korvath"))
        << "the application bundle is not a list entry: " << entry.path;
    for (const auto prefix : kOwnedElsewhere)
      EXPECT_FALSE(entry.path.starts_with(prefix)) << entry.path;
    // Whole shared folders go only when no copy is left.
    for (const char* shared :
         {"/Library/Application Support/Korvath/Quillar",
          "/Library/Application Support/Korvath/Perusa", "/Library/Application Support/Korvath"})
      EXPECT_NE(entry.path, shared);
  }
}

// Without a naming function the tests are numbered from 0, and PrintTo shows which list a failure
// is about.
INSTANTIATE_TEST_SUITE_P(Lists, ShippedLists,
                         testing::Values(ShippedListCase{simulator::kEditorLayout, true},
                                         ShippedListCase{simulator::kVersion11EditorLayout, true},
                                         ShippedListCase{simulator::kViewerLayout, false}));

TEST(ProductLayout, EveryLineSaysWhatItsEntryIs) {
  // A line is a path, a tab and a kind. The sample also has blank lines, which are skipped, spaces
  // before a path, which are dropped, and words after the kind, which are ignored, so two entries
  // remain.
  const auto layout = simulator::parseProductLayout(
      "\n  Quillar Distiller.app\tfolder the converter\n/Library/A\tfile\n\n");
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->size(), 2u);
  EXPECT_EQ((*layout)[0].path, "Quillar Distiller.app");
  EXPECT_EQ((*layout)[0].kind, LayoutKind::Folder);
  EXPECT_EQ((*layout)[1].path, "/Library/A");
  EXPECT_EQ((*layout)[1].kind, LayoutKind::File);

  // One bad line fails the whole parse: here with no kind, with an unknown kind, and with a space
  // between the tab and the kind.
  for (const char* text : {"/Library/A\n", "/Library/A\tlink\n", "/Library/A\t folder\n"})
    EXPECT_FALSE(simulator::parseProductLayout(text)) << text;
  // A list that isn't there is an error, not an empty layout.
  EXPECT_FALSE(simulator::readProductLayout("FileList_Missing.txt"));
}

}  // namespace
