// What every implementation of launch services (platform/launch_services.h)
// does with the applications of a document type that nothing else on the
// machine opens: roles as the mask asks, extensions in any case, and
// registration order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/file_url.h"
#include "platform/launch_services.h"
#include "platform/plist.h"
#include "tests/platform/contract/platform_under_test.h"

namespace quiltest {
namespace {

using platform::ErrorCode;
using platform::LaunchServicesRoles;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// No application of a real machine opens these.
constexpr const char* kExtension = "quilcontract";

// Spells a bundle the way the expected lists hold it: as a file URL with the second argument true,
// where applicationsFor passes false for a document.
std::string urlOf(std::string_view bundle) { return platform::fileUrlForPath(bundle, true); }

// A test writes bundles with installApplication, registers them with registerEach and asks through
// applicationsFor. Installing writes files and nothing more, so a bundle that is not registered
// afterwards should not turn up in an answer.
class LaunchServicesContractTest : public ContractTest {
 protected:
  // A bundle with one document type: `extensions` in `role`.
  std::string installApplication(const std::string& name, platform::plist::Array extensions,
                                 std::optional<std::string> role) {
    const std::string bundle = folder_ + "/" + name + ".app";
    platform::plist::Dictionary type{{"CFBundleTypeName", "Document"},
                                     {"CFBundleTypeExtensions", std::move(extensions)}};
    // Without a role the key is left out of the document type altogether, not written as an empty
    // string; that is the NoRole case of the mask test.
    if (role) type["CFBundleTypeRole"] = *role;
    const platform::plist::Value info = platform::plist::Dictionary{
        {"CFBundleIdentifier", "com.example.contract." + name},
        {"CFBundleDocumentTypes", platform::plist::Array{std::move(type)}},
    };
    EXPECT_TRUE(services().files.createDirectories(bundle + "/Contents"));
    EXPECT_TRUE(platform::plist::writeFile(services().files, bundle + "/Contents/Info.plist", info,
                                           platform::plist::Format::Xml));
    // Noted at installation, before registration, so that TearDown also covers a test that ends
    // early. Unregistering a bundle that is not registered counts as success, so noting too many
    // does no harm.
    registered_.push_back(bundle);
    return bundle;
  }
  // Registers in the order of the list, which is the order the answers are then compared in. The
  // ASSERT leaves this helper alone: the calling test goes on after a failure.
  void registerEach(const std::vector<std::string>& bundles) {
    for (const std::string& bundle : bundles) {
      const auto registered = launchServices().registerBundle(bundle);
      ASSERT_TRUE(registered) << bundle << ": " << registered.error().localizedDescription();
    }
  }
  // A failed query is recorded as a test failure and then answered as an empty list, so a check
  // for "no applications" cannot pass quietly on an error.
  std::vector<std::string> applicationsFor(std::string_view document, LaunchServicesRoles roles) {
    auto urls =
        launchServices().applicationUrlsForUrl(platform::fileUrlForPath(document, false), roles);
    EXPECT_TRUE(urls) << urls.error().localizedDescription();
    return urls ? *urls : std::vector<std::string>();
  }
  // Names a document that no test here creates: the answer has to come from the extension, not
  // from a file on disk.
  std::string document(std::string_view extension = kExtension) const {
    return folder_ + "/Document." + std::string(extension);
  }

  void TearDown() override {
    // Registrations belong to the machine rather than to the test, so they are taken back even
    // after a failed test. The result is dropped because nothing depends on it any more.
    for (const std::string& bundle : registered_) (void)launchServices().unregisterBundle(bundle);
  }

  platform::LaunchServices& launchServices() const { return services().launchServices; }

