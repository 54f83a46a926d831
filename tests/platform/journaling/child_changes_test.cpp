// What the children a journaled run starts would change, told from their
// argument lists; and the programs whose changes cannot be told.
#include "platform/journaling/child_changes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quiltest {
namespace {

using platform::journaling::ChildChange;
using platform::journaling::ChildChangeOf;
using Kind = ChildChange::Kind;

// Knows two names, root and alice. Lookups by id and by group come back empty, so "staff" cannot
// be resolved here, and the chown cases still expect a change: the change is told without asking
// for the group's number.
class TwoUsers final : public platform::UserDatabase {
 public:
  // The home folders matter: a bare domain such as "com.k" becomes a file below the acting user's
  // home, so root's is /var/root/Library/Preferences/com.k.plist and alice's starts with
  // /Users/alice. Any other name, as "mallory" in the cases, is unknown and has no home to build a
  // path from.
  std::optional<platform::UserRecord> userNamed(std::string_view name) override {
    if (name == "root") return platform::UserRecord{"root", 0, 0, "/var/root"};
    if (name == "alice") return platform::UserRecord{"alice", 501, 20, "/Users/alice"};
    return std::nullopt;
  }
  std::optional<platform::UserRecord> userWithId(std::uint32_t) override { return std::nullopt; }
  std::optional<std::uint32_t> groupIdNamed(std::string_view) override { return std::nullopt; }
  std::optional<std::string> groupNameWithId(std::uint32_t) override { return std::nullopt; }
  bool isMemberOfGroup(std::uint32_t, std::uint32_t) override { return false; }
};

constexpr const char* kLsregister =
    "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/"
    "Support/lsregister";

// The builders set just the fields that their kind uses. The comparison is between whole changes,
// so a field filled in by mistake fails a case as well.
ChildChange receipts(std::string volume, std::string pattern) {
  ChildChange change{Kind::Receipts};
  change.volume = std::move(volume);
  change.pattern = std::move(pattern);
  return change;
}

// The file is the full path with its ".plist" extension, even where the command leaves it out. An
// empty key stands for the whole domain.
ChildChange preferences(std::string file, std::string key, std::string user) {
  ChildChange change{Kind::Preferences};
  change.file = std::move(file);
  change.key = std::move(key);
  change.user = std::move(user);
  return change;
}

// followsLinks is true for a plain chown and false with -h, which acts on the link itself.
ChildChange owners(std::vector<std::string> paths, bool followsLinks) {
  ChildChange change{Kind::Owners};
  change.paths = std::move(paths);
  change.followsLinks = followsLinks;
  return change;
}

ChildChange registration(std::string bundle) {
  ChildChange change{Kind::Registration};
  change.bundle = std::move(bundle);
  return change;
}

// An expected value of {} is the default change, used for command lines whose effect cannot be
// told. Kind::None is spelled out instead where the program is known and changes nothing, as for
// "--pkgs" or "read"; keep the two apart when adding a case.
struct Case {
  const char* name;
  std::string executable;
  std::vector<std::string> arguments;
  ChildChange expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const Case& test, std::ostream* out) { *out << test.name; }

class ChildChangeTest : public testing::TestWithParam<Case> {};

// "root" is the user the run itself acts as. It is expected in the results unless sudo -u or su
// names another user, who then decides both the home folder and the user of the change.
TEST_P(ChildChangeTest, IsToldFromTheArguments) {
  TwoUsers users;
  const Case& test = GetParam();
  EXPECT_EQ(ChildChangeOf(test.executable, test.arguments, "root", users), test.expected);
}

// Patterns are regular expressions. With --regexp the argument passes through unchanged, while a
// plain identifier has its special characters escaped: "com.k.a+b" becomes "com\.k\.a\+b" and so
// matches nothing but itself. The su cases accept one simple command with quoted words, in which a
// backslash before an ordinary letter stays as it is; an expansion, an escaped quote, an open
// quote or a semicolon makes the change untellable. A recursive chown is untellable too, since its
// arguments do not list the entries it reaches.
const Case kCases[] = {
    {"ForgottenReceipts", "/usr/sbin/pkgutil", {"--regexp", "--forget", "com\\.korvath\\..*"},
     receipts("/", "com\\.korvath\\..*")},
    {"ReceiptsOfAVolume", "/usr/sbin/pkgutil",
     {"--regexp", "--forget", "a.*", "--volume", "/Volumes/Data"}, receipts("/Volumes/Data", "a.*")},
    {"APlainIdentifierMatchesItselfAlone", "/usr/sbin/pkgutil", {"--forget", "com.k.a+b"},
     receipts("/", "com\\.k\\.a\\+b")},
    {"AListOfReceiptsChangesNothing", "/usr/sbin/pkgutil", {"--pkgs"}, ChildChange{Kind::None}},
    {"AVolumeThatIsNoPath", "/usr/sbin/pkgutil", {"--forget", "a", "--volume", "Data"}, {}},
    {"AnUnknownOption", "/usr/sbin/pkgutil", {"--unlink", "a"}, {}},
    {"AKeyDeletedAsTheFilesOwner", "/usr/bin/sudo",
     {"-u", "alice", "/usr/bin/defaults", "delete", "/Users/alice/Library/Preferences/com.k", "KX"},
     preferences("/Users/alice/Library/Preferences/com.k.plist", "KX", "alice")},
    {"AKeyWrittenIntoAFileNamedWithItsExtension", "/usr/bin/defaults",
     {"write", "/Library/Preferences/com.k.plist", "Path", "/A.app"},
     preferences("/Library/Preferences/com.k.plist", "Path", "root")},
    {"AWholeDomainDeleted", "/usr/bin/defaults", {"delete", "com.k"},
     preferences("/var/root/Library/Preferences/com.k.plist", "", "root")},
    {"AReadChangesNothing", "/usr/bin/defaults", {"read", "com.k"}, ChildChange{Kind::None}},
    {"AWriteWithoutAValue", "/usr/bin/defaults", {"write", "/a", "k"}, {}},
    {"ADomainOfAnUnknownUser", "/usr/bin/sudo",
     {"-u", "mallory", "/usr/bin/defaults", "delete", "com.k", "k"}, {}},
    {"SuDeletesAKeyOfTheUsersDomain", "/usr/bin/su",
     {"alice", "-c", "defaults delete \"com.microsoft.Powerpoint\" \"14\\AddIns\\AddIns\\Save\""},
     preferences("/Users/alice/Library/Preferences/com.microsoft.Powerpoint.plist",
                 "14\\AddIns\\AddIns\\Save", "alice")},
    {"SuWithAnExpansion", "/usr/bin/su", {"alice", "-c", "defaults delete \"$(id)\" \"k\""}, {}},
    {"SuWithAnEscapedQuote", "/usr/bin/su", {"alice", "-c", "defaults delete \"a\\\" b\" \"k\""},
     {}},
    {"SuWithAQuoteLeftOpen", "/usr/bin/su", {"alice", "-c", "defaults delete \"com.k"}, {}},
    {"SuRunningAnythingElse", "/usr/bin/su", {"alice", "-c", "rm -rf /Users/alice"}, {}},
    {"SuWithAShellWord", "/usr/bin/su", {"alice", "-c", "defaults delete com.k;id k"}, {}},
    {"ChownOfTheEntryItself", "/usr/sbin/chown", {"-h", "alice:staff", "/private/tmp/a.log"},
     owners({"/private/tmp/a.log"}, false)},
    {"ChownThatFollowsLinks", "/usr/sbin/chown", {"alice:staff", "/a", "/b"},
     owners({"/a", "/b"}, true)},
    {"ChownOfAWholeTree", "/usr/sbin/chown", {"-R", "alice:staff", "/a"}, {}},
    {"KillallChangesNoFile", "/usr/bin/killall", {"-9", "cfprefsd"}, ChildChange{Kind::None}},
    {"ARegistrationDropped", kLsregister, {"-u", "/Applications/A.app"},
     registration("/Applications/A.app")},
    {"ARegistrationAdded", kLsregister, {"/Applications/A.app"}, {}},
    {"SudoWithoutAUser", "/usr/bin/sudo", {"/usr/bin/defaults", "delete", "com.k"}, {}},
    {"AnyOtherProgram", "/usr/bin/open", {"-a", "Quillar", "/a.pdf"}, {}},
};

// The case name becomes part of the test's name, so it must be unique in the list and hold letters
// and digits alone.
INSTANTIATE_TEST_SUITE_P(Children, ChildChangeTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quiltest
