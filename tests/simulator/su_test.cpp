// su USER -c TEXT: the one fixed "defaults delete" text, run as the user;
// every other text is refused before anything runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/plist.h"
#include "simulator/testing/test_machine.h"

namespace {

namespace plist = platform::plist;
using quiltest::MachineOptions;
using quiltest::RunOptions;
using quiltest::TestMachine;
using quiltest::ToolRun;
using testing::HasSubstr;

// Runs the machine's su against a preferences file of alice's that holds two keys, one to delete
// and one that must survive. The accepted text is tried with a present and a missing key, which
// needs root; refused texts, malformed arguments and an unknown user are tried without it. After a
// refusal that could have touched the file, the surviving key is looked up again, so a command
// that ran in spite of the message is noticed.
constexpr const char* kPreferences =
    "/Users/alice/Library/Preferences/com.microsoft.Powerpoint.plist";
// The value has single backslashes: 14\AddIns\AddIns\SaveAsKorvathPDF. Inside a shell's double
// quotes a backslash before A or S stands for itself, so this key fits the accepted text, unlike
// the escaped quote and doubled backslash among the refused ones.
constexpr const char* kKey = "14\\AddIns\\AddIns\\SaveAsKorvathPDF";

class Su : public testing::Test {
 protected:
  Su() : machine_(MachineOptions{.users = {{"alice", {}}, {"bob", {}}}}) {
    machine_.setUserPref("alice", "com.microsoft.Powerpoint", kKey, plist::Value("path"));
    // The key that no test may lose.
    machine_.setUserPref("alice", "com.microsoft.Powerpoint", "Other", plist::Value(true));
  }

  ToolRun su(const std::vector<std::string>& arguments, const RunOptions& options = {}) const {
    return machine_.run("/usr/bin/su", arguments, options);
  }
  // Reads the file again on each call, so it shows what the last run left. The file must still
  // hold a dictionary, as the result is dereferenced.
  plist::Dictionary preferences() const {
    return *machine_.readPlist(kPreferences).value.asDictionary();
  }

  TestMachine machine_;
};

TEST_F(Su, DeletesTheKeyAsTheUser) {
  if (geteuid() != 0) GTEST_SKIP() << "changing users needs root";
  // The caller's HOME points at root's home on purpose: were it passed on, defaults would look in
  // the wrong domain and alice's key would stay.
  const auto run = su(
      {"alice", "-c", std::string("defaults delete \"com.microsoft.Powerpoint\" \"") + kKey + "\""},
      RunOptions{.environment = {{"HOME", "/var/root"}}});
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_EQ(preferences(), (plist::Dictionary{{"Other", true}})) << "her domain, not root's";
  EXPECT_EQ(machine_.ownerName(kPreferences), "alice");
}

TEST_F(Su, AnswersTheCommandsStatus) {
  if (geteuid() != 0) GTEST_SKIP() << "changing users needs root";
  const auto run = su({"alice", "-c", "defaults delete \"com.microsoft.Powerpoint\" \"Missing\""});
  // A refusal by su also exits with 1, so the message below is what shows that defaults ran and
  // gave this status.
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_THAT(run.standardError, HasSubstr("does not exist"));
}

TEST_F(Su, RefusesEveryOtherText) {
  // Each text strays from the fixed form: a second command, an expansion, an escape, a newline, a
  // doubled or leading space, missing quotes, a missing key or another verb.
  for (const std::string text : {
           "defaults delete \"com.microsoft.Powerpoint\" \"Other\"; rm -rf /",
           "defaults delete \"com.microsoft.Powerpoint\" \"Other\" && true",
           "defaults delete \"$HOME/Library/Preferences/com.microsoft.Powerpoint\" \"Other\"",
           "defaults delete \"com.microsoft.Powerpoint\" \"`id`\"",
           "defaults delete \"com.microsoft.Powerpoint\" \"Oth\\\"er\"",
           "defaults delete \"com.microsoft.Powerpoint\" \"Other\\\\\"",
           "defaults delete \"com.microsoft.Powerpoint\" \"Oth\ner\"",
           "defaults delete \"com.microsoft.Powerpoint\"  \"Other\"",
           "defaults delete \"com.microsoft.Powerpoint\"",
           "defaults delete com.microsoft.Powerpoint Other",
           "defaults write \"com.microsoft.Powerpoint\" \"Other\"",
           " defaults delete \"com.microsoft.Powerpoint\" \"Other\"",
       }) {
    const auto run = su({"alice", "-c", text});
    EXPECT_EQ(run.exitStatus, 1) << text;
    EXPECT_THAT(run.standardError, HasSubstr("refusing the command text")) << text;
    // Several of these texts would delete this very key if a shell ran them.
    EXPECT_EQ(preferences().count("Other"), 1u) << text;
  }
}

TEST_F(Su, TakesOnlyTheFixedForm) {
  // The first element names its type so that the list's type can be deduced; it is also the case
  // without arguments.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{},
        {"alice"},
        {"alice", "-c"},
        {"-", "alice", "-c", "x"},
        {"alice", "-l", "defaults delete \"a\" \"b\""}}) {
    const auto run = su(arguments);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_THAT(run.standardError, HasSubstr("usage: su"));
  }
}

TEST_F(Su, RefusesAnUnknownUserAndAnyCallerButRoot) {
  const std::string text = std::string("defaults delete \"com.microsoft.Powerpoint\" \"Other\"");
  auto run = su({"mallory", "-c", text});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_THAT(run.standardError, HasSubstr("unknown login: mallory"));
  // Returns instead of skipping, because the unknown user has already been checked without root.
  if (geteuid() != 0) return;
  for (const std::string target : {"alice", "bob"}) {
    // Even alice asking for herself is refused here, where sudo would let her.
    run = su({target, "-c", text}, RunOptions{.userName = "alice"});
    EXPECT_EQ(run.exitStatus, 1) << target;
    EXPECT_THAT(run.standardError, HasSubstr("Sorry"));
  }
  EXPECT_EQ(preferences().count("Other"), 1u);
}

}  // namespace
