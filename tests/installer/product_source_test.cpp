/*
 * Runs updateProductSource against a simulated machine and checks what it leaves behind. Each test
 * prepares the files at or above the target path, makes the call through the machine's services,
 * and then compares the returned flag, the file read back and, where logging matters, the system
 * log. A refused update must leave the blocking or malformed contents exactly as they were. Every
 * test gets its own fixture object, so files and log messages do not carry over between tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Installers/Common/src/InstallerUtils.h"
#include "tests/installer/installer_test_support.h"

namespace {

namespace plist = platform::plist;
using installertest::systemLogMessages;
using installertest::writePlist;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr const char* kSupport = "/Library/Application Support/Korvath/Quillar/KX";
// Has to stay below kSupport, because the failure tests build their obstacles from kSupport and
// expect them to lie on the way to this file.
constexpr const char* kSourceFile =
    "/Library/Application Support/Korvath/Quillar/KX/Preferences/ProductSource.plist";

class ProductSourceTest : public ::testing::Test {
 protected:
  quiltest::TestMachine machine_;
};

TEST_F(ProductSourceTest, CreatesTheMissingFoldersAndAFileWithOnlyTheSource) {
  // Guards the premise: with this folder absent, success below means that both it and Preferences
  // inside it were created.
  ASSERT_FALSE(machine_.exists(kSupport));

  EXPECT_TRUE(updateProductSource(machine_.services(), kSourceFile, "DMG"));

  const plist::Parsed written = machine_.readPlist(kSourceFile);
  // Compares the whole dictionary, so any extra entry in a new file fails the test too.
  EXPECT_EQ(written.value, plist::Value(plist::Dictionary{{"ProductSource", plist::Value("DMG")}}));
  EXPECT_EQ(written.format, plist::Format::Xml);
}

TEST_F(ProductSourceTest, ReplacesTheSourceAndKeepsEveryOtherEntry) {
  // InstallCount and Nested are there to expose an update that rebuilds the file from scratch.
  // Only the value is compared afterwards, so this test does not fix the format of the rewritten
  // file.
  writePlist(machine_, kSourceFile,
             plist::Dictionary{{"ProductSource", plist::Value("DMG")},
                               {"InstallCount", plist::Value(3)},
                               {"Nested", plist::Dictionary{{"a", plist::Value(true)}}}},
             plist::Format::Binary);

  EXPECT_TRUE(updateProductSource(machine_.services(), kSourceFile, "ETLA"));

  EXPECT_EQ(machine_.readPlist(kSourceFile).value,
            plist::Value(plist::Dictionary{{"ProductSource", plist::Value("ETLA")},
                                           {"InstallCount", plist::Value(3)},
                                           {"Nested", plist::Dictionary{{"a", plist::Value(true)}}}}));
  EXPECT_THAT(systemLogMessages(machine_), IsEmpty());
}

TEST_F(ProductSourceTest, RefusesAFileInPlaceOfTheFolder) {
  machine_.writeFile(std::string(kSupport) + "/Preferences", "a file");

  EXPECT_FALSE(updateProductSource(machine_.services(), kSourceFile, "DMG"));

  EXPECT_EQ(machine_.readFile(std::string(kSupport) + "/Preferences"), "a file");
  // Contains tolerates other messages beside this one, but the text itself is matched in full,
  // including the space before the comma.
  EXPECT_THAT(systemLogMessages(machine_),
              Contains("Error creating folder at path : " + std::string(kSupport) +
                       "/Preferences , a file with same name exists"));
}

TEST_F(ProductSourceTest, LogsAFolderThatCannotBeCreated) {
  // The obstacle sits one level higher than in the previous test, so nothing occupies the name
  // Preferences and the message must carry an error instead of the same-name text.
  machine_.writeFile(kSupport, "a file above the folder");

  EXPECT_FALSE(updateProductSource(machine_.services(), kSourceFile, "DMG"));

  const auto messages = systemLogMessages(machine_);
  ASSERT_EQ(messages.size(), 1u);
  const std::string prefix =
      "Error creating folder at path : " + std::string(kSupport) + "/Preferences , error ";
  EXPECT_THAT(messages[0], StartsWith(prefix));
  // The wording of the error is left open; a message that ends right after the prefix fails.
  EXPECT_GT(messages[0].size(), prefix.size()) << "the error";
}

TEST_F(ProductSourceTest, RefusesContentsThatAreNoDictionaryAndAMissingSource) {
  writePlist(machine_, kSourceFile, plist::Array{plist::Value("DMG")});
  EXPECT_FALSE(updateProductSource(machine_.services(), kSourceFile, "ETLA")) << "an array";
  EXPECT_EQ(machine_.readPlist(kSourceFile).value, plist::Value(plist::Array{plist::Value("DMG")}));

  machine_.writeFile(kSourceFile, "not a property list");
  EXPECT_FALSE(updateProductSource(machine_.services(), kSourceFile, "ETLA")) << "unreadable";
  EXPECT_EQ(machine_.readFile(kSourceFile), "not a property list");

  // The path is unused so far, so its absence afterwards shows that a missing source writes no
  // file at all.
  const std::string fresh = std::string(kSupport) + "/Other/ProductSource.plist";
  EXPECT_FALSE(updateProductSource(machine_.services(), fresh, std::nullopt)) << "no source";
  EXPECT_FALSE(machine_.exists(fresh));
}

TEST_F(ProductSourceTest, LogsAFailedWrite) {
  // Longer than any file name may be, so the write itself fails.
  const std::string file = std::string(kSupport) + "/" + std::string(300, 'p') + ".plist";

  // The name has 306 characters, 300 plus ".plist", while its folder has an ordinary path. The
  // message must therefore be the one for the write, not the one for folder creation.
  EXPECT_FALSE(updateProductSource(machine_.services(), file, "DMG"));

  const auto messages = systemLogMessages(machine_);
  ASSERT_EQ(messages.size(), 1u);
  const std::string prefix = "Unable to update ProductSource at " + file + ", error : ";
  EXPECT_THAT(messages[0], StartsWith(prefix));
  EXPECT_GT(messages[0].size(), prefix.size()) << "the error's description";
}

}  // namespace
