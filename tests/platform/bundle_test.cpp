/*
 * Builds application folders in a scratch root and checks what Bundle reads from them. Opening
 * needs only a folder at the path; the Info.plist and the string tables may be absent or broken,
 * and lookups then give empty values or fall back. The languages passed to open decide which
 * localizations are searched, and a table once used is kept for the life of that Bundle. Tests
 * therefore write their files first and open the bundle afterwards.
 */
#include "platform/bundle.h"

#include <gtest/gtest.h>

#include "tests/support/scratch_root.h"

namespace platform {
namespace {

constexpr const char* kApp = "/Applications/Quil.app";

class BundleTest : public ::testing::Test {
 protected:
  // ASSERT leaves just this helper when serializing fails; the test that called it goes on.
  void writeInfo(const plist::Value& info, plist::Format format) {
    auto bytes = plist::serialize(info, format);
    ASSERT_TRUE(bytes);
    root_.writeFile(std::string(kApp) + "/Contents/Info.plist", *bytes);
  }
  // Replaces any earlier table of that language, which the test of repeated reading uses to change
  // a text under an open bundle.
  void writeStrings(std::string_view language, std::string_view text) {
    root_.writeFile(std::string(kApp) + "/Contents/Resources/" + std::string(language) +
                        ".lproj/Localizable.strings",
                    text);
  }

  quiltest::ScratchRoot root_;
};

// The path must be a folder ending in ".app", then Contents/MacOS, then the executable itself. One
// folder more, as in MacOS/Tools/Quil, or a parent without the ending gives none. Nothing is
// created on disk, so the answer comes from the path alone.
TEST(ApplicationBundleOfExecutable, OnlyAnApplicationsMainExecutableHasOne) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/Applications/Quil.app/Contents/MacOS/Quil", "/Applications/Quil.app"},
      {"/Volumes/Disk/A b.app/Contents/MacOS/x", "/Volumes/Disk/A b.app"},
      {"/Applications/Quil.app/Contents/Resources/Quil", std::nullopt},
      {"/Applications/Quil.app/Contents/MacOS/Tools/Quil", std::nullopt},
      {"/Applications/Quil/Contents/MacOS/Quil", std::nullopt},
      {"/Library/Contents/MacOS/Quil", std::nullopt},
      {"/usr/bin/quil", std::nullopt},
  };
  for (const auto& [executable, bundle] : cases) {
    EXPECT_EQ(applicationBundleOfExecutable(executable), bundle) << executable;
  }
}

TEST_F(BundleTest, OpensOnlyAtAFolder) {
  root_.writeFile("/Applications/file.app", "not a folder");
  EXPECT_FALSE(Bundle::open(root_.files(), "/Applications/missing.app"));
  EXPECT_FALSE(Bundle::open(root_.files(), "/Applications/file.app"));
  // An empty folder is enough to open; the absent Info.plist shows up as an empty dictionary and
  // no identifier, not as a failure to open.
  root_.makeFolder("/Applications/Empty.app");
  std::optional<Bundle> empty = Bundle::open(root_.files(), "/Applications/Empty.app");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->infoDictionary().empty());
  EXPECT_EQ(empty->bundleIdentifier(), std::nullopt);
}

TEST_F(BundleTest, InfoDictionaryInEitherFormat) {
  const plist::Value info = plist::Dictionary{
      {"CFBundleIdentifier", "com.example.quil"}, {"CFBundleVersion", "11.0.3"}, {"QuilSCA", true}};
  // The second round overwrites the XML file with the binary one at the same path, so the format
  // must be recognised from the content.
  for (plist::Format format : {plist::Format::Xml, plist::Format::Binary}) {
    writeInfo(info, format);
    std::optional<Bundle> bundle = Bundle::open(root_.files(), kApp);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->infoDictionary(), *info.asDictionary());
    EXPECT_EQ(bundle->bundleIdentifier(), "com.example.quil");
    EXPECT_EQ(bundle->infoString("CFBundleVersion"), "11.0.3");
    EXPECT_EQ(bundle->infoString("QuilSCA"), std::nullopt);  // not a string
    EXPECT_EQ(bundle->infoString("Missing"), std::nullopt);
  }
}

// One content does not parse, the other parses but is not a dictionary. Both leave the bundle open
// with an empty dictionary, so callers need no separate error path.
TEST_F(BundleTest, UnusableInfoGivesAnEmptyDictionary) {
  const std::pair<const char*, std::string> cases[] = {
      {"malformed", "<plist><dict><key>x"},
      {"array at the top", *plist::serialize(plist::Array{"x"}, plist::Format::Xml)},
  };
  for (const auto& [name, bytes] : cases) {
    root_.writeFile(std::string(kApp) + "/Contents/Info.plist", bytes);
    std::optional<Bundle> bundle = Bundle::open(root_.files(), kApp);
    ASSERT_TRUE(bundle) << name;
    EXPECT_TRUE(bundle->infoDictionary().empty()) << name;
  }
}

TEST_F(BundleTest, Paths) {
  root_.makeFolder(kApp);
  // The trailing slash must be gone from bundlePath. The other two paths are returned although
  // neither folder exists, so they say where something would be, not that it is there.
  std::optional<Bundle> bundle = Bundle::open(root_.files(), std::string(kApp) + "/");
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->bundlePath(), kApp);
  EXPECT_EQ(bundle->resourcePath(), "/Applications/Quil.app/Contents/Resources");
  EXPECT_EQ(bundle->privateFrameworksPath(), "/Applications/Quil.app/Contents/Frameworks");
}

