// defaults: reads, writes and deletes keys of a domain, keeping the file's
// format and never following a planted link out of the machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "simulator/testing/test_machine.h"

namespace {

using platform::plist::Dictionary;
using platform::plist::Format;
using platform::plist::Value;
using quiltest::RunOptions;
using quiltest::TestMachine;
using quiltest::ToolRun;
using testing::HasSubstr;

// The same preferences are named in three ways: by domain, which the tool looks up under HOME, by
// full path, and by path without ".plist". The tests switch between them to cover each form of
// argument.
constexpr const char* kDomain = "com.korvath.Quillar";
constexpr const char* kFile = "/Users/alice/Library/Preferences/com.korvath.Quillar.plist";
constexpr const char* kFileWithoutExtension =
    "/Users/alice/Library/Preferences/com.korvath.Quillar";

// A nested dictionary with a string and a number, so that the tests also show inner values
// surviving a rewrite of the file.
const Value kTrackHive(Dictionary{{"Setting", "on"}, {"Level", 3}});

// Each test gets a fresh machine. The usual path is to lay preferences with givePreferences, run
// the tool through defaults, then read the file back through the machine rather than trust the
// tool's own output.
class Defaults : public testing::Test {
 protected:
  // As root, the way the helper runs it; HOME names alice's home so that
  // domain names resolve there.
  ToolRun defaults(const std::vector<std::string>& arguments) const {
    return machine_.run("/usr/bin/defaults", arguments,
                        RunOptions{.environment = {{"HOME", "/Users/alice"}}});
  }
  // Only the first call names the format. The tests that compare formats count on the two later
  // calls leaving it as it was.
  void givePreferences(Format format) {
    machine_.setUserPref("alice", kDomain, "KX", kTrackHive, format);
    machine_.setUserPref("alice", kDomain, "Trunk", Value("stays"));
    machine_.setUserPref("alice", kDomain, "Count", Value(7));
  }

  TestMachine machine_;
};

// Runs its tests once with an XML file and once with a binary one, so a tool that rewrote
// everything in a single format would fail one of the two.
class DefaultsInFormat : public Defaults, public testing::WithParamInterface<Format> {};

TEST_P(DefaultsInFormat, DeleteRemovesOnlyTheNamedKeyAndKeepsTheFormat) {
  givePreferences(GetParam());
  // The argument lacks ".plist", so the tool has to find the file by adding the extension.
  const auto run = defaults({"delete", kFileWithoutExtension, "KX"});
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  const auto contents = machine_.readPlist(kFile);
  EXPECT_EQ(contents.format, GetParam());
  // The whole dictionary is compared, so a lost neighbour, a leftover KX or a number turned into
  // text would each fail.
  EXPECT_EQ(contents.value, Value(Dictionary{{"Trunk", "stays"}, {"Count", 7}}));
}

TEST_P(DefaultsInFormat, WriteAddsAKeyAndKeepsTheFormat) {
  givePreferences(GetParam());
  // This goes by domain name, unlike the delete test above, so the file is found through HOME.
  const auto run = defaults({"write", kDomain, "Added", "-bool", "true"});
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  const auto contents = machine_.readPlist(kFile);
  EXPECT_EQ(contents.format, GetParam());
  EXPECT_EQ(
      contents.value,
      Value(Dictionary{{"KX", kTrackHive}, {"Trunk", "stays"}, {"Count", 7}, {"Added", true}}));
}

INSTANTIATE_TEST_SUITE_P(Machine, DefaultsInFormat, testing::Values(Format::Xml, Format::Binary),
                         [](const auto& info) {
                           return std::string(info.param == Format::Xml ? "Xml" : "Binary");
                         });

// No preferences are laid first, so the tool must create the file itself. With no earlier format
// to keep, it has to choose binary.
TEST_F(Defaults, ANewDomainIsBinaryInTheHomeFolder) {
  const auto run = defaults({"write", "com.korvath.Fresh", "Greeting", "hello"});
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  const auto contents =
      machine_.readPlist("/Users/alice/Library/Preferences/com.korvath.Fresh.plist");
  EXPECT_EQ(contents.format, Format::Binary);
  EXPECT_EQ(contents.value, Value(Dictionary{{"Greeting", "hello"}}));
}

TEST_F(Defaults, RootsHomeGetsItsPreferencesFolderOnDemand) {
  // HOME is given as /var/root while the result is read under /private/var/root, because /var is a
  // link to /private/var on macOS. The tool must get through that link and still write the file.
  const auto run = machine_.run("/usr/bin/defaults", {"write", "com.korvath.Root", "K", "v"},
                                RunOptions{.environment = {{"HOME", "/var/root"}}});
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_EQ(
      machine_.readPlist("/private/var/root/Library/Preferences/com.korvath.Root.plist").value,
      Value(Dictionary{{"K", "v"}}));
}

// A path that already ends in ".plist" must be used as it is. With a second extension added, the
// tool would miss the file and Count would still be there.
TEST_F(Defaults, APathMayCarryItsExtension) {
  givePreferences(Format::Xml);
  const auto run = defaults({"delete", kFile, "Count"});
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_FALSE(machine_.readPlist(kFile).value.find("Count"));
}

// `value` is a list because a typed value takes two arguments, such as "-int" and "-12", while a
// plain one takes a single argument.
struct WriteCase {
  const char* name;
  std::vector<std::string> value;  // the arguments after the key
  Value expected;
  friend void PrintTo(const WriteCase& test, std::ostream* out) { *out << test.name; }
};

class DefaultsWriteTypes : public Defaults, public testing::WithParamInterface<WriteCase> {};

TEST_P(DefaultsWriteTypes, StoreTheTypedValue) {
  std::vector<std::string> arguments{"write", kDomain, "Key"};
  // The case's arguments follow the key, so the Int case runs as: write com.korvath.Quillar Key
  // -int -12.
  arguments.insert(arguments.end(), GetParam().value.begin(), GetParam().value.end());
  const auto run = defaults(arguments);
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  const auto contents = machine_.readPlist(kFile);
  const Value* stored = contents.value.find("Key");
  // Stops here when the key was not stored, since the next lines dereference the pointer.
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, GetParam().expected);
  // The type gets a check of its own: "-string 42" must be stored as text, not as the number 42.
  EXPECT_EQ(stored->type(), GetParam().expected.type());
}

