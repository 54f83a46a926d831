/*
 * Checks how the InstallerUils queries read two property lists on a simulated machine: a bundle's
 * Info.plist for the QuilSCA marker, and a per-track configuration file for two flags. The tests
 * rewrite those files between calls and ask again, so each answer has to follow the current
 * contents. A marker or flag counts only when it is a nonzero number or a true boolean; text,
 * containers, absent entries and unreadable files all give false. The track name selects the
 * folder of the configuration, and a missing track is treated differently from an empty one.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Installers/Common/src/InstallerUtils.h"
#include "tests/installer/installer_test_support.h"

namespace {

namespace plist = platform::plist;
using installertest::writePlist;

constexpr const char* kAppPath = "/Applications/Quillar.app";
// The path expected for the track "KX": the track is the folder between Quillar and SupportFiles,
// and the rest is the same for other tracks.
constexpr const char* kKXConfig =
    "/Library/Application Support/Korvath/Quillar/KX/SupportFiles/Preferences/"
    "com.korvath.quillar.scainstaller.plist";

class UnifiedBundleTest : public ::testing::Test {
 protected:
  // Writes the complete Info.plist, so entries from an earlier call are gone unless they are
  // passed again.
  void writeInfo(const plist::Dictionary& info) {
    writePlist(machine_, std::string(kAppPath) + "/Contents/Info.plist", plist::Value(info));
  }

  quiltest::TestMachine machine_;
};

TEST_F(UnifiedBundleTest, OnlyATrueNumberMarksABundleUnified) {
  struct Case {
    const char* name;
    plist::Value marker;
    bool unified;
  };
  // The value's type decides as well as its content. The texts "1", "YES" and "true" would pass a
  // lenient text-to-boolean conversion and must still give false. The dictionary row holds a true
  // QuilSCA one level down, which must not count for the marker itself.
  const Case cases[] = {
      {"boolean true", plist::Value(true), true},
      {"integer 1", plist::Value(1), true},
      {"integer 7", plist::Value(7), true},
      {"real 1.0", plist::Value(1.0), true},
      {"boolean false", plist::Value(false), false},
      {"integer 0", plist::Value(0), false},
      {"text 1", plist::Value("1"), false},
      {"text YES", plist::Value("YES"), false},
      {"text true", plist::Value("true"), false},
      {"dictionary", plist::Value(plist::Dictionary{{"QuilSCA", plist::Value(true)}}), false},
  };
  for (const Case& c : cases) {
    writeInfo({{"CFBundleIdentifier", plist::Value("com.korvath.Quillar.Pro")},
               {"QuilSCA", c.marker}});
    EXPECT_EQ(InstallerUils::IsBundleSCABundle(machine_.services(), kAppPath), c.unified) << c.name;
  }
}

TEST_F(UnifiedBundleTest, BundlesWithoutAMarkerAreNotUnified) {
  // The three checks depend on their order: the bundle folder, then Info.plist, is added between
  // them, so each false answer has a different piece missing.
  EXPECT_FALSE(InstallerUils::IsBundleSCABundle(machine_.services(), kAppPath))
      << "no bundle at the path";

  machine_.makeFolder("/Applications/Quillar.app");
  EXPECT_FALSE(InstallerUils::IsBundleSCABundle(machine_.services(), kAppPath)) << "no Info.plist";

  writeInfo({{"CFBundleIdentifier", plist::Value("com.korvath.Quillar.Pro")}});
  EXPECT_FALSE(InstallerUils::IsBundleSCABundle(machine_.services(), kAppPath))
      << "no QuilSCA entry";
}

class UnifiedConfigTest : public ::testing::Test {
 protected:
  // Replaces the whole configuration of track KX, so a flag left out of contents is unset
  // afterwards.
  void writeConfig(const plist::Value& contents,
                   plist::Format format = plist::Format::Xml) const {
    writePlist(machine_, kKXConfig, contents, format);
  }

  quiltest::TestMachine machine_;
};

TEST_F(UnifiedConfigTest, FindsTheTracksConfigurationFile) {
  // Has to be asked before the first writeConfig, while nothing exists at the path.
  EXPECT_EQ(InstallerUils::GetSCAConfigPlist(machine_.services(), "KX"), std::nullopt)
      << "no file yet";

  // An empty dictionary is enough, since finding the file does not depend on any flag being in it.
  writeConfig(plist::Dictionary{});
  EXPECT_EQ(InstallerUils::GetSCAConfigPlist(machine_.services(), "KX"),
            std::optional<std::string>(kKXConfig));
  EXPECT_EQ(InstallerUils::GetSCAConfigPlist(machine_.services(), "Beta"), std::nullopt)
      << "another track";
  // Having no track yields no path, even though an empty track does yield one in a later test.
  EXPECT_EQ(InstallerUils::GetSCAConfigPlist(machine_.services(), std::nullopt), std::nullopt)
      << "no track";
}

TEST_F(UnifiedConfigTest, AFolderAtTheConfigurationPathIsNoConfiguration) {
  machine_.makeFolder("/Library/Application Support/Korvath");
  machine_.makeFolder("/Library/Application Support/Korvath/Quillar");
  machine_.makeFolder("/Library/Application Support/Korvath/Quillar/KX");
  machine_.makeFolder("/Library/Application Support/Korvath/Quillar/KX/SupportFiles");
  machine_.makeFolder("/Library/Application Support/Korvath/Quillar/KX/SupportFiles/Preferences");
  // Puts a folder at the exact path of the configuration file, so a lookup that tests only for
  // existence would wrongly report it.
  machine_.makeFolder(kKXConfig);

  EXPECT_EQ(InstallerUils::GetSCAConfigPlist(machine_.services(), "KX"), std::nullopt);
  EXPECT_FALSE(InstallerUils::IsSCAClientApp(machine_.services(), "KX"));
  EXPECT_FALSE(InstallerUils::IsSCAClientQuilMode(machine_.services(), "KX"));
}

TEST_F(UnifiedConfigTest, AnEmptyTrackLeavesItsComponentOut) {
  // The expected path for an empty track: the component vanishes together with its slash, giving
  // Quillar/SupportFiles and not Quillar//SupportFiles.
  constexpr const char* kTracklessConfig =
      "/Library/Application Support/Korvath/Quillar/SupportFiles/Preferences/"
      "com.korvath.quillar.scainstaller.plist";
  writePlist(machine_, kTracklessConfig,
             plist::Dictionary{{"bIsSingleClientApp", plist::Value(true)}});

  EXPECT_EQ(InstallerUils::GetSCAConfigPlist(machine_.services(), ""),
            std::optional<std::string>(kTracklessConfig));
  // Shows that the flag queries resolve an empty track to the same file as the path lookup. The
  // file sets only the client flag, so the editor mode stays false.
  EXPECT_TRUE(InstallerUils::IsSCAClientApp(machine_.services(), ""));
  EXPECT_FALSE(InstallerUils::IsSCAClientQuilMode(machine_.services(), ""));
}

TEST_F(UnifiedConfigTest, FlagsCountOnlyWhenTheyAreNumbers) {
  struct Case {
    const char* name;
    plist::Value value;
    bool expected;
  };
  const Case cases[] = {
      {"boolean true", plist::Value(true), true},
      {"integer 1", plist::Value(1), true},
      {"boolean false", plist::Value(false), false},
      {"integer 0", plist::Value(0), false},
      {"text true", plist::Value("true"), false},
      {"array", plist::Value(plist::Array{plist::Value(true)}), false},
  };
  for (const Case& c : cases) {
    // Only one flag is written at a time, so the other query must answer false. With
    // bIsSingleClientApp set to true, for example, the client query gives true and the editor
    // query false; code that mixed up the two keys would fail both checks.
    writeConfig(plist::Dictionary{{"bIsSingleClientApp", c.value}});
    EXPECT_EQ(InstallerUils::IsSCAClientApp(machine_.services(), "KX"), c.expected)
        << "client, " << c.name;
    EXPECT_FALSE(InstallerUils::IsSCAClientQuilMode(machine_.services(), "KX"))
        << "editor mode unset, " << c.name;

    writeConfig(plist::Dictionary{{"bIsSCQuilAppInstalled", c.value}});
    EXPECT_EQ(InstallerUils::IsSCAClientQuilMode(machine_.services(), "KX"), c.expected)
        << "editor mode, " << c.name;
    EXPECT_FALSE(InstallerUils::IsSCAClientApp(machine_.services(), "KX"))
        << "client unset, " << c.name;
  }
}

TEST_F(UnifiedConfigTest, ReadsBinaryConfigurationsAndRefusesOtherContents) {
  writeConfig(plist::Dictionary{{"bIsSingleClientApp", plist::Value(true)},
                                {"bIsSCQuilAppInstalled", plist::Value(true)}},
              plist::Format::Binary);
  EXPECT_TRUE(InstallerUils::IsSCAClientApp(machine_.services(), "KX"));
  EXPECT_TRUE(InstallerUils::IsSCAClientQuilMode(machine_.services(), "KX"));

  // The array contains a true value, yet without a dictionary there is no key to look up, so the
  // answer is false.
  writeConfig(plist::Array{plist::Value(true)});
  EXPECT_FALSE(InstallerUils::IsSCAClientApp(machine_.services(), "KX")) << "not a dictionary";

  // Overwrites the same path with text that does not parse; both queries must turn the read error
  // into false.
  machine_.writeFile(kKXConfig, "not a property list");
  EXPECT_FALSE(InstallerUils::IsSCAClientApp(machine_.services(), "KX")) << "unreadable";
  EXPECT_FALSE(InstallerUils::IsSCAClientQuilMode(machine_.services(), "KX")) << "unreadable";

  EXPECT_FALSE(InstallerUils::IsSCAClientApp(machine_.services(), std::nullopt)) << "no track";
}

}  // namespace