// The person's languages first, in their order; English last, as the
// fallback, so that an English entry shadows no translation and a key a
// translation lacks still reads in English.
TEST_F(BundleTest, LocalizedStringsFollowTheLanguageOrderWithEnglishLast) {
  // The keys are spread to show the search order: "english" is in English alone, "base" in Base
  // alone, "both" in English and German, "three" in all four tables. English wins over Base for
  // "three", so Base is searched after it.
  writeStrings("en", R"("both" = "English"; "english" = "en only"; "three" = "English";)");
  writeStrings("Base", R"("base" = "Base only"; "three" = "Base";)");
  writeStrings("de", R"("both" = "Deutsch"; "three" = "Deutsch";)");
  writeStrings("fr", R"("three" = "Français";)");
  // With French before German, "three" is French, but "both" falls through to German because the
  // French table lacks it. Region suffixes are dropped with either separator, so "de-CH" and
  // "de_AT" read the German table.
  const struct Case {
    std::vector<std::string> languages;
    const char* both;
    const char* three;
  } cases[] = {
      {{}, "English", "English"},
      {{"de"}, "Deutsch", "Deutsch"},
      {{"de-CH"}, "Deutsch", "Deutsch"},
      {{"de_AT"}, "Deutsch", "Deutsch"},
      {{"fr", "de"}, "Deutsch", "Français"},
      {{"it", "de"}, "Deutsch", "Deutsch"},
      {{"en", "de"}, "English", "English"},
      {{"it"}, "English", "English"},
      // Not a language: no folder is made of it.
      {{"../de"}, "English", "English"},
  };
  for (const Case& test : cases) {
    const std::string name = ::testing::PrintToString(test.languages);
    std::optional<Bundle> bundle = Bundle::open(root_.files(), kApp, test.languages);
    ASSERT_TRUE(bundle) << name;
    EXPECT_EQ(bundle->localizedString("both"), test.both) << name;
    EXPECT_EQ(bundle->localizedString("three"), test.three) << name;
    EXPECT_EQ(bundle->localizedString("english"), "en only") << name;
    EXPECT_EQ(bundle->localizedString("base"), "Base only") << name;
    // A key that no table has comes back as itself, whatever the languages.
    EXPECT_EQ(bundle->localizedString("untranslated"), "untranslated") << name;
  }
}

// A whole file is read in one localization: the first of the person's
// languages that the bundle has, else English.
TEST_F(BundleTest, ALocalizedResourceIsTheFileOfTheLocalizationThePersonReads) {
  const std::string resources = std::string(kApp) + "/Contents/Resources/";
  root_.writeFile(resources + "de.lproj/Tool.qm", "de");
  root_.writeFile(resources + "fr.lproj/Tool.qm", "fr");
  // An Italian folder without the file: the choice goes by the folder, so for Italian then German
  // the answer is none rather than the German file. Spanish has no folder and is passed over.
  root_.makeFolder(resources + "it.lproj");
  root_.makeFolder(resources + "en.lproj");
  const std::pair<std::vector<std::string>, std::optional<std::string>> cases[] = {
      {{"fr", "de"}, resources + "fr.lproj/Tool.qm"},
      {{"de-DE", "fr"}, resources + "de.lproj/Tool.qm"},
      {{"es", "de"}, resources + "de.lproj/Tool.qm"},
      // English has no such file: it is the texts' own language.
      {{"en", "de"}, std::nullopt},
      {{"it", "de"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& [languages, path] : cases) {
    std::optional<Bundle> bundle = Bundle::open(root_.files(), kApp, languages);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->localizedResourcePath("Tool.qm"), path)
        << ::testing::PrintToString(languages);
  }
  // Italian is still the localization chosen, but now English has the file and is the fallback;
  // German is not tried although it has one.
  root_.writeFile(resources + "en.lproj/Tool.qm", "en");
  EXPECT_EQ(Bundle::open(root_.files(), kApp, {"it", "de"})->localizedResourcePath("Tool.qm"),
            resources + "en.lproj/Tool.qm")
      << "the localization read lacks it: English's";
}

TEST_F(BundleTest, UnreadableTableIsPassedOver) {
  // The entry breaks off before its value, so the whole table is unusable. Base must still be
  // searched, and the broken key reads as itself.
  writeStrings("en", "\"broken\" = ");
  writeStrings("Base", "\"Deleted\" = \"Removed\";");
  std::optional<Bundle> bundle = Bundle::open(root_.files(), kApp);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->localizedString("Deleted"), "Removed");
  EXPECT_EQ(bundle->localizedString("broken"), "broken");
}

TEST_F(BundleTest, WithoutTablesTheKeyIsItsOwnTranslation) {
  root_.makeFolder(kApp);
  std::optional<Bundle> bundle = Bundle::open(root_.files(), kApp);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->localizedString("Deleted"), "Deleted");
}

// The first lookup fixes the table, so a change on disk does not reach a bundle already in use;
// opening the bundle again reads the new text.
TEST_F(BundleTest, TableIsReadOncePerBundle) {
  writeStrings("en", "\"Deleted\" = \"Removed\";");
  std::optional<Bundle> bundle = Bundle::open(root_.files(), kApp);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->localizedString("Deleted"), "Removed");
  writeStrings("en", "\"Deleted\" = \"Changed\";");
  EXPECT_EQ(bundle->localizedString("Deleted"), "Removed");
  EXPECT_EQ(Bundle::open(root_.files(), kApp)->localizedString("Deleted"), "Changed");
}

}  // namespace
}  // namespace platform
