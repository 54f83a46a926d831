// What product copies bring beyond their file lists: the sources of the
// shared components they hand over, where the remover takes them from, and
// the leftovers their product shares, where the end of a run looks for them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/string_format.h"
#include "products/ProductLeftovers.h"
#include "protocol/HandedOverComponents.h"
#include "simulator/testing/test_machine.h"

namespace {

using namespace handed_over;
using quiltest::MachineOptions;
using quiltest::TestMachine;
using simulator::ProductCopySpec;

enum class Product { Editor, Viewer };

// `stagingTrack` is kept apart from `copy.track` because the two can differ: the 11.0.10 copy is
// given no track, yet its staged pieces are looked for under "Q11".
struct SourcesCase {
  const char* name;
  Product product;
  ProductCopySpec copy;
  const char* stagingTrack;
  friend void PrintTo(const SourcesCase& test, std::ostream* out) { *out << test.name; }
};

// Each case starts from a fresh machine and installs one copy through `install()`. The app path
// that returns is the base for the later lookups and also the text that `expectLaidBy` searches
// for.
class HandOverSources : public testing::TestWithParam<SourcesCase> {
 protected:
  std::string install() {
    const SourcesCase& test = GetParam();
    return test.product == Product::Editor ? machine.installQuillar(test.copy)
                                           : machine.installPerusa(test.copy);
  }

  // A piece of a copy names the copy in its marker.
  void expectLaidBy(const std::string& macPath, PieceKind kind, const std::string& app) {
    // A folder can't be read as text, so its Info.plist stands for it; a file piece is its own
    // marker.
    const std::string marker =
        kind == PieceKind::Folder ? macPath + "/Contents/Info.plist" : macPath;
    // ASSERT leaves only this helper, so the calling test goes on to its next piece.
    ASSERT_TRUE(machine.exists(marker)) << marker;
    EXPECT_THAT(machine.readFile(marker), testing::HasSubstr(app)) << marker;
  }

  TestMachine machine;
};

TEST_P(HandOverSources, AreWhereTheRemoverTakesThemFrom) {
  const std::string app = install();
  const std::string track = GetParam().stagingTrack;
  // The plugins and their preferences are expected of both products, so these checks come before
  // the split on `editor`.
  for (const Relocation& plugin : kBrowserPluginSources)
    expectLaidBy(app + "/" + std::string(plugin.source), PieceKind::Folder, app);
  const auto preferences = machine.readPlist(kPluginPreferences);
  ASSERT_TRUE(preferences.value.isDictionary());
  EXPECT_EQ(preferences.value.asDictionary()->at(std::string(kWebBrowserUsePathKey)),
            platform::plist::Value("file://localhost" +
                                   platform::replacingOccurrences(app, " ", "%20") + "/"));

  const bool editor = GetParam().product == Product::Editor;
  // Comparing with `editor` checks both ways: an editor copy must bring these pieces and a viewer
  // copy must not.
  for (const FirefoxPiece& piece : kPackedExtensionCompanions)
    EXPECT_EQ(machine.exists(StagedPath(piece, track)), editor) << piece.name;
  EXPECT_EQ(machine.exists(StagedPath(kPackedExtension, track)), editor);
  EXPECT_EQ(machine.exists(ActivePath(kPackedExtension)), editor)
      << "its installer puts one in place";
  EXPECT_EQ(machine.exists(ViewerStagedHostPath(track)), !editor);
  // The print components lie beside the app, so their paths start from the folder that holds it.
  const std::string folder = app.substr(0, app.rfind('/'));
  for (const Relocation& component : kPrintComponentSources)
    EXPECT_EQ(machine.exists(folder + "/" + std::string(component.source)), editor);
  // A viewer copy has none of the pieces below, and `expectLaidBy` would fail on their missing
  // markers.
  if (!editor) return;
  expectLaidBy(StagedPath(kPackedExtension, track), PieceKind::File, app);
  for (const FirefoxPiece& piece : kPackedExtensionCompanions)
    expectLaidBy(StagedPath(piece, track), piece.kind, app);
  for (const Relocation& component : kPrintComponentSources)
    expectLaidBy(folder + "/" + std::string(component.source), PieceKind::Folder, app);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, HandOverSources,
    testing::Values(
        SourcesCase{"EditorKX", Product::Editor, {.track = "KX", .version = "21.0.1"}, "KX"},
        SourcesCase{"EditorVersion11", Product::Editor, {.version = "11.0.10"}, "Q11"},
        SourcesCase{"ViewerBeta", Product::Viewer, {.track = "Beta", .version = "23.0.1"}, "Beta"}),
    [](const auto& info) { return std::string(info.param.name); });

// `N` is deduced, so the editor's and the viewer's lists can differ in length. With `installed`
// false, every item must be absent for both people.
template <std::size_t N>
void expectUserItems(const TestMachine& machine, const std::array<leftovers::Item, N>& items,
                     bool installed) {
  for (const char* user : {"alice", "bob"}) {
    for (const leftovers::Item& item : items) {
      const std::string path =
          platform::replacingOccurrences(item.path, leftovers::kUserNamePlaceholder, user);
      // The misspelled caches folder is expected to be missing even when its product is installed.
      const bool expected = installed && item.path != leftovers::kMisspelledViewerCaches;
      struct stat status;
      // lstat looks at the item itself, so a link would not pass for the folder or file it points
      // to.
      ASSERT_EQ(::lstat(machine.host(path).c_str(), &status) == 0, expected) << path;
      if (!expected) continue;
      EXPECT_EQ(S_ISDIR(status.st_mode), item.kind == leftovers::Kind::Folder) << path;
      // Only root can give files to other users, so ownership is left unchecked in an ordinary
      // run.
      if (::geteuid() == 0) {
        EXPECT_EQ(machine.ownerName(path), user) << path;
      }
    }
  }
}

TEST(ProductLeftovers, EachProductLaysItsOwnForEveryPerson) {
  TestMachine machine(MachineOptions{.users = {{"alice", {}}, {"bob", {}}}});
  machine.installPerusa({.track = "KX", .version = "21.0.1"});
  for (const leftovers::Item& folder : leftovers::kViewerSharedFolders)
    EXPECT_TRUE(machine.exists(folder.path)) << folder.path;
  expectUserItems(machine, leftovers::kViewerUserItems, true);
  // This has to run before the editor is installed below, as it shows that the viewer alone lays
  // none of the editor's items.
  expectUserItems(machine, leftovers::kEditorUserItems, false);

  machine.installQuillar({.track = "KX", .version = "21.0.1"});
  for (const leftovers::Item& folder : leftovers::kEditorSharedFolders)
    EXPECT_TRUE(machine.exists(folder.path)) << folder.path;
  expectUserItems(machine, leftovers::kEditorUserItems, true);
  // The copies' own preferences are kept, not replaced by empty ones.
  EXPECT_THAT(machine.readFile("/Users/bob/Library/Preferences/com.korvath.Perusa.plist"),
              testing::HasSubstr("<key>KX</key>"));
}

}  // namespace
