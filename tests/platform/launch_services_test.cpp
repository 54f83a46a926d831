/*
 * Checks how applications are registered for documents and looked up again, against a scratch
 * machine root. The fixture installs small bundles with an Info.plist, and then either registers
 * them through the service or writes the registration database directly, which lets a test list
 * paths that have no bundle behind them. Lookups go from a document path to a file URL and come
 * back as application URLs. The tests pin down three rules: the database is created on first use,
 * results keep its order, and a database that cannot be understood is reported and left as it was.
 */
#include "platform/launch_services.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "platform/file_url.h"
#include "platform/hosted/conventions/launch_services_database.h"
#include "platform/hosted/conventions/paths.h"
#include "platform/path.h"
#include "platform/plist.h"
#include "tests/support/scratch_root.h"

namespace platform {
namespace {

namespace conventions = hosted::conventions;
using testing::ElementsAre;
using testing::IsEmpty;

// The spaces in the folder and bundle names make the lookup prove that its URLs are
// percent-encoded.
constexpr const char* kEditor = "/Applications/Korvath Quillar KX/Korvath Quillar Pro.app";
constexpr const char* kViewer = "/Applications/Korvath Perusa.app";
constexpr const char* kShell = "/Applications/Shell.app";
// No test creates this document; a lookup has to succeed from its path alone.
constexpr const char* kDocument = "/private/tmp/TempFileForLangPack.pdf";

// GoogleTest builds a new fixture for each test, so each starts with its own root and no
// registrations. A failed ASSERT in a helper leaves that helper and not the test that called it.
class LaunchServicesTest : public ::testing::Test {
 protected:
  // A bundle with one document type: `extensions` in `role`.
  void installApplication(const std::string& bundle, plist::Array extensions,
                          std::optional<std::string> role) {
    plist::Dictionary type{{"CFBundleTypeName", "Document"},
                           {"CFBundleTypeExtensions", std::move(extensions)}};
    // Without a role the key is left out altogether instead of being written empty.
    if (role) type["CFBundleTypeRole"] = *role;
    // The identifier comes from the bundle's file name: /Applications/Shell.app gets
    // "com.example.Shell.app", so the three test applications have different identifiers.
    const plist::Value info = plist::Dictionary{
        {"CFBundleIdentifier", "com.example." + path::lastComponent(bundle)},
        {"CFBundleDocumentTypes", plist::Array{std::move(type)}},
    };
    ASSERT_TRUE(files().createDirectories(bundle + "/Contents"));
    ASSERT_TRUE(
        plist::writeFile(files(), bundle + "/Contents/Info.plist", info, plist::Format::Xml));
  }
  // Writes the list directly and bypasses registerBundle, so the order is exactly the one given
  // and entries may name bundles that do not exist.
  void registerInOrder(const std::vector<std::string>& bundles) {
    ASSERT_TRUE(conventions::writeRegistrations(files(), bundles));
  }
  Result<std::vector<std::string>> lookUp(std::string_view document, LaunchServicesRoles roles) {
    return launchServices().applicationUrlsForUrl(fileUrlForPath(document, false), roles);
  }
  // A failed lookup is recorded as a test failure and yields an empty list, so the caller can go
  // on comparing. The error is read just on failure, because the streamed message is evaluated
  // only then.
  std::vector<std::string> applicationsFor(std::string_view document, LaunchServicesRoles roles) {
    auto found = lookUp(document, roles);
    EXPECT_TRUE(found.ok()) << found.error().localizedDescription();
    return found ? std::move(found).value() : std::vector<std::string>();
  }

  FileSystem& files() const { return root.files(); }
  LaunchServices& launchServices() const { return root.services().launchServices; }

  quiltest::ScratchRoot root;
};

// The folder is checked to be absent after the bundle is installed, which shows that the
// registration itself has to create it.
TEST_F(LaunchServicesTest, TheFirstRegistrationMakesTheDatabaseAndItsFolder) {
  installApplication(kViewer, {"pdf"}, "Viewer");
  ASSERT_FALSE(files().existsNoFollow(conventions::kLaunchServicesFolder));
  ASSERT_TRUE(launchServices().registerBundle(kViewer));
  EXPECT_THAT(conventions::readRegistrations(files()).value(), ElementsAre(kViewer));
}

// Five paths are registered and three come back: Removed.app was never made and "Plain File.app"
// is a file, not a folder. The rest keep the registered order Shell, Editor, Viewer, which is
// neither the order of installation nor alphabetical, so sorting would be caught.
TEST_F(LaunchServicesTest, ResultsKeepRegistrationOrderAndSkipBundlesThatAreGone) {
  installApplication(kViewer, {"pdf"}, "Editor");
  installApplication(kEditor, {"pdf"}, "Editor");
  installApplication(kShell, {"pdf"}, "Editor");
  root.writeFile("/Applications/Plain File.app", "not a bundle");
  registerInOrder(
      {kShell, "/Applications/Removed.app", kEditor, "/Applications/Plain File.app", kViewer});
  EXPECT_THAT(
      applicationsFor(kDocument, kLaunchServicesRoleEditor),
      ElementsAre("file:///Applications/Shell.app/",
                  "file:///Applications/Korvath%20Quillar%20KX/Korvath%20Quillar%20Pro.app/",
                  "file:///Applications/Korvath%20Perusa.app/"));
}

TEST_F(LaunchServicesTest, AMalformedDatabaseIsAnErrorAndIsNotRewritten) {
  installApplication(kEditor, {"pdf"}, "Editor");
  const std::string database = conventions::launchServicesRegistrationsPath();
  root.makeFolder(std::string(conventions::kLaunchServicesFolder));
  // The first four are valid property lists of the wrong shape, two of them with a good path ahead
  // of the bad element, so reading must not stop at the first usable entry. The last is not a
  // property list at all.
  const struct {
    const char* name;
    std::optional<plist::Value> contents;  // none: not a property list
  } cases[] = {
      {"dictionary", plist::Dictionary{{"registrations", plist::Array{kEditor}}}},
      {"string", plist::Value(kEditor)},
      {"array with a number", plist::Array{kEditor, 7}},
      {"array with an array", plist::Array{plist::Array{kEditor}}},
      {"text", std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.contents)
      ASSERT_TRUE(plist::writeFile(files(), database, *c.contents, plist::Format::Binary));
    else
      root.writeFile(database, "Korvath Quillar Pro.app\n");
    // The bytes are taken before the three calls and compared after them: registering into a list
    // that could not be read would otherwise replace it and lose the user's other registrations.
    const std::string before = root.readFile(database);
    EXPECT_FALSE(lookUp(kDocument, kLaunchServicesRolesAll).ok()) << c.name;
    EXPECT_FALSE(launchServices().registerBundle(kEditor)) << c.name;
    EXPECT_FALSE(launchServices().unregisterBundle(kEditor)) << c.name;
    EXPECT_EQ(root.readFile(database), before) << c.name;
  }
  // The file has to go first, as a folder cannot be created at a path that a file holds.
  ASSERT_TRUE(files().removeItem(database));
  ASSERT_TRUE(files().createDirectories(database));
  EXPECT_FALSE(lookUp(kDocument, kLaunchServicesRolesAll).ok()) << "a folder";
}

}  // namespace
}  // namespace platform