// The cases cover both spellings of the boolean and integer flags, yes and no as well as true and
// false, an upper-case YES, and a negative number that must not be taken for another flag.
INSTANTIATE_TEST_SUITE_P(Machine, DefaultsWriteTypes,
                         testing::Values(WriteCase{"Plain", {"hello world"}, Value("hello world")},
                                         WriteCase{"String", {"-string", "42"}, Value("42")},
                                         WriteCase{"BoolTrue", {"-bool", "true"}, Value(true)},
                                         WriteCase{
                                             "BoolYesUpperCase", {"-bool", "YES"}, Value(true)},
                                         WriteCase{"BoolFalse", {"-bool", "false"}, Value(false)},
                                         WriteCase{"BoolNo", {"-boolean", "no"}, Value(false)},
                                         WriteCase{"Int", {"-int", "-12"}, Value(-12)},
                                         WriteCase{"Integer", {"-integer", "900"}, Value(900)},
                                         WriteCase{"Float", {"-float", "1.5"}, Value(1.5)}),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused write must leave the file byte for byte as it was, so the raw text is compared and not
// the parsed value. That also catches a harmless-looking rewrite of the same contents.
TEST_F(Defaults, RefusesValuesItCannotParse) {
  givePreferences(Format::Xml);
  const std::string before = machine_.readFile(kFile);
  // The first element spells out its type so that the braced list can be deduced, and the others
  // follow it. The list holds half-parsed numbers such as "4x", an empty number, a missing value
  // and one value too many.
  for (const std::vector<std::string>& value : {std::vector<std::string>{"-bool", "maybe"},
                                                {"-int", "4x"},
                                                {"-int", ""},
                                                {"-float", "x"},
                                                {"-date", "now"},
                                                {},
                                                {"-string", "a", "b"}}) {
    std::vector<std::string> arguments{"write", kDomain, "Key"};
    arguments.insert(arguments.end(), value.begin(), value.end());
    // Any nonzero status will do, as these cases pin down the refusal and not its exact code.
    EXPECT_NE(defaults(arguments).exitStatus, 0);
  }
  EXPECT_EQ(machine_.readFile(kFile), before);
}

// A single string or number is printed bare with a newline, while a whole domain is printed as an
// indented dictionary.
TEST_F(Defaults, ReadPrintsAKeyOrTheWholeDomain) {
  givePreferences(Format::Binary);
  auto run = defaults({"read", kDomain, "Trunk"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardOutput, "stays\n");

  run = defaults({"read", kDomain, "Count"});
  EXPECT_EQ(run.standardOutput, "7\n");

  run = defaults({"read", kFileWithoutExtension});
  EXPECT_EQ(run.exitStatus, 0);
  // Keys come out in sorted order, though they were set as KX, Trunk, Count. A nested dictionary
  // writes its own indentation after "= ", hence the four extra spaces before the brace of KX. Its
  // keys stand at eight spaces and its closing brace at four.
  EXPECT_EQ(run.standardOutput,
            "{\n"
            "    Count = 7;\n"
            "    KX =     {\n"
            "        Level = 3;\n"
            "        Setting = on;\n"
            "    };\n"
            "    Trunk = stays;\n"
            "}\n");
}

// Shows when text is quoted: "en-US" for its hyphen, "a b" for its space, and the empty string so
// that it stays visible. A true value prints as 1.
TEST_F(Defaults, ReadDescribesNestedValues) {
  machine_.setUserPref(
      "alice", kDomain, "List",
      Value(platform::plist::Array{Value("en-US"), Value(true), Value(Dictionary{{"a b", ""}})}));
  const auto run = defaults({"read", kDomain, "List"});
  // The inner brace stands at eight spaces, four for being an array element and four from the
  // dictionary's own indentation, while its closing brace has only four. The uneven look is
  // expected output.
  EXPECT_EQ(run.standardOutput,
            "(\n"
            "    \"en-US\",\n"
            "    1,\n"
            "        {\n"
            "        \"a b\" = \"\";\n"
            "    }\n"
            ")\n");
}

// `message` is the whole text expected on standard error, including its line breaks.
struct MissingCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* message;
  friend void PrintTo(const MissingCase& test, std::ostream* out) { *out << test.name; }
};

class DefaultsMissing : public Defaults, public testing::WithParamInterface<MissingCase> {};

// A failure must report on standard error only, exit with exactly 1 and leave the existing file
// untouched, even where another domain was named.
TEST_P(DefaultsMissing, FailWithTheToolsMessage) {
  givePreferences(Format::Xml);
  const std::string before = machine_.readFile(kFile);
  const auto run = defaults(GetParam().arguments);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_EQ(run.standardError, GetParam().message);
  EXPECT_EQ(machine_.readFile(kFile), before);
}

// The wording depends on the verb: a missing domain is reported differently by read and by delete.
// A missing key is reported with the domain as the caller wrote it, so a path without its
// extension comes back in that form.
INSTANTIATE_TEST_SUITE_P(
    Machine, DefaultsMissing,
    testing::Values(
        MissingCase{
            "ReadDomain", {"read", "com.korvath.None"}, "Domain com.korvath.None does not exist\n"},
        MissingCase{"ReadKey",
                    {"read", kDomain, "None"},
                    "The domain/default pair of (com.korvath.Quillar, None) does not exist\n"},
        MissingCase{"DeleteDomain",
                    {"delete", "com.korvath.None"},
                    "Domain (com.korvath.None) not found.\nDefaults have not been changed.\n"},
        MissingCase{"DeleteKey",
                    {"delete", kFileWithoutExtension, "None"},
                    "The domain/default pair of (/Users/alice/Library/Preferences/"
                    "com.korvath.Quillar, None) does not exist\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a key the file itself must go. A file left behind with an empty dictionary would fail
// here.
TEST_F(Defaults, DeleteWithoutKeyRemovesTheDomain) {
  givePreferences(Format::Xml);
  ASSERT_EQ(defaults({"delete", kDomain}).exitStatus, 0);
  EXPECT_FALSE(machine_.exists(kFile));
}

// Root rewrites a file that belongs to alice. If the new file stayed root's, its mode of 0600
// would shut alice out of her own preferences, so both owner and mode are checked.
TEST_F(Defaults, RootKeepsTheOwnerOfAUsersFile) {
  if (geteuid() != 0) GTEST_SKIP() << "giving owners needs root";
  givePreferences(Format::Binary);
  ASSERT_EQ(machine_.ownerName(kFile), "alice");
  ASSERT_EQ(defaults({"delete", kFileWithoutExtension, "KX"}).exitStatus, 0);
  EXPECT_EQ(machine_.ownerName(kFile), "alice");
  EXPECT_EQ(machine_.fileMode(kFile), 0600u);
  // Writing is checked as well as deleting, since either of them changes the file.
  ASSERT_EQ(defaults({"write", kFileWithoutExtension, "New", "-int", "1"}).exitStatus, 0);
  EXPECT_EQ(machine_.ownerName(kFile), "alice");
}

// ---- planted links

// A preference file outside the machine that a link in alice's folder aims
// at. Anyone may change it or its folder, so only the tool keeps it safe.
class OutsideFile {
 public:
  OutsideFile() {
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "quil-outside-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the permissions are set.
    std::ofstream(path()) << kContents;
    using std::filesystem::perms;
    std::filesystem::permissions(folder_, perms::all);
    std::filesystem::permissions(path(), perms::owner_read | perms::owner_write |
                                             perms::group_read | perms::group_write |
                                             perms::others_read | perms::others_write);
  }
  ~OutsideFile() {
    // The overload with an error code is used so that a failed cleanup does not throw from the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string path() const { return folder_ + "/victim.plist"; }
  std::string contents() const {
    std::ifstream in(path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // It holds the key KX on purpose: a delete of KX that followed the link would then change this
  // text and be noticed.
  static constexpr const char* kContents =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
      "<key>KX</key><string>outside</string></dict></plist>\n";

 private:
  std::string folder_;
};

struct LinkCase {
  const char* name;
  bool relative;  // climbs with ".." rather than naming the host path
  // The domain goes in after the verb.
  std::vector<std::string> arguments;
  friend void PrintTo(const LinkCase& test, std::ostream* out) { *out << test.name; }
};

class DefaultsPlantedLink : public Defaults, public testing::WithParamInterface<LinkCase> {};

TEST_P(DefaultsPlantedLink, IsNeverFollowedOutOfTheMachine) {
  const OutsideFile outside;
  const std::string link = "/Users/alice/Library/Preferences/com.korvath.Planted.plist";
  // Climbing above the root stays at the root, so surplus steps do no harm and the link works from
  // any shallower folder. The absolute outside path, with its leading slash, is appended directly.
  const std::string climb = "../../../../../../../../../../../..";
  machine_.makeLink(link, GetParam().relative ? climb + outside.path() : outside.path());

  std::vector<std::string> arguments = GetParam().arguments;
  // Puts the path after the verb, so {"write", "Key", "value"} becomes write, path, Key, value.
  // For the lone {"delete"} this position is the end of the list, which is still valid for an
  // insert.
  arguments.insert(arguments.begin() + 1, "/Users/alice/Library/Preferences/com.korvath.Planted");
  // The exit status is not checked, because what matters in every case is the outside file,
  // whether the tool refuses or replaces the link.
  defaults(arguments);

  EXPECT_EQ(outside.contents(), OutsideFile::kContents);
  if (arguments[0] == "write") {
    // The link was replaced by a file of the machine's own.
    const auto attributes = machine_.files().attributes(link);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->type, platform::files::FileType::Regular);
    // Only the new key may be there. A KX next to it would mean that the outside file had been
    // read through the link and copied in.
    EXPECT_EQ(machine_.readPlist(link).value, Value(Dictionary{{"Key", "value"}}));
  }
}

// Repeats the check with the tool running as alice under sudo, where the domain is given by name
// and must lead to her own preferences folder.
TEST_P(DefaultsPlantedLink, IsNeverFollowedWhenRunAsTheUser) {
  if (geteuid() != 0) GTEST_SKIP() << "running as alice needs root";
  const OutsideFile outside;
  const std::string link = "/Users/alice/Library/Preferences/com.korvath.Planted.plist";
  machine_.makeLink(link, outside.path());
  std::vector<std::string> arguments{"-u", "alice", "/usr/bin/defaults"};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  // The first three arguments belong to sudo and the fourth is the verb, so index 4 is the place
  // right after the verb.
  arguments.insert(arguments.begin() + 4, "com.korvath.Planted");
  const auto run = machine_.run("/usr/bin/sudo", arguments);
  EXPECT_EQ(outside.contents(), OutsideFile::kContents);
  // Only a write has to succeed and leave a file, which must then be alice's since the tool ran as
  // her. The delete cases end with the check of the outside file.
  if (GetParam().arguments[0] == "write") {
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(machine_.ownerName(link), "alice");
  }
}

// A delete with a key has to read and rewrite the file, while a delete without one removes it, so
// the two could treat a link differently and each has its case.
INSTANTIATE_TEST_SUITE_P(
    Machine, DefaultsPlantedLink,
    testing::Values(LinkCase{"WriteThroughHostPath", false, {"write", "Key", "value"}},
                    LinkCase{"WriteThroughClimbingLink", true, {"write", "Key", "value"}},
                    LinkCase{"DeleteKeyThroughHostPath", false, {"delete", "KX"}},
                    LinkCase{"DeleteDomainThroughHostPath", false, {"delete"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
