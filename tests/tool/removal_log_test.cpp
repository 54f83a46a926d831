// Reading what a removal did from the shared log: the helper's own lines and
// the uninstall logs it folds in, with the tool's status words or their keys.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/RemovalLog.h"
#include "tests/support/scratch_root.h"

namespace {

using ::testing::ElementsAre;

// This copy lies in a folder of its own, which the uninstall log names in its line about the
// image; the viewer lies directly in /Applications.
constexpr const char* kEditor = "/Applications/Korvath Quillar KX/Korvath Quillar Pro.app";
constexpr const char* kViewer = "/Applications/Korvath Perusa.app";

// Entries as the helper writes them: a line feed, a date, " - ", the message.
std::string log(std::initializer_list<std::string> messages) {
  std::string text;
  // The line feed comes before an entry, not after it, so two logs can be joined by plain
  // addition. The date is the same throughout: the tests rest on the order of the entries alone.
  for (const auto& message : messages) text += "\n2024-17-05 - " + message;
  return text;
}

// As the helper writes a log without the tool's bundle: the keys themselves.
RemovalLogReport read(std::string_view text) {
  static const std::optional<platform::Bundle> kNoBundle;
  // Callers pass a temporary log and look at the report once it is gone, so the report has to hold
  // its own strings, not views into `text`.
  return ReadRemovalLog(text, StatusWords(kNoBundle));
}

// The result points into `report`, which must outlive it. It is null if no copy has exactly this
// path, so the tests assert it before they read its items.
const CopyInLog* copyNamed(const RemovalLogReport& report, std::string_view path) {
  for (const auto& copy : report.copies)
    if (copy.appPath == path) return &copy;
  return nullptr;
}

TEST(RemovalLogTest, TheHelpersLinesGoToTheCopyBeingRemoved) {
  // "Start removing" opens a copy and "Done removing" closes it. What lies between belongs to that
  // copy; the last entry comes after the close and goes to `others`.
  const auto report = read(log({
      "CleanerHelper: Cleaner AppPath = /Applications/QuilCleanerTool.app",
      std::string("CleanerHelper: Start removing Perusa app at [") + kViewer + "]",
      "CleanerHelper: Forgot the package id [com.korvath.quillar.KX.perusa.appsupport.pkg*]",
      "CleanerHelper: Removed [/Users/alice/Library/Application Support/Korvath/Perusa/KX]",
      "CleanerHelper: FileMissing: Could not remove [/Users/Shared/Library/Application "
      "Support/Korvath/Perusa/KX]",
      "CleanerHelper: Error removing file [/Library/Internet Plug-Ins/Perusa.plugin]. "
      "Error=[Operation not permitted]",
      std::string("CleanerHelper: Removed [") + kViewer + "]",
      "CleanerHelper: Not able to find UPD uninstaller at path [/Library/Application "
      "Support/Korvath/UPDKX/Application/QuillarUpdaterUninstaller]",
      std::string("CleanerHelper: Done removing Perusa app at [") + kViewer + "]",
      "CleanerHelper: Removed [/Library/Application Support/Korvath/Perusa]",
  }));
  // Follows from the "Cleaner AppPath" entry; a run that got no request has the entry "No app path
  // received" instead.
  EXPECT_TRUE(report.requestServed);
  EXPECT_FALSE(report.noRequest);
  const CopyInLog* viewer = copyNamed(report, kViewer);
  ASSERT_TRUE(viewer);
  // The lists are exact and in the order of the log, so they also prove that forgetting a package
  // id is not listed as a removal.
  EXPECT_THAT(viewer->items.removed,
              ElementsAre("/Users/alice/Library/Application Support/Korvath/Perusa/KX", kViewer));
  // Two wordings end up here: "FileMissing: Could not remove" and "Not able to find UPD
  // uninstaller". The first must not be read as a failure, although it says that something could
  // not be removed.
  EXPECT_THAT(viewer->items.missing,
              ElementsAre("/Users/Shared/Library/Application Support/Korvath/Perusa/KX",
                          "/Library/Application Support/Korvath/UPDKX/Application/"
                          "QuillarUpdaterUninstaller"));
  EXPECT_THAT(viewer->items.failed,
              ElementsAre(LoggedFailure{"/Library/Internet Plug-Ins/Perusa.plugin",
                                        "Operation not permitted"}));
  EXPECT_THAT(report.others.removed, ElementsAre("/Library/Application Support/Korvath/Perusa"));
  // Counts what failed and not what was missing: this log has two missing items and one failure.
  EXPECT_EQ(report.failureCount(), 1u);
}

// An uninstall log is one entry of many lines; three of its formats run on
// into the next line.
TEST(RemovalLogTest, AnUninstallLogsLinesGoToItsEditorCopyInEitherWording) {
  // Each line ends in a full stop that is not part of the path, while the dots within a name such
  // as com.korvath.Quillar.Pro.plist are. The launchd line has no line feed before "Removed", so
  // one line has to give both a failure and a removed file.
  const std::string uninstallLog =
      "Removed /Library/Preferences/com.korvath.Quillar.Pro.plist.\n"
      "FileMissing /Users/alice/Library/Caches/Quillar.\n"
      "MissingDirectory /Library/Application Support/Korvath/Quillar/KX.\n"
      "ErrorRemovingFile /Library/PDF Services/Save as Quillar PDF.pdfworkflow, Error Permission "
      "denied.\n"
      "Error processing /Users/bob/Library/Preferences/com.korvath.Quillar.Pro.plist: not a "
      "property list.\n"
      "RemoverTool::Quit - Unable to remove launchd plistRemoved /Library/LaunchDaemons/x.plist.\n"
      "KAMUninstallFailed MISSING_KORVATHDPL:.\n"
      "Cannot remove the image for /Applications/Korvath Quillar KX.\n";
  // The whole uninstall log goes in as one message, so only its first line has a date. The entry
  // about the missing RemoverTool adds nothing to the copy's lists.
  const auto report = read(log({
      std::string("CleanerHelper: Start removing Quillar app at [") + kEditor + "]",
      "CleanerHelper: RemoverTool doesn't exist at [x]",
      uninstallLog,
      "CleanerHelper: Removed [/Library/Application Support/Korvath/MACPGSM]",
  }));
  const CopyInLog* editor = copyNamed(report, kEditor);
  ASSERT_TRUE(editor);
  // The second path is the one that follows the launchd message on the same line.
  EXPECT_THAT(editor->items.removed,
              ElementsAre("/Library/Preferences/com.korvath.Quillar.Pro.plist",
                          "/Library/LaunchDaemons/x.plist"));
  EXPECT_THAT(editor->items.missing,
              ElementsAre("/Users/alice/Library/Caches/Quillar",
                          "/Library/Application Support/Korvath/Quillar/KX"));
  // Some messages name no path, and the reader supplies one: the launchd failure gets the
  // RemoverTool's plist, and KAMUninstallFailed the application manager, with the rest of its line
  // as the reason. The line about the image has a path but no reason, and gets "the folder's
  // icon".
  EXPECT_THAT(
      editor->items.failed,
      ElementsAre(LoggedFailure{"/Library/PDF Services/Save as Quillar PDF.pdfworkflow",
                                "Permission denied"},
                  LoggedFailure{"/Users/bob/Library/Preferences/com.korvath.Quillar.Pro.plist",
                                "not a property list"},
                  LoggedFailure{"/Library/LaunchDaemons/com.korvath.Quillar.RemoverTool.plist",
                                "RemoverTool::Quit - Unable to remove launchd plist"},
                  LoggedFailure{"/Applications/Utilities/Korvath Application Manager",
                                "MISSING_KORVATHDPL:"},
                  LoggedFailure{"/Applications/Korvath Quillar KX", "the folder's icon"}));
  // The uninstall log closes the copy's removal; what follows is shared.
  EXPECT_THAT(report.others.removed, ElementsAre("/Library/Application Support/Korvath/MACPGSM"));
}

// As the helper writes them with the tool's string table.
TEST(RemovalLogTest, TheToolsTranslatedWordsAreReadToo) {
  quiltest::ScratchRoot root;
  std::ifstream table(QUIL_STRINGS_TABLE, std::ios::binary);
  // Has to be written before the bundle is opened, and at this place in it, where a bundle keeps
  // its English strings.
  root.writeFile(
      "/Applications/QuilCleanerTool.app/Contents/Resources/en.lproj/Localizable.strings",
      std::string(std::istreambuf_iterator<char>(table), {}));
  const auto bundle = platform::Bundle::open(root.files(), "/Applications/QuilCleanerTool.app");
  ASSERT_TRUE(bundle);
  const StatusWords words(bundle);
  // Two pairs begin alike: "Removed the application manager" is not the removal of a path, and
  // "Could not remove the application manager" is not the line with ", error:". The lists below
  // hold only if the reader tells them apart.
  const std::string uninstallLog =
      "Removed /Library/A.\n"
      "Not found: /Library/B.\n"
      "Could not remove /Library/C, error: Busy.\n"
      "Could not remove the application manager: KAM_ERROR.\n"
      "Removed the application manager.\n";
  // The helper's own entry reads the same as without the table; only the lines of the uninstall
  // log change their wording.
  const auto report = ReadRemovalLog(
      log({std::string("CleanerHelper: Start removing Quillar app at [") + kEditor + "]",
           uninstallLog}),
      words);
  const CopyInLog* editor = copyNamed(report, kEditor);
  ASSERT_TRUE(editor);
  EXPECT_THAT(editor->items.removed, ElementsAre("/Library/A"));
  EXPECT_THAT(editor->items.missing, ElementsAre("/Library/B"));
  EXPECT_THAT(editor->items.failed, ElementsAre(LoggedFailure{"/Library/C", "Busy"},
                                                LoggedFailure{"/Applications/Utilities/Korvath "
                                                              "Application Manager",
                                                              "KAM_ERROR"}));
}

TEST(RemovalLogTest, ASkippedCopyIsAFailureOfThatCopy) {
  // No "Start removing" comes before the skip, so this entry alone has to add the copy to the
  // report. Its path serves both as the copy's and as that of the failure, and the reason is what
  // follows the bracket.
  const auto report = read(log({
      "CleanerHelper: Cleaner AppPath = /Applications/QuilCleanerTool.app",
      "CleanerHelper: Skipped [/Applications/Gone.app]: not an application",
  }));
  const CopyInLog* skipped = copyNamed(report, "/Applications/Gone.app");
  ASSERT_TRUE(skipped);
  EXPECT_THAT(skipped->items.failed,
              ElementsAre(LoggedFailure{"/Applications/Gone.app", "not an application"}));
}

// A served run removes the helper's files, then tries once more and fails;
// only failures beyond that last attempt count.
TEST(RemovalLogTest, TheLastAttemptToRemoveTheHelperOfAServedRunDoesNotCount) {
  const struct Case {
    const char* what;
    std::string text;
    // One attempt can leave two lines, for the launchd plist and for the helper. In a served run
    // the last attempt is left out: two lines count 0, four lines count 2. Without a request the
    // only attempt counts, so one line counts 1.
    std::size_t failures;
  } cases[] = {
      {"served, second attempt only",
       log({"CleanerHelper: Cleaner AppPath = /A.app",
            "CleanerHelper: Unable to remove launchd plist",
            "CleanerHelper: Unable to remove the privileged helper"}),
       0},
      {"served, both attempts failed",
       log({"CleanerHelper: Cleaner AppPath = /A.app",
            "CleanerHelper: Unable to remove launchd plist",
            "CleanerHelper: Unable to remove the privileged helper",
            "CleanerHelper: Unable to remove launchd plist",
            "CleanerHelper: Unable to remove the privileged helper"}),
       2},
      {"no request: the only attempt",
       log({"CleanerHelper: No app path received from CleanerTool...",
            "CleanerHelper: Unable to remove launchd plist"}),
       1},
  };
  for (const Case& test : cases) {
    const auto report = read(test.text);
    EXPECT_EQ(report.failureCount(), test.failures) << test.what;
  }
  // Relies on the order of the rows: the third is the one without a request.
  EXPECT_TRUE(read(cases[2].text).noRequest);
}

TEST(RemovalLogTest, OnlyWhatARunAddedIsItsLog) {
  const std::string before = log({"CleanerHelper: Cleaner AppPath = /Old.app"});
  const std::string added = log({"CleanerHelper: Cleaner AppPath = /New.app"});
  // The old log is a prefix of the new one, so only the rest is returned, beginning with the line
  // feed of its first entry.
  EXPECT_EQ(NewLogText(before, before + added), added);
  // The text does not begin with the old log, so nothing may be cut off, even though both have the
  // same length here.
  EXPECT_EQ(NewLogText(before, added), added) << "a log made afresh is all new";
  // An empty log from before the run is a prefix of any text, and leaves it whole.
  EXPECT_EQ(NewLogText("", added), added);
}

}  // namespace
