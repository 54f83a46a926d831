// The editor's lockdown switches copied into Word's preferences, through the
// stand-in defaults.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cleaner-helper/office/QuilInstallPageSmithWordAddIn.h"
#include "platform/plist.h"
#include "tests/helper/office_fixture.h"

namespace {

namespace plist = platform::plist;
using quiltest::OfficeTest;
using simulator::OfficeApplication;
using testing::Contains;
using testing::HasSubstr;
using testing::StartsWith;

const std::string kWordPreferences =
    "/Users/alice/Library/Containers/com.microsoft.Word/Data/Library/Preferences/"
    "com.microsoft.Word.plist";
const std::string kWordContainer = "/Users/alice/Library/Containers/com.microsoft.Word";
// The lockdown names carry a leading "b" that Word's keys lack: bToggleKorvathDocumentServices is
// expected back as ToggleKorvathDocumentServices.
constexpr const char* kDocumentServices = "bToggleKorvathDocumentServices";
constexpr const char* kServiceConversion = "bToggleServiceConversion";

class FeatureLockdown : public OfficeTest {
 protected:
  using OfficeTest::OfficeTest;

  // The machine-wide preferences with the switches given, under "KX".
  void writeLockdown(const plist::Dictionary& switches) {
    // The nesting is KX, FeatureLockdown, cServices and then the switches; update() has to walk
    // the same three levels to find them.
    const plist::Value lockdown(plist::Dictionary{
        {"KX",
         plist::Dictionary{{"FeatureLockdown", plist::Dictionary{{"cServices", switches}}}}}});
    machine.writeFile(featureLockdownFilePath, *plist::serialize(lockdown, plist::Format::Xml));
  }
  // Builds a fresh object for each call, so wordPrefFilePath, which tests read afterwards,
  // outlives the object that filled it in. The tests expect 0 on success, also with nothing to
  // write, and -1 when the lockdown file, the console user or a usable path is missing.
  std::int32_t update() {
    return QuilInstallPageSmithWordAddIn(machine.services())
        .updateFeatureLockdownKeysForWordAddin();
  }
  // The cast to a dictionary is not checked, so callers assert that update() returned 0 before
  // they read.
  plist::Dictionary wordPreferences() const {
    return *machine.readPlist(kWordPreferences).value.asDictionary();
  }
};

struct LockdownValueCase {
  const char* name;
  plist::Value value;
  // The boolean stored under Word's key, not whether a key is stored: a switch that does not read
  // as one is still written, as false.
  bool written;
  friend void PrintTo(const LockdownValueCase& test, std::ostream* out) { *out << test.name; }
};

class LockdownValues : public FeatureLockdown,
                       public testing::WithParamInterface<LockdownValueCase> {};

TEST_P(LockdownValues, AreWrittenTrueExactlyWhenTheyReadAsOne) {
  installOffice(OfficeApplication::Word, "16.80.1");
  writeLockdown({{kDocumentServices, GetParam().value}});

  ASSERT_EQ(update(), 0);

  // Compares the whole dictionary, so a stray second key fails as well as a wrong value.
  EXPECT_EQ(wordPreferences(),
            (plist::Dictionary{{"ToggleKorvathDocumentServices", GetParam().written}}));
  if (isRoot()) {
    EXPECT_EQ(machine.ownerName(kWordPreferences), "alice");
  }
  EXPECT_EQ(machine.fileMode(kWordPreferences), 0755u);
}

// The text "1" counts and "11" does not, so a leading 1 is not enough. The real 1.7 counts as one,
// as cutting off the fraction gives, where rounding would give 2. A value of another kind, such as
// a dictionary, is written as false and does not make the update fail.
INSTANTIATE_TEST_SUITE_P(
    Values, LockdownValues,
    testing::Values(LockdownValueCase{"True", plist::Value(true), true},
                    LockdownValueCase{"One", plist::Value(1), true},
                    LockdownValueCase{"TextOne", plist::Value("1"), true},
                    LockdownValueCase{"RealOne", plist::Value(1.7), true},
                    LockdownValueCase{"False", plist::Value(false), false},
                    LockdownValueCase{"Zero", plist::Value(0), false},
                    LockdownValueCase{"Two", plist::Value(2), false},
                    LockdownValueCase{"Text", plist::Value("yes"), false},
                    LockdownValueCase{"TextEleven", plist::Value("11"), false},
                    LockdownValueCase{"Dictionary", plist::Value(plist::Dictionary{}), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FeatureLockdown, WritesOnlyTheSwitchesThatAreThere) {
  installOffice(OfficeApplication::Word, "16.80.1");
  writeLockdown({{kServiceConversion, plist::Value(true)}});

  ASSERT_EQ(update(), 0);

  // The absent document services switch must leave no key, since a written false would turn a
  // missing setting into a decision.
  EXPECT_EQ(wordPreferences(), (plist::Dictionary{{"ToggleServiceConversion", true}}));
}

TEST_F(FeatureLockdown, NothingToWriteMakesNoFolder) {
  writeLockdown({{"bSomethingElse", plist::Value(true)}});
  EXPECT_EQ(update(), 0);
  // Office is not installed in this test, so a container found here would be one that update()
  // made.
  EXPECT_FALSE(machine.exists(kWordContainer));
}

TEST_F(FeatureLockdown, MakesWordsFolderForTheConsoleUserWhenThereIsSomethingToWrite) {
  writeLockdown({{kDocumentServices, plist::Value(true)}});
  ASSERT_EQ(update(), 0);
  EXPECT_EQ(wordPreferences(), (plist::Dictionary{{"ToggleKorvathDocumentServices", true}}));
  if (isRoot()) {
    EXPECT_EQ(machine.ownerName(kWordContainer + "/Data/Library/Preferences"), "alice");
  }
}

TEST_F(FeatureLockdown, WithoutTheLockdownFileDoesNothing) {
  installOffice(OfficeApplication::Word, "16.80.1");
  // Drops what earlier steps logged, because ElementsAre below demands exactly one line.
  clearLog();
  EXPECT_EQ(update(), -1);
  EXPECT_THAT(loggedAboutAddIns(),
              testing::ElementsAre("Feature Lockdown file not found for Quillar. Exiting..."));
  EXPECT_FALSE(machine.exists(kWordPreferences));
}

TEST_F(FeatureLockdown, TheWordPathStaysConcreteAfterTheFirstCall) {
  installOffice(OfficeApplication::Word, "16.80.1");
  writeLockdown({{kDocumentServices, plist::Value(true)}});
  ASSERT_EQ(update(), 0);
  EXPECT_EQ(wordPrefFilePath, kWordPreferences);

  // The second round flips the switch, so the false below proves that a call working from the
  // already filled-in path still writes.
  writeLockdown({{kDocumentServices, plist::Value(false)}});
  ASSERT_EQ(update(), 0);
  EXPECT_EQ(wordPrefFilePath, kWordPreferences);
  EXPECT_EQ(wordPreferences(), (plist::Dictionary{{"ToggleKorvathDocumentServices", false}}));
}

TEST_F(FeatureLockdown, APlantedLinkAtWordsPreferencesIsRefusedAndSaysSo) {
  if (!isRoot()) GTEST_SKIP() << "links of another user need root";
  installOffice(OfficeApplication::Word, "16.80.1");
  writeLockdown({{kDocumentServices, plist::Value(true)}});
  const std::string before = machine.readFile(featureLockdownFilePath);
  // The link leads to the lockdown file that root owns: a write that followed it would replace
  // machine-wide settings with Word's.
  plantLink(kWordPreferences, featureLockdownFilePath, "alice");
  clearLog();

  EXPECT_EQ(update(), -1);

  EXPECT_EQ(machine.readFile(featureLockdownFilePath), before);
  EXPECT_EQ(machine.ownerName(featureLockdownFilePath), "root");
  EXPECT_THAT(
      loggedAboutAddIns(),
      Contains(AllOf(StartsWith("Not updating the Word preferences at [" + kWordPreferences + "]"),
                     HasSubstr("not a plain file"))));
}

TEST_F(FeatureLockdown, APlantedLinkOnTheWayIsRefusedAndSaysSo) {
  if (!isRoot()) GTEST_SKIP() << "links of another user need root";
  writeLockdown({{kDocumentServices, plist::Value(true)}});
  // The link's target gets the same subfolders as the container, so the update cannot fail just
  // because a folder is missing there.
  machine.makeFolder("/Library/Preferences/Data/Library/Preferences");
  plantLink(kWordContainer, "/Library/Preferences", "alice");
  clearLog();

  EXPECT_EQ(update(), -1);

  EXPECT_FALSE(
      machine.exists("/Library/Preferences/Data/Library/Preferences/com.microsoft.Word.plist"));
  EXPECT_THAT(loggedAboutAddIns(),
              Contains(AllOf(StartsWith("Unable to create dir at ["),
                             HasSubstr("a symbolic link that another user made"))));
}

class FeatureLockdownWithoutConsoleUser : public FeatureLockdown {
 protected:
  // The flag goes through the inherited constructor to OfficeTest and gives a machine with no
  // console user.
  FeatureLockdownWithoutConsoleUser() : FeatureLockdown(false) {}
};

TEST_F(FeatureLockdownWithoutConsoleUser, WritesNothingAndKeepsThePathATemplate) {
  installOffice(OfficeApplication::Word, "16.80.1");
  writeLockdown({{kDocumentServices, plist::Value(true)}});
  EXPECT_EQ(update(), -1);
  EXPECT_FALSE(machine.exists(kWordPreferences));
  // The placeholder has to survive the failed call: filling it with an empty name would spoil the
  // path for a later call.
  EXPECT_THAT(wordPrefFilePath, StartsWith("/Users/<currentUserName>/"));
  EXPECT_THAT(loggedAboutAddIns(), Contains("Unable to determine the console user, not using [" +
                                            wordPrefFilePath + "]"));
}

}  // namespace
