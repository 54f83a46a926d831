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

constexpr const char* kEditor = "/Applications/Korvath Quillar KX/Korvath Quillar Pro.app";
constexpr const char* kViewer = "/Applications/Korvath Perusa.app";
constexpr const char* kShell = "/Applications/Shell.app";
constexpr const char* kNoRole = "/Applications/No Role.app";
constexpr const char* kDocument = "/private/tmp/TempFileForLangPack.pdf";

std::string urlOf(std::string_view bundle) { return fileUrlForPath(bundle, true); }

class LaunchServicesTest : public ::testing::Test {
 protected:
  // A bundle with one document type: `extensions` in `role`.
  void installApplication(const std::string& bundle, plist::Array extensions,
                          std::optional<std::string> role) {
    plist::Dictionary type{{"CFBundleTypeName", "Document"},
                           {"CFBundleTypeExtensions", std::move(extensions)}};
    if (role) type["CFBundleTypeRole"] = *role;
    const plist::Value info = plist::Dictionary{
        {"CFBundleIdentifier", "com.example." + path::lastComponent(bundle)},
        {"CFBundleDocumentTypes", plist::Array{std::move(type)}},
    };
    ASSERT_TRUE(files().createDirectories(bundle + "/Contents"));
    ASSERT_TRUE(
        plist::writeFile(files(), bundle + "/Contents/Info.plist", info, plist::Format::Xml));
  }
  void registerInOrder(const std::vector<std::string>& bundles) {
    ASSERT_TRUE(conventions::writeRegistrations(files(), bundles));
  }
  Result<std::vector<std::string>> lookUp(std::string_view document, LaunchServicesRoles roles) {
    return launchServices().applicationUrlsForUrl(fileUrlForPath(document, false), roles);
  }
  std::vector<std::string> applicationsFor(std::string_view document, LaunchServicesRoles roles) {
    auto found = lookUp(document, roles);
    EXPECT_TRUE(found.ok()) << found.error().localizedDescription();
    return found ? std::move(found).value() : std::vector<std::string>();
  }

  FileSystem& files() const { return root.files(); }
  LaunchServices& launchServices() const { return root.services().launchServices; }

  quiltest::ScratchRoot root;
};

TEST_F(LaunchServicesTest, RolesTakeTheApplicationsTheirMaskAccepts) {
  installApplication(kViewer, {"pdf"}, "Viewer");
  installApplication(kEditor, {"pdf"}, "Editor");
  installApplication(kShell, {"pdf"}, "Shell");
  installApplication(kNoRole, {"pdf"}, std::nullopt);
  registerInOrder({kViewer, kEditor, kShell, kNoRole});
  const struct {
    LaunchServicesRoles roles;
    std::vector<std::string> expected;
  } cases[] = {
      {kLaunchServicesRoleEditor, {urlOf(kEditor)}},
      {kLaunchServicesRoleViewer, {urlOf(kViewer), urlOf(kEditor)}},
      {kLaunchServicesRoleViewer | kLaunchServicesRoleEditor, {urlOf(kViewer), urlOf(kEditor)}},
      {kLaunchServicesRolesAll, {urlOf(kViewer), urlOf(kEditor), urlOf(kShell), urlOf(kNoRole)}},
      {0x1, {}},
      {0x8, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(applicationsFor(kDocument, c.roles), c.expected) << std::hex << c.roles;
}

TEST_F(LaunchServicesTest, ExtensionsMatchInAnyCase) {
  installApplication(kEditor, {"PDF", 7, "ps"}, "Editor");
  registerInOrder({kEditor});
  for (const char* document : {"/tmp/a.pdf", "/tmp/b.PDF", "/tmp/c.Pdf", "/tmp/d.PS"})
    EXPECT_THAT(applicationsFor(document, kLaunchServicesRoleEditor), ElementsAre(urlOf(kEditor)))
        << document;
  for (const char* document : {"/tmp/a.pdfx", "/tmp/a", "/tmp/pdf", "/tmp/a.txt"})
    EXPECT_THAT(applicationsFor(document, kLaunchServicesRolesAll), IsEmpty()) << document;
  EXPECT_THAT(launchServices().applicationUrlsForUrl("/tmp/a.pdf", kLaunchServicesRolesAll).value(),
              IsEmpty())
      << "not a file URL";
}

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
    const std::string before = root.readFile(database);
    EXPECT_FALSE(lookUp(kDocument, kLaunchServicesRolesAll).ok()) << c.name;
    EXPECT_FALSE(launchServices().registerBundle(kEditor)) << c.name;
    EXPECT_FALSE(launchServices().unregisterBundle(kEditor)) << c.name;
    EXPECT_EQ(root.readFile(database), before) << c.name;
  }
  ASSERT_TRUE(files().removeItem(database));
  ASSERT_TRUE(files().createDirectories(database));
  EXPECT_FALSE(lookUp(kDocument, kLaunchServicesRolesAll).ok()) << "a folder";
}

TEST_F(LaunchServicesTest, RegisteringAppendsOnceAndUnregisteringRemoves) {
  installApplication(kViewer, {"pdf"}, "Viewer");
  installApplication(kEditor, {"pdf"}, "Editor");
  // No database yet: the first registration makes it, folder included.
  ASSERT_TRUE(launchServices().registerBundle(kViewer));
  ASSERT_TRUE(launchServices().registerBundle(std::string(kEditor) + "/"));
  ASSERT_TRUE(launchServices().registerBundle(kViewer));
  const auto registered = [&] { return conventions::readRegistrations(files()).value(); };
  EXPECT_THAT(registered(), ElementsAre(kViewer, kEditor));

  ASSERT_TRUE(launchServices().unregisterBundle(kViewer));
  EXPECT_THAT(registered(), ElementsAre(kEditor));
  EXPECT_THAT(applicationsFor(kDocument, kLaunchServicesRoleViewer), ElementsAre(urlOf(kEditor)));
  EXPECT_TRUE(launchServices().unregisterBundle(kViewer)) << "no longer registered";
  ASSERT_TRUE(launchServices().registerBundle(kViewer));
  EXPECT_THAT(registered(), ElementsAre(kEditor, kViewer)) << "back at the end";

  const auto missing = launchServices().registerBundle("/Applications/Missing.app");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), ErrorCode::NotFound);
  const auto relative = launchServices().registerBundle("Applications/Korvath Perusa.app");
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error().code(), ErrorCode::InvalidArgument);
  EXPECT_THAT(registered(), ElementsAre(kEditor, kViewer));
}

}  // namespace
}  // namespace platform
