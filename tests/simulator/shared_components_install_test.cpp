// What product copies install of the components they share, laid out from
// the table the remover removes them by.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cleaner-helper/protocol/SharedComponentPaths.h"
#include "platform/string_format.h"
#include "simulator/testing/test_machine.h"

namespace {

namespace components = shared_components;
using quiltest::MachineOptions;
using quiltest::TestMachine;
using simulator::ProductCopySpec;

enum class Product { Editor, Viewer };

struct SharedComponentsCase {
  const char* name;
  Product product;
  const char* track;  // empty for version 11
  const char* version;
  bool productionExtension;
  bool betaExtension;
  bool printComponents;
  friend void PrintTo(const SharedComponentsCase& test, std::ostream* out) { *out << test.name; }
};

class SharedComponentsOfACopy : public testing::TestWithParam<SharedComponentsCase> {
 protected:
  SharedComponentsOfACopy() : machine(MachineOptions{.users = {{"alice", {}}, {"bob", {}}}}) {}

  // Every item of `items` is there, as the kind the table says, for each
  // user when it is a user's; or none of them is.
  template <std::size_t N>
  void expectItems(const std::array<components::Item, N>& items, bool installed) {
    for (const components::Item& item : items) {
      for (const char* user : {"alice", "bob"}) {
        const std::string path = platform::replacingOccurrences(
            item.path, components::kCurrentUserNamePlaceholder, user);
        struct stat status;
        const bool present = ::lstat(machine.host(path).c_str(), &status) == 0;
        EXPECT_EQ(present, installed) << path;
        if (!present) continue;
        if (item.kind == components::ItemKind::Bundle) {
          EXPECT_TRUE(S_ISDIR(status.st_mode)) << path;
          EXPECT_TRUE(machine.exists(path + "/Contents/Info.plist")) << path;
        } else {
          EXPECT_TRUE(S_ISREG(status.st_mode)) << path;
        }
        if (path.starts_with("/Users/") && ::geteuid() == 0)
          EXPECT_EQ(machine.ownerName(path), user) << path;
      }
    }
  }

  TestMachine machine;
};

TEST_P(SharedComponentsOfACopy, AreThoseItsProductAndTrackUse) {
  const SharedComponentsCase& test = GetParam();
  const ProductCopySpec copy{.track = test.track, .version = test.version};
  if (test.product == Product::Editor)
    machine.installQuillar(copy);
  else
    machine.installPerusa(copy);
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

}  // namespace
