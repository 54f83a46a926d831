// What product copies install of the components they share, laid out from
// the table the remover removes them by, and copies moved into a user's
// trash.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/hosted/conventions/paths.h"
#include "platform/string_format.h"
#include "products/SharedComponentPaths.h"
#include "simulator/testing/test_machine.h"

namespace {

namespace components = shared_components;
namespace conventions = platform::hosted::conventions;
namespace plist = platform::plist;
using quiltest::MachineOptions;
using quiltest::TestMachine;
using simulator::ProductCopySpec;

// Chooses between installQuillar and installPerusa in the test body.
enum class Product { Editor, Viewer };

struct SharedComponentsCase {
  const char* name;
  Product product;
  const char* track;  // empty for version 11
  const char* version;
  // This and the next two flags each stand for a whole table of items: true expects every item of
  // it, false expects none.
  bool productionExtension;
  bool betaExtension;
  bool printComponents;
  friend void PrintTo(const SharedComponentsCase& test, std::ostream* out) { *out << test.name; }
};

// The machine's users must be the two that expectItems goes through, or per-user items would be
// looked for in homes that don't exist.
class SharedComponentsOfACopy : public testing::TestWithParam<SharedComponentsCase> {
 protected:
  SharedComponentsOfACopy() : machine(MachineOptions{.users = {{"alice", {}}, {"bob", {}}}}) {}

  // Every item of `items` is there, as the kind the table says, for each
  // user when it is a user's; or none of them is.
  template <std::size_t N>
  void expectItems(const std::array<components::Item, N>& items, bool installed) {
    for (const components::Item& item : items) {
      // A path without the placeholder comes out the same for both users, so a machine-wide item
      // is simply checked twice.
      for (const char* user : {"alice", "bob"}) {
        const std::string path =
            platform::replacingOccurrences(item.path, components::kUserNamePlaceholder, user);
        struct stat status;
        // lstat reports the item itself, so even a dangling link counts as present and then fails
        // the check of its kind.
        const bool present = ::lstat(machine.host(path).c_str(), &status) == 0;
        EXPECT_EQ(present, installed) << path;
        // Nothing more can be checked on a missing item, and `status` hasn't been filled in for
        // it.
        if (!present) continue;
        // A bundle must be a real folder with an Info.plist, so an empty folder of the right name
        // isn't enough. Other kinds must be regular files.
        if (item.kind == components::ItemKind::Bundle) {
          EXPECT_TRUE(S_ISDIR(status.st_mode)) << path;
          EXPECT_TRUE(machine.exists(path + "/Contents/Info.plist")) << path;
        } else {
          EXPECT_TRUE(S_ISREG(status.st_mode)) << path;
        }
        // Machine-wide items are left out, and owners are checked only under root, which alone can
        // give files away.
        if (path.starts_with("/Users/") && ::geteuid() == 0) {
          EXPECT_EQ(machine.ownerName(path), user) << path;
        }
      }
    }
  }

  TestMachine machine;
};

// In the cases below, the production extension comes with Trunk, Beta and KX, the beta extension
// with Trunk and Beta, and neither with Classic or version 11. The print components depend on the
// product alone: each editor has them and no viewer does.
TEST_P(SharedComponentsOfACopy, AreThoseItsProductAndTrackUse) {
  const SharedComponentsCase& test = GetParam();
  // The version 11 case passes an empty track, which must work as no track at all.
  const ProductCopySpec copy{.track = test.track, .version = test.version};
  if (test.product == Product::Editor)
    machine.installQuillar(copy);
  else
    machine.installPerusa(copy);
  // Expected in every case, so there is no flag for the browser plug-ins.
  expectItems(components::kBrowserPlugins, true);
  expectItems(components::kProductionChromeExtensionFiles, test.productionExtension);
  expectItems(components::kBetaChromeExtensionFiles, test.betaExtension);
  expectItems(components::kPrintComponents, test.printComponents);
}

// Production extension, beta extension, print components.
INSTANTIATE_TEST_SUITE_P(
    Copies, SharedComponentsOfACopy,
    testing::Values(
        SharedComponentsCase{"EditorTrunk", Product::Editor, "Trunk", "23.0.1", true, true, true},
        SharedComponentsCase{"EditorBeta", Product::Editor, "Beta", "23.0.1", true, true, true},
        SharedComponentsCase{"EditorKX", Product::Editor, "KX", "21.0.1", true, false, true},
        SharedComponentsCase{"EditorClassic", Product::Editor, "Classic", "15.0.1", false, false,
                             true},
        SharedComponentsCase{"EditorVersion11", Product::Editor, "", "11.0.10", false, false, true},
        SharedComponentsCase{"ViewerKX", Product::Viewer, "KX", "21.0.1", true, false, false},
        SharedComponentsCase{"ViewerBeta", Product::Viewer, "Beta", "23.0.1", true, true, false},
        SharedComponentsCase{"ViewerClassic", Product::Viewer, "Classic", "15.0.1", false, false,
                             false}),
    [](const auto& info) { return std::string(info.param.name); });

// Two copies go to two users' trash, one registered and one not, so that both the place and the
// registration can be told apart.
TEST(TrashedCopies, LieInTheirUsersTrashRegisteredThere) {
  TestMachine machine(MachineOptions{.users = {{"alice", {}}, {"bob", {}}}});
  const std::string editor =
      machine.installQuillar({.track = "KX", .version = "21.0.1", .trashedBy = "alice"});
  const std::string viewer = machine.installPerusa(
      {.track = "KX", .version = "21.0.1", .registered = false, .trashedBy = "bob"});

  // The bundle lies directly in the trash under its own name, without the product folder.
  EXPECT_EQ(editor, "/Users/alice/.Trash/Korvath Quillar Pro.app");
  EXPECT_EQ(viewer, "/Users/bob/.Trash/Korvath Perusa.app");
  EXPECT_EQ(machine.readPlist(editor + "/Contents/Info.plist").value.stringForKey("TrackName"),
            "KX");
  // The usual places must be empty of the bundles: a trashed copy is moved, not duplicated.
  EXPECT_FALSE(machine.exists("/Applications/Korvath Quillar KX/Korvath Quillar Pro.app"));
  EXPECT_FALSE(machine.exists("/Applications/Korvath Perusa.app"));
  // What the installer spread stays where it was.
  EXPECT_TRUE(machine.exists("/Applications/Korvath Quillar KX/Quillar Distiller.app"));
  // The cache folder belongs to the copy's track and stays although its bundle is in bob's trash.
  EXPECT_TRUE(machine.exists("/Library/Caches/com.korvath.Perusa.KX"));
  // The trash is open to its user alone, and under root it must belong to that user too.
  EXPECT_EQ(machine.fileMode("/Users/alice/.Trash"), 0700u);
  if (::geteuid() == 0) {
    EXPECT_EQ(machine.ownerName("/Users/bob/.Trash"), "bob");
  }
  // The registration must give the path in the trash, not the one under /Applications. The viewer
  // was installed unregistered, so the editor stands alone.
  EXPECT_EQ(machine.readPlist(conventions::launchServicesRegistrationsPath()).value,
            plist::Value(plist::Array{editor}));
}

// The user is checked before anything is laid: a copy for an unknown user's trash is refused and
// /Applications stays empty.
TEST(TrashedCopies, NeedAUserOfTheMachine) {
  TestMachine machine;
  EXPECT_FALSE(machine.builder().installQuillar(
      {.track = "KX", .version = "21.0.1", .trashedBy = "nobody"}));
  EXPECT_TRUE(std::filesystem::is_empty(machine.host("/Applications")));
}

}  // namespace
