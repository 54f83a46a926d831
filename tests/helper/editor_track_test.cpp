// The track an editor copy's removal works with, and which packages and
// components belong to a copy of each kind.
#include <gtest/gtest.h>

#include "cleaner-helper/remover/EditorTrack.h"
#include "protocol/EditorInstallation.h"

namespace {

using cleaner::EditorBundleKind;
using cleaner::EditorPackageKind;

// Checks the rules that turn an editor copy's track name, major version and bundle kind into the
// things a removal touches: package patterns, print components, a log path and the uninstaller's
// place. The rules are plain functions of their arguments, so the tests need no machine and mostly
// walk through tables of inputs and results.
TEST(EditorTrack, IsElevenForVersionElevenElseAPlainTrackName) {
  // Version 11 wins over a given name: "KX" with 11 yields "11". Otherwise letters, digits, dots,
  // hyphens and underscores pass, as in "Beta-2.1_x", but not a name that is empty or only "." or
  // "..". The track becomes part of package patterns, where a "*" would match more than one track.
  const struct {
    std::optional<std::string> trackName;
    int majorVersion;
    std::optional<std::string> track;
  } cases[] = {
      {"KX", 21, "KX"},
      {"Beta-2.1_x", 22, "Beta-2.1_x"},
      {std::nullopt, 11, "11"},
      {"KX", 11, "11"},
      {std::nullopt, 21, std::nullopt},
      {"", 21, std::nullopt},
      {".", 21, std::nullopt},
      {"..", 21, std::nullopt},
      {"../../Library", 21, std::nullopt},
      {"K X", 21, std::nullopt},
      {".*", 21, std::nullopt},
      {"KX\n", 21, std::nullopt},
      {"Ümlaut", 21, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EditorTrackOf(c.trackName, c.majorVersion), c.track)
        << c.trackName.value_or("<none>") << " " << c.majorVersion;
}

// Which packages a removal forgets, and whether the print components and
// Office add-ins are the copy's to remove.
TEST(EditorBundleKinds, DecideThePackagesAndThePrintComponents) {
  // The flags of `kind` are, in order, unified, single-client and editor mode. Take {true, true,
  // false}: the unified packages are its own, but neither the printing packages nor the print
  // components are. Setting the third flag brings both back.
  const struct {
    const char* name;
    EditorBundleKind kind;
    bool unifiedPackages;
    bool printingPackages;
    bool printComponents;
  } cases[] = {
      {"not unified", {false, false, false}, false, false, true},
      {"not unified, whatever a configuration says", {false, true, false}, false, false, true},
      {"unified", {true, false, false}, true, true, true},
      {"unified single-client", {true, true, false}, true, false, false},
      {"unified single-client in editor mode", {true, true, true}, true, true, true},
      {"unified in editor mode", {true, false, true}, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(cleaner::InstallsPackagesOf(EditorPackageKind::Always, c.kind));
    EXPECT_EQ(cleaner::InstallsPackagesOf(EditorPackageKind::Unified, c.kind), c.unifiedPackages);
    EXPECT_EQ(cleaner::InstallsPackagesOf(EditorPackageKind::UnifiedPrinting, c.kind),
              c.printingPackages);
    EXPECT_EQ(cleaner::OwnsPrintComponents(c.kind), c.printComponents);
  }
}

TEST(EditorPackages, ArePatternsOfTheTrackWithAWildcardAppended) {
  // The indices tie this test to the order of `kEditorPackages`. Entry 9 has a wildcard of its own
  // in the middle, which must survive next to the appended one.
  EXPECT_EQ(cleaner::EditorPackagePattern(cleaner::kEditorPackages[0], "KX"),
            "com.korvath.quillar.KX.viewer.app.pkg*");
  EXPECT_EQ(cleaner::EditorPackagePattern(cleaner::kEditorPackages[9], "11"),
            "com.korvath.quillar.11.sca.config.application.*.pkg*");
  EXPECT_EQ(cleaner::ProductInstallerLogPath("com.korvath.refinex"),
            "/Library/Application Support/Korvath/Quillar/com.korvath.refinex/uninstall.log");
  EXPECT_EQ(cleaner::UninstallerAppOf(11), "Contents/Support/Quillar Uninstaller.app");
  // -1 stands for a version that could not be read. It gets the same place as any version other
  // than 11.
  for (const int other : {-1, 0, 21})
    EXPECT_EQ(cleaner::UninstallerAppOf(other), "Contents/Helpers/Quillar Uninstaller.app");
}

}  // namespace
