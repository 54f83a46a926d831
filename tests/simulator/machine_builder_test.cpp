// What `quil-machine init` and the builder's verbs lay into a machine root.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/authorization.h"
#include "platform/console_user.h"
#include "platform/files.h"
#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/conventions/receipts.h"
#include "platform/hosted/signing_anchor.h"
#include "platform/system_version.h"
#include "platform/users.h"
#include "simulator/codesign/signing_key.h"
#include "simulator/testing/test_machine.h"

namespace {

namespace conventions = platform::hosted::conventions;
using conventions::AuthorizationRule;
using platform::plist::Format;
using platform::plist::Value;
using quiltest::MachineOptions;
using quiltest::TestMachine;
using testing::ElementsAre;
using testing::HasSubstr;

// Takes a path of the host, not of a machine. A file that can't be opened gives an empty string
// and no error, so callers have to check for that.
std::string hostFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- users and groups

TEST(MachineUsers, DefaultMachineHasRootTheAdministratorAliceAndTheStandardUserSam) {
  // Ids count up from 501, and both users have staff (20) as their primary group. Only alice is
  // listed in admin beside root.
  TestMachine machine;
  EXPECT_EQ(machine.readFile(conventions::kPasswdPath),
            "root:x:0:0:root:/var/root:/bin/sh\n"
            "alice:x:501:20:alice:/Users/alice:/bin/zsh\n"
            "sam:x:502:20:sam:/Users/sam:/bin/zsh\n");
  EXPECT_EQ(machine.readFile(conventions::kGroupPath),
            "wheel:x:0:root\n"
            "staff:x:20:alice,sam\n"
            "admin:x:80:root,alice\n");
  // As the programs see it.
  const auto alice = machine.services().users.userNamed("alice");
  ASSERT_TRUE(alice);
  EXPECT_EQ(alice->uid, 501u);
  EXPECT_EQ(alice->gid, 20u);
  EXPECT_EQ(alice->home, "/Users/alice");
  EXPECT_EQ(machine.services().users.groupIdNamed("staff"), 20u);
  EXPECT_EQ(machine.services().users.groupIdNamed("admin"), 80u);
  EXPECT_EQ(machine.services().users.groupIdNamed("wheel"), 0u);
}

TEST(MachineUsers, StandardUsersAreNoAdministrators) {
  // carol is left out of admin but still listed in staff, so the two group lines must be built
  // separately. A user who says nothing about it becomes an administrator.
  TestMachine machine(MachineOptions{
      .users = {{"bob", {}}, {.name = "carol", .administrator = false}, {"dave", {}}}});
  EXPECT_EQ(machine.readFile(conventions::kGroupPath),
            "wheel:x:0:root\n"
            "staff:x:20:bob,carol,dave\n"
            "admin:x:80:root,bob,dave\n");
}

TEST(MachineUsers, UsersWithoutIdsTakeTheNextFreeOne) {
  // The next id follows the numbering so far: bob's 600 makes carol 601, dave's own lower 510
  // doesn't pull the count back, and erin gets 602.
  TestMachine machine(
      MachineOptions{.users = {{"bob", 600}, {"carol", {}}, {"dave", 510}, {"erin", {}}}});
  EXPECT_EQ(machine.user("bob").uid, 600u);
  EXPECT_EQ(machine.user("carol").uid, 601u);
  EXPECT_EQ(machine.user("dave").uid, 510u);
  EXPECT_EQ(machine.user("erin").uid, 602u);
  EXPECT_EQ(machine.user("erin").home, "/Users/erin");
  EXPECT_THAT(machine.readFile(conventions::kGroupPath),
              HasSubstr("staff:x:20:bob,carol,dave,erin\n"));
}

struct InvalidUsersCase {
  const char* name;
  std::vector<simulator::UserSpec> users;
  friend void PrintTo(const InvalidUsersCase& test, std::ostream* out) { *out << test.name; }
};

class InvalidUsers : public testing::TestWithParam<InvalidUsersCase> {};

TEST_P(InvalidUsers, AreRefused) {
  TestMachine machine;
  // The second root lies inside the first machine's temporary folder, so it is deleted together
  // with that machine.
  const std::string root = machine.host("/private/tmp/other-machine");
  simulator::MachineBuilder builder(root);
  EXPECT_FALSE(builder.init(MachineOptions{.users = GetParam().users}));
  // A refused list must not leave a user database behind.
  EXPECT_FALSE(std::filesystem::exists(root + std::string(conventions::kPasswdPath)));
}

// In NextIdTaken bob is given 501 automatically and collides with the 501 that carol asks for.
// Shared would have /Users/Shared as its home, a folder the layout lays itself. The last four
// names can't stand as a passwd field or as a single folder name.
INSTANTIATE_TEST_SUITE_P(Machine, InvalidUsers,
                         testing::Values(InvalidUsersCase{"SameName", {{"bob", {}}, {"bob", {}}}},
                                         InvalidUsersCase{"SameId", {{"bob", 600}, {"carol", 600}}},
                                         InvalidUsersCase{"NextIdTaken",
                                                          {{"bob", {}}, {"carol", 501}}},
                                         InvalidUsersCase{"Root", {{"root", {}}}},
                                         InvalidUsersCase{"Shared", {{"Shared", {}}}},
                                         InvalidUsersCase{"RootsId", {{"bob", 0}}},
                                         InvalidUsersCase{"EmptyName", {{"", {}}}},
                                         InvalidUsersCase{"ColonInName", {{"bo:b", {}}}},
                                         InvalidUsersCase{"SlashInName", {{"../bob", {}}}},
                                         InvalidUsersCase{"DotDot", {{"..", {}}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MachineUsers, TheBuilderReadsTheDatabaseAsTheProgramsDo) {
  TestMachine machine;
  // Three awkward lines: negative ids, an entry with too few fields, and one that ends in a
  // carriage return.
  machine.writeFile(conventions::kPasswdPath,
                    "nobody:*:-2:-2:Unprivileged User:/var/empty:/usr/bin/false\n"
                    "short:x:503:20\n"
                    "alice:x:501:20:alice:/Users/alice:/bin/zsh\r\n");
  for (const char* name : {"nobody", "alice", "short"}) {
    SCOPED_TRACE(name);
    const auto seenByBuilder = machine.builder().user(name);
    const auto seenByPrograms = machine.services().users.userNamed(name);
    // Whether an odd line counts as a user isn't fixed here, only that the builder and the
    // programs agree on it. When both refuse it there is nothing further to compare.
    ASSERT_EQ(seenByBuilder.has_value(), seenByPrograms.has_value());
    if (!seenByBuilder) continue;
    EXPECT_EQ(seenByBuilder->uid, seenByPrograms->uid);
    EXPECT_EQ(seenByBuilder->home, seenByPrograms->home);
  }
  // The id -2 read as an unsigned 32-bit number is 4294967296 - 2 = 4294967294.
  EXPECT_EQ(machine.user("nobody").uid, 4294967294u);
}

TEST(MachineUsers, HomesBelongToTheirUsers) {
  if (geteuid() != 0) GTEST_SKIP() << "giving owners needs root";
  TestMachine machine(MachineOptions{.users = {{"alice", {}}, {"bob", {}}}});
  // The names are strings and not C strings so that "/Users/" can be joined to them with `+`.
  for (const std::string name : {"alice", "bob"}) {
    const std::string home = "/Users/" + name;
    for (const std::string& path : {home, home + "/Library", home + "/Library/Preferences",
                                    home + "/Library/Application Support", home + "/Library/Caches",
                                    home + "/Library/Logs"}) {
      SCOPED_TRACE(path);
      const auto attributes = machine.files().attributes(path);
      ASSERT_TRUE(attributes);
      EXPECT_EQ(attributes->type, platform::files::FileType::Directory);
      EXPECT_EQ(attributes->ownerName, name);
      EXPECT_EQ(attributes->groupName, "staff");
    }
  }
  // The system's own files and folders must not go to a user along with the homes.
  EXPECT_EQ(machine.ownerName(conventions::kPasswdPath), "root");
  EXPECT_EQ(machine.ownerName("/Applications"), "root");
}

// ---- console user and dynamic store

struct ConsoleCase {
  const char* name;
  MachineOptions options;
  // No value means that nobody is at the console.
  std::optional<std::string> expected;
  friend void PrintTo(const ConsoleCase& test, std::ostream* out) { *out << test.name; }
};

class ConsoleUserAtInit : public testing::TestWithParam<ConsoleCase> {};

// The options of each case go to `init`, and the answer is read through the dynamic store as a
// program would read it.
TEST_P(ConsoleUserAtInit, IsWhatTheStoreReports) {
  TestMachine machine(GetParam().options);
  const auto session = machine.services().dynamicStore.openSession("test");
  ASSERT_TRUE(session) << "the store folder is always laid";
  const auto console = session->copyConsoleUser();
  if (!GetParam().expected) {
    // With nobody at the console the key file is missing too, while the store itself still opens.
    EXPECT_FALSE(console);
    EXPECT_FALSE(machine.exists(conventions::consoleUserKeyPath()));
    return;
  }
  ASSERT_TRUE(console);
  // The expected ids are taken from the machine's own user entry, so the cases need to give only a
  // name.
  const auto user = machine.user(*GetParam().expected);
  EXPECT_EQ(console->name, user.name);
  EXPECT_EQ(console->uid, user.uid);
  EXPECT_EQ(console->gid, user.gid);
}

// Without a chosen user the first one in the list is at the console, whatever its id.
INSTANTIATE_TEST_SUITE_P(
    Machine, ConsoleUserAtInit,
    testing::Values(
        ConsoleCase{"DefaultIsAlice", {}, "alice"},
        ConsoleCase{"DefaultIsTheFirstUser", {.users = {{"bob", 700}, {"carol", {}}}}, "bob"},
        ConsoleCase{
            "Chosen", {.users = {{"bob", {}}, {"carol", {}}}, .consoleUser = "carol"}, "carol"},
        ConsoleCase{"Nobody", {.noConsoleUser = true}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleUser, ChangesAndGoesAwayWithTheVerbs) {
  TestMachine machine(MachineOptions{.users = {{"alice", {}}, {"bob", 650}}});
  machine.setConsoleUser("bob");
  // A new session is opened after each change, so no answer depends on a session that was open
  // before it.
  auto console = machine.services().dynamicStore.openSession("test")->copyConsoleUser();
  ASSERT_TRUE(console);
  EXPECT_EQ(console->name, "bob");
  EXPECT_EQ(console->uid, 650u);
  EXPECT_EQ(console->gid, 20u);

  machine.clearConsoleUser();
  // Clearing the user leaves a store that opens and reports nobody; removing the store, as below,
  // makes opening the session fail.
  EXPECT_FALSE(machine.services().dynamicStore.openSession("test")->copyConsoleUser());

  machine.removeDynamicStore();
  EXPECT_FALSE(machine.services().dynamicStore.openSession("test"));
  // Setting a user again brings the store back.
  machine.setConsoleUser("alice");
  ASSERT_TRUE(machine.services().dynamicStore.openSession("test"));
  EXPECT_EQ(machine.services().dynamicStore.openSession("test")->copyConsoleUser()->name, "alice");
}

TEST(ConsoleUser, MustBeAUserOfTheMachine) {
  TestMachine machine;
  EXPECT_THROW(machine.setConsoleUser("mallory"), std::runtime_error);
  // The refused name must leave the earlier console user in place.
  EXPECT_EQ(machine.services().dynamicStore.openSession("test")->copyConsoleUser()->name, "alice");

  // One set of options names an unknown user, and the other contradicts itself by choosing a user
  // and asking for none.
  for (const MachineOptions& options :
       {MachineOptions{.consoleUser = "mallory"},
        MachineOptions{.consoleUser = "alice", .noConsoleUser = true}}) {
    simulator::MachineBuilder builder(machine.host("/private/tmp/other-machine"));
    EXPECT_FALSE(builder.init(options));
  }
}

// ---- file system layout

TEST(MachineLayout, SystemLinksAreRelative) {
  TestMachine machine;
  // An absolute target such as /private/etc would lead the host out of the machine root; a
  // relative one stays inside it.
  for (const auto& [link, target] :
       {std::pair{"/etc", "private/etc"}, {"/tmp", "private/tmp"}, {"/var", "private/var"}}) {
    SCOPED_TRACE(link);
    // `read_symlink` returns the text of the link without following it, which is what has to be
    // relative.
    EXPECT_EQ(std::filesystem::read_symlink(machine.host(link)).string(), target);
  }
  // Paths through them resolve inside the root.
  EXPECT_TRUE(machine.files().exists("/etc/passwd"));
  EXPECT_TRUE(machine.files().isDirectory("/var/db/receipts"));
  EXPECT_TRUE(machine.files().isDirectory("/tmp"));
}

struct ModeCase {
  const char* path;
  std::uint32_t mode;
  friend void PrintTo(const ModeCase& test, std::ostream* out) { *out << test.path; }
};

class MachineModes : public testing::TestWithParam<ModeCase> {};

TEST_P(MachineModes, AreAsOnAMac) {
  TestMachine machine;
  // std::oct affects only the failure message, which then shows the mode as the cases write it.
  EXPECT_EQ(machine.fileMode(GetParam().path), GetParam().mode)
      << std::oct << machine.fileMode(GetParam().path);
}

// 01777 lets everybody write but, through the sticky bit, lets only the owner of an entry remove
// it. The paths are C strings, so `.data()` fits only constants that end in a null character.
INSTANTIATE_TEST_SUITE_P(
    Machine, MachineModes,
    testing::Values(
        ModeCase{"/private/tmp", 01777}, ModeCase{conventions::kNotificationsFolder.data(), 01777},
        ModeCase{conventions::kMessagePortsFolder.data(), 0755},
        ModeCase{conventions::kDynamicStoreFolder.data(), 0755}, ModeCase{"/Users/Shared", 01777},
        ModeCase{"/Users/alice", 0755}, ModeCase{"/Users/alice/Library", 0700},
        ModeCase{"/private/var/root", 0750}, ModeCase{conventions::kPasswdPath.data(), 0644},
        ModeCase{conventions::kGroupPath.data(), 0644}, ModeCase{"/usr/sbin/pkgutil", 0755},
        ModeCase{"/usr/bin/defaults", 0755}, ModeCase{"/usr/bin/sudo", 0755},
        ModeCase{conventions::kLsregisterPath.data(), 0755}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "/private/tmp" becomes
      // "_private_tmp". Two paths that differ only in other characters would get the same name.
      std::string name = info.param.path;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(MachineLayout, HasTheSystemFolders) {
  TestMachine machine;
  for (const char* folder :
       {"/Applications", "/Library/Application Support", "/Library/LaunchDaemons",
        "/Library/PrivilegedHelperTools", "/Library/Preferences", "/Library/Logs",
        "/Library/Internet Plug-Ins", "/Users/Shared", "/Volumes", "/private/var/log",
        conventions::kTemporaryFoldersRoot.data(), "/private/var/root",
        "/Users/alice/Library/Caches"}) {
    EXPECT_TRUE(machine.files().isDirectory(folder)) << folder;
  }
  EXPECT_TRUE(machine.files().isDirectory(conventions::receiptsFolder("/")));
}

TEST(MachineLayout, HasEmptyLogAndLaunchServicesDatabase) {
  TestMachine machine;
  EXPECT_EQ(machine.readFile(conventions::kSystemLogPath), "");
  // Nobody but root writes lines in it.
  EXPECT_EQ(machine.fileMode(conventions::kSystemLogPath), 0640u);
  // Only a machine built by root can give its files to root, so the owner is left unchecked
  // otherwise.
  if (geteuid() == 0) {
    EXPECT_EQ(machine.ownerName(conventions::kSystemLogPath), "root");
  }
  const auto registrations = machine.readPlist(conventions::launchServicesRegistrationsPath());
  // The database has to be an array with nothing in it, not a missing file, so that programs can
  // read it before any bundle is registered.
  ASSERT_TRUE(registrations.value.isArray());
  EXPECT_TRUE(registrations.value.asArray()->empty());
}

TEST(MachineLayout, ToolsActOnTheNameTheyAreStartedUnder) {
  TestMachine machine;
  for (const auto& [tool, name] :
       {std::pair<std::string_view, std::string_view>{"/usr/sbin/pkgutil", "pkgutil"},
        {"/usr/bin/defaults", "defaults"},
        {"/usr/bin/sudo", "sudo"},
        {"/usr/bin/open", "open"},
        {conventions::kLsregisterPath, "lsregister"}}) {
    SCOPED_TRACE(tool);
    // Run without arguments, each tool must answer with the usage text of its own name, which
    // shows that the path it was started under chose the right one.
    const auto run = machine.run(tool, {});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_THAT(run.standardError, HasSubstr("usage: " + std::string(name)));
  }
}

// ---- system version

struct VersionCase {
  const char* installed;  // none: the default
  platform::OperatingSystemVersion asked;
  bool atLeast;
  friend void PrintTo(const VersionCase& test, std::ostream* out) {
    *out << (test.installed ? test.installed : "default") << " at least " << test.asked.major << '.'
         << test.asked.minor << '.' << test.asked.patch;
  }
};

class SystemVersion : public testing::TestWithParam<VersionCase> {};

TEST_P(SystemVersion, AnswersAtLeastQueries) {
  MachineOptions options;
  // A case without a version leaves the option untouched, so the default of the builder is tested,
  // which must be 14.5.
  if (GetParam().installed) options.macosVersion = GetParam().installed;
  TestMachine machine(options);
  EXPECT_EQ(machine.readPlist(conventions::kSystemVersionPath).value.stringForKey("ProductVersion"),
            GetParam().installed ? GetParam().installed : "14.5");
  EXPECT_EQ(machine.services().systemVersion.isOperatingSystemAtLeastVersion(GetParam().asked),
            GetParam().atLeast);
}

// The parts are compared as numbers from the left: 14.5 is at least 10.9 because the major version
// decides, although 5 is less than 9. 10.8.5 falls short of 10.9 by its minor version, whatever
// its patch.
INSTANTIATE_TEST_SUITE_P(Machine, SystemVersion,
                         testing::Values(VersionCase{nullptr, {14, 5, 0}, true},
                                         VersionCase{nullptr, {14, 6, 0}, false},
                                         VersionCase{nullptr, {10, 9, 0}, true},
                                         VersionCase{"13.2", {13, 2, 0}, true},
                                         VersionCase{"13.2", {14, 0, 0}, false},
                                         VersionCase{"10.8.5", {10, 9, 0}, false}));

// ---- trust anchors

TEST(TrustAnchors, ProductionAlwaysTestOnlyOnRequest) {
  const std::string productionKey = hostFileText(QUIL_PRODUCTION_SIGNING_KEY);
  const std::string testKey = hostFileText(QUIL_TEST_SIGNING_KEY);
  // An unreadable key file would give an empty text. Equal keys would make it impossible to tell
  // the two anchors apart below.
  ASSERT_FALSE(productionKey.empty());
  ASSERT_NE(productionKey, testKey);
  // The anchors hold public keys, so each signing key is turned into its public half before it is
  // compared.
  const auto publicKeyOf = [](const std::string& signingKey) {
    return quilsim::publicKeyOf(quilsim::signingKeyOfText(signingKey).value()).value();
  };
  {
    TestMachine machine;
    EXPECT_EQ(platform::hosted::readTrustedAnchorKey(machine.platform().root(),
                                                     QUIL_PRODUCTION_ANCHOR_NAME),
              publicKeyOf(productionKey));
    // A machine made with the default options must not trust anything signed with the test key.
    EXPECT_FALSE(
        platform::hosted::readTrustedAnchorKey(machine.platform().root(), QUIL_TEST_ANCHOR_NAME));
  }
  {
    // Asking for the test anchor adds it to the production one, which must still be there
    // unchanged.
    TestMachine machine(MachineOptions{.trustTestSigning = true});
    EXPECT_EQ(platform::hosted::readTrustedAnchorKey(machine.platform().root(),
                                                     QUIL_PRODUCTION_ANCHOR_NAME),
              publicKeyOf(productionKey));
    EXPECT_EQ(
        platform::hosted::readTrustedAnchorKey(machine.platform().root(), QUIL_TEST_ANCHOR_NAME),
        publicKeyOf(testKey));
  }
}

// ---- authorization rights

TEST(AuthorizationRules, AreWhatTheProgramsAreAnswered) {
  constexpr const char* kBless = "com.apple.ServiceManagement.blesshelper";
  constexpr const char* kOther = "com.korvath.other";
  TestMachine machine;
  // The same reference is used throughout, so the answers must follow the rules as they change and
  // not what was read at first.
  platform::Authorization& authorization = machine.services().authorization;
  EXPECT_EQ(authorization.createWithRight(kBless), platform::kAuthorizationSuccess);

  machine.setAuthorizationRule(kBless, AuthorizationRule::Deny);
  machine.setAuthorizationRule(kOther, AuthorizationRule::Cancel);
  EXPECT_EQ(authorization.createWithRight(kBless), platform::kAuthorizationDenied);
  EXPECT_EQ(authorization.createWithRight(kOther), platform::kAuthorizationCanceled);
  machine.setAuthorizationRule(kBless, AuthorizationRule::Allow);
  EXPECT_EQ(authorization.createWithRight(kBless), platform::kAuthorizationSuccess);
  // Changing the rule of one right must keep those already written for others, so the earlier
  // Cancel still holds.
  EXPECT_EQ(authorization.createWithRight(kOther), platform::kAuthorizationCanceled);
  EXPECT_EQ(machine.fileMode(conventions::kAuthorizationRulesPath), 0644u);

  EXPECT_THROW(machine.setAuthorizationRule("", AuthorizationRule::Deny), std::runtime_error);
  // Starting afresh from a file that can't be parsed would lose whatever it held, so the change is
  // refused and the text stays as it was.
  machine.writeFile(conventions::kAuthorizationRulesPath, "not a property list");
  EXPECT_THROW(machine.setAuthorizationRule(kOther, AuthorizationRule::Allow), std::runtime_error)
      << "a broken rules file is not replaced";
  EXPECT_EQ(machine.readFile(conventions::kAuthorizationRulesPath), "not a property list");
}

// ---- init preconditions

TEST(MachineInit, RefusesAFolderThatIsNotEmpty) {
  TestMachine machine;
  // The root already holds a complete machine, and a second `init` must not lay another over it.
  simulator::MachineBuilder again(machine.hostRoot());
  const auto status = again.init({});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().code(), platform::ErrorCode::InvalidArgument);
}

TEST(MachineInit, GivesEachMachineItsOwnRoot) {
  TestMachine first;
  // The root is noted before the second machine exists, so that its folder can be looked for after
  // that machine is gone.
  std::string firstRoot = first.hostRoot();
  {
    TestMachine second;
    EXPECT_NE(second.hostRoot(), firstRoot);
    ASSERT_TRUE(second.files().writeNewFile("/private/tmp/second", "only here"));
    EXPECT_FALSE(first.files().exists("/private/tmp/second")) << "each sees its own machine";
  }
  EXPECT_TRUE(std::filesystem::exists(firstRoot));
}

TEST(MachineInit, TheRootGoesWithTheMachine) {
  std::string root;
  {
    TestMachine machine;
    // The path is copied out because the machine no longer exists when the folder is checked.
    root = machine.hostRoot();
    // A file in a folder of its own makes sure that added contents are removed with the root as
    // well.
    machine.writeFile("/Users/alice/Documents/note.txt", "text");
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

// ---- the fixture's own helpers

TEST(TestMachineHelpers, WriteFileLeavesExistingFoldersAlone) {
  TestMachine machine;
  // Preferences exists already and must keep its 0700. The missing folder `a` is created with 0755
  // and belongs to root; only the file goes to alice.
  machine.writeFile("/Users/alice/Library/Preferences/a/b.txt", "text", "alice");
  EXPECT_EQ(machine.readFile("/Users/alice/Library/Preferences/a/b.txt"), "text");
  EXPECT_EQ(machine.fileMode("/Users/alice/Library/Preferences"), 0700u);
  EXPECT_EQ(machine.fileMode("/Users/alice/Library/Preferences/a"), 0755u);
  if (geteuid() == 0) {
    EXPECT_EQ(machine.ownerName("/Users/alice/Library/Preferences/a/b.txt"), "alice");
    EXPECT_EQ(machine.ownerName("/Users/alice/Library/Preferences/a"), "root");
  }
}

TEST(TestMachineHelpers, LinksAreSeenAsThemselves) {
  TestMachine machine;
  machine.makeLink("/Users/alice/dangling", "/nowhere");
  // The machine's `exists` looks at the link itself and the programs' one follows it, so a
  // dangling link is there for the first and missing for the second.
  EXPECT_TRUE(machine.exists("/Users/alice/dangling"));
  EXPECT_FALSE(machine.files().exists("/Users/alice/dangling"));
  EXPECT_EQ(std::filesystem::read_symlink(machine.host("/Users/alice/dangling")), "/nowhere");
  EXPECT_FALSE(machine.exists("/Users/alice/missing"));
}

// ---- receipts and volumes

TEST(Receipts, RecordThePackage) {
  TestMachine machine;
  machine.addReceipt("com.korvath.quillar.KX.app.pkg", "/", "24.1.0");
  const auto receipt =
      machine.readPlist(conventions::receiptPath("/", "com.korvath.quillar.KX.app.pkg"));
  EXPECT_EQ(receipt.format, Format::Binary);
  EXPECT_EQ(receipt.value.stringForKey("PackageIdentifier"), "com.korvath.quillar.KX.app.pkg");
  EXPECT_EQ(receipt.value.stringForKey("PackageVersion"), "24.1.0");
  EXPECT_EQ(receipt.value.stringForKey("VolumePath"), "/");
  const Value* installed = receipt.value.find("InstallDate");
  // Both the key and its type are checked first, as the date is dereferenced below.
  ASSERT_TRUE(installed && installed->asDate());
  // Property list dates count from their own reference date, so the offset is taken off the
  // seconds since 1970 to compare the two on one scale.
  const double nowSinceReference =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() -
      platform::plist::kSecondsFrom1970ToReferenceDate;
  // The ten minutes of tolerance only have to show that the date is the time of installation.
  EXPECT_NEAR(installed->asDate()->secondsSinceReferenceDate, nowSinceReference, 600);
  EXPECT_EQ(
      machine.readFile(conventions::billOfMaterialsPath("/", "com.korvath.quillar.KX.app.pkg")),
      "");
}

TEST(Receipts, LieOnTheirVolume) {
  TestMachine machine;
  // The space and the percent sign must reach the folder name as they are, without any URL
  // escaping.
  const std::string volume = machine.addVolume("Mac HD 100%");
  EXPECT_EQ(volume, "/Volumes/Mac HD 100%");
  EXPECT_TRUE(machine.files().isDirectory(volume));
  machine.addReceipt("com.korvath.perusa.pkg", volume);
  EXPECT_TRUE(machine.exists(conventions::receiptPath(volume, "com.korvath.perusa.pkg")));
  EXPECT_TRUE(machine.exists(conventions::billOfMaterialsPath(volume, "com.korvath.perusa.pkg")));
  // The receipt lies only on the volume it was added to, so a search of the startup volume must
  // not find it.
  EXPECT_FALSE(machine.exists(conventions::receiptPath("/", "com.korvath.perusa.pkg")));
  EXPECT_EQ(machine.readPlist(conventions::receiptPath(volume, "com.korvath.perusa.pkg"))
                .value.stringForKey("VolumePath"),
            volume);
}

TEST(Receipts, NeedAMountedVolumeAndAPlainIdentifier) {
  TestMachine machine;
  EXPECT_THROW(machine.addReceipt("com.korvath.pkg", "/Volumes/Missing"), std::runtime_error);
  // Three steps up from /private/var/db/receipts is /private, so this identifier would reach
  // /private/etc/evil.plist, the path checked below.
  EXPECT_THROW(machine.addReceipt("../../../etc/evil", "/"), std::runtime_error);
  EXPECT_THROW(machine.addReceipt("", "/"), std::runtime_error);
  EXPECT_FALSE(machine.exists("/private/etc/evil.plist"));
}

TEST(Volumes, NamesAreOneComponent) {
  TestMachine machine;
  // A volume is a single folder under /Volumes, so names that are empty, point elsewhere or hold a
  // slash are refused.
  for (const char* name : {"", ".", "..", "a/b", "../Users"})
    EXPECT_THROW(machine.addVolume(name), std::runtime_error) << name;
}

// ---- user preferences

TEST(UserPreferences, NewFileIsXmlOwnedByTheUser) {
  TestMachine machine;
  machine.setUserPref("alice", "com.korvath.Quillar", "Trunk", Value("yes"));
  const std::string file = "/Users/alice/Library/Preferences/com.korvath.Quillar.plist";
  const auto contents = machine.readPlist(file);
  EXPECT_EQ(contents.format, Format::Xml);
  EXPECT_EQ(contents.value.stringForKey("Trunk"), "yes");
  // Preferences can hold private settings, so only their owner may read the file.
  EXPECT_EQ(machine.fileMode(file), 0600u);
  if (geteuid() == 0) {
    EXPECT_EQ(machine.ownerName(file), "alice");
  }
}

TEST(UserPreferences, KeysAccumulateAndTheFileKeepsItsFormat) {
  TestMachine machine;
  machine.setUserPref("alice", "com.korvath.Quillar", "KX",
                      Value(platform::plist::Dictionary{{"Setting", "on"}}), Format::Binary);
  // No format is given here, so the file must stay binary as the first call made it, and the key
  // written then must survive.
  machine.setUserPref("alice", "com.korvath.Quillar", "Trunk", Value("kept"));
  const auto contents =
      machine.readPlist("/Users/alice/Library/Preferences/com.korvath.Quillar.plist");
  EXPECT_EQ(contents.format, Format::Binary);
  EXPECT_EQ(contents.value.stringForKey("Trunk"), "kept");
  ASSERT_TRUE(contents.value.find("KX"));
  EXPECT_EQ(contents.value.find("KX")->stringForKey("Setting"), "on");

  // A format that is given wins over the one the file has, and converts it.
  machine.setUserPref("alice", "com.korvath.Quillar", "Trunk", Value("xml now"), Format::Xml);
  EXPECT_EQ(machine.readPlist("/Users/alice/Library/Preferences/com.korvath.Quillar.plist").format,
            Format::Xml);
}

TEST(UserPreferences, NeedAKnownUserAndADomainName) {
  TestMachine machine;
  EXPECT_THROW(machine.setUserPref("mallory", "com.korvath.Quillar", "K", Value("v")),
               std::runtime_error);
  // Four steps up from /Users/alice/Library/Preferences is the root, so this domain would write
  // /private/etc/x.plist.
  EXPECT_THROW(machine.setUserPref("alice", "../../../../private/etc/x", "K", Value("v")),
               std::runtime_error);
  EXPECT_FALSE(machine.exists("/private/etc/x.plist"));
}

}  // namespace