  const std::string folder_ = machine().scratchFolder();
  std::vector<std::string> registered_;
};

TEST_P(LaunchServicesContractTest, RolesTakeTheApplicationsTheirMaskAccepts) {
  const std::string viewer = installApplication("Viewer", {kExtension}, "Viewer");
  const std::string editor = installApplication("Editor", {kExtension}, "Editor");
  const std::string shell = installApplication("Shell", {kExtension}, "Shell");
  const std::string noRole = installApplication("NoRole", {kExtension}, std::nullopt);
  registerEach({viewer, editor, shell, noRole});
  // The viewer mask takes the editor as well, but the editor mask does not take the viewer. The
  // shell application and the one without a role appear under kLaunchServicesRolesAll alone; 0x1
  // and 0x8 find nobody, although both are registered.
  const struct {
    LaunchServicesRoles roles;
    std::vector<std::string> expected;
  } cases[] = {
      {platform::kLaunchServicesRoleEditor, {urlOf(editor)}},
      {platform::kLaunchServicesRoleViewer, {urlOf(viewer), urlOf(editor)}},
      {platform::kLaunchServicesRoleViewer | platform::kLaunchServicesRoleEditor,
       {urlOf(viewer), urlOf(editor)}},
      {platform::kLaunchServicesRolesAll,
       {urlOf(viewer), urlOf(editor), urlOf(shell), urlOf(noRole)}},
      {0x1, {}},
      {0x8, {}},
  };
  // Whole vectors are compared, so a right set in the wrong order fails too.
  for (const auto& c : cases)
    EXPECT_EQ(applicationsFor(document(), c.roles), c.expected) << std::hex << c.roles;
}

TEST_P(LaunchServicesContractTest, ExtensionsMatchInAnyCase) {
  // The number 7 is no extension. It stands between two good entries to show that it is passed
  // over without losing the one after it, which the QUILCONTRACT2 query needs.
  const std::string editor =
      installApplication("Editor", {"QUILCONTRACT", 7, "quilcontract2"}, "Editor");
  registerEach({editor});
  for (const char* extension : {"quilcontract", "QUILCONTRACT", "QuilContract", "QUILCONTRACT2"})
    EXPECT_THAT(applicationsFor(document(extension), platform::kLaunchServicesRoleEditor),
                ElementsAre(urlOf(editor)))
        << extension;
  // One character more and one fewer than the declared extension: a match takes the whole
  // extension, not a prefix. All roles are asked for, so the mask cannot be what keeps the editor
  // out.
  for (const char* extension : {"quilcontractx", "quilcontrac"})
    EXPECT_THAT(applicationsFor(document(extension), platform::kLaunchServicesRolesAll), IsEmpty())
        << extension;
  // A bare path in place of a URL is a successful query with an empty answer; value() relies on
  // there being no error.
  EXPECT_THAT(
      launchServices().applicationUrlsForUrl(document(), platform::kLaunchServicesRolesAll).value(),
      IsEmpty())
      << "not a file URL";
}

TEST_P(LaunchServicesContractTest, RegisteringAppendsOnceAndUnregisteringRemoves) {
  const std::string viewer = installApplication("Viewer", {kExtension}, "Viewer");
  const std::string editor = installApplication("Editor", {kExtension}, "Editor");
  // The trailing slash names the same bundle, since the answer is expected without a second
  // spelling of it. Registering the viewer again neither repeats it nor moves it: viewer, editor/,
  // viewer gives viewer, editor.
  registerEach({viewer, editor + "/", viewer});
  const auto all = [&] { return applicationsFor(document(), platform::kLaunchServicesRolesAll); };
  EXPECT_THAT(all(), ElementsAre(urlOf(viewer), urlOf(editor)));

  ASSERT_TRUE(launchServices().unregisterBundle(viewer));
  EXPECT_THAT(all(), ElementsAre(urlOf(editor)));
  // Unregistering is idempotent: the second call for the same bundle still succeeds.
  EXPECT_TRUE(launchServices().unregisterBundle(viewer)) << "no longer registered";
  registerEach({viewer});
  EXPECT_THAT(all(), ElementsAre(urlOf(editor), urlOf(viewer))) << "back at the end";

  const auto missing = launchServices().registerBundle(folder_ + "/Missing.app");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), ErrorCode::NotFound);
  // Dropping the first character removes the leading slash and leaves a relative path, which is a
  // bad argument rather than a bundle that was not found.
  const auto relative = launchServices().registerBundle(viewer.substr(1));
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error().code(), ErrorCode::InvalidArgument);
  // The two refused registrations must have left the list as it was.
  EXPECT_THAT(all(), ElementsAre(urlOf(editor), urlOf(viewer)));
}

QUIL_CONTRACT_SUITE(LaunchServicesContractTest);

}  // namespace
}  // namespace quiltest
