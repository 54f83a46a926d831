// The uninstall log: where it is made and ends up, its sweep of older logs,
// its status words, and what happens when a step of its life fails.
#include <stdio.h>
#include <unistd.h>

#include <filesystem>

#include "cleaner-helper/remover/UninstallLogLines.h"
#include "platform/hosted/conventions/paths.h"
#include "platform/strings_table.h"
#include "tests/helper/remover_fixture.h"

namespace {

using quiltest::RemoverTest;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;

// The running user's, as the remover's own process has it.
const std::string kTemporaryFolder = platform::hosted::conventions::temporaryFolderOf(::getuid());

using UninstallLogTest = RemoverTest;

TEST_F(UninstallLogTest, IsMadeInTheTemporaryFolderWithThirtyTwoRandomCharacters) {
  ASSERT_NE(remover.context().log().stream, nullptr);
  EXPECT_FALSE(remover.context().log().stream->isStandardOutput());
  EXPECT_THAT(remover.context().log().filePath,
              MatchesRegex(kTemporaryFolder + "/Uninst-[A-Za-z0-9]{32}\\.log"));
  EXPECT_EQ(machine.fileMode(remover.context().log().filePath), 0600u);
}

TEST_F(UninstallLogTest, EndsReadOnlyInApplicationSupportWithEveryLineInOrder) {
  const std::string temporary = remover.context().log().filePath;
  remover.context().log().write("first ");
  remover.context().log().writeStatus(uninstall_log::kRemoved, "/Library/Caches/x");

  EXPECT_EQ(uninstallLog(), "first Removed /Library/Caches/x.\n");
  EXPECT_EQ(remover.context().log().filePath,
            "/Library/Application Support/" + std::filesystem::path(temporary).filename().string());
  EXPECT_EQ(machine.fileMode(remover.context().log().filePath), 0444u) << "r--r--r--";
  EXPECT_FALSE(machine.exists(temporary));
}

TEST_F(UninstallLogTest, CreationSweepsOlderLogsBelowBothFolders) {
  const std::string first = remover.context().log().filePath;
  const std::vector<std::string> swept = {"Uninst-abc.log", "Korvath/Deep/Uninst-abc.log",
                                          "Uninst-logs/abc.log"};
  const std::vector<std::string> kept = {"Korvath/Uninst-abc.txt", "Korvath/abc.log",
                                         "Korvath/Uninst-abc.log.gz"};
  for (const std::string& folder :
       {std::string("/Library/Application Support"), kTemporaryFolder}) {
    for (const auto& name : swept) machine.writeFile(folder + "/" + name, "old");
    for (const auto& name : kept) machine.writeFile(folder + "/" + name, "keep");
  }

  remover.createTemporaryLogFile();

  for (const std::string& folder :
       {std::string("/Library/Application Support"), kTemporaryFolder}) {
    for (const auto& name : swept)
      EXPECT_FALSE(machine.exists(folder + "/" + name)) << folder << "/" << name;
    for (const auto& name : kept)
      EXPECT_TRUE(machine.exists(folder + "/" + name)) << folder << "/" << name;
  }
  EXPECT_FALSE(machine.exists(first)) << "the log of the previous removal counts as older";
  EXPECT_TRUE(machine.exists(remover.context().log().filePath));
}

TEST_F(UninstallLogTest, WithoutATemporaryFileLinesGoToStandardOutput) {
  std::filesystem::remove_all(machine.host(kTemporaryFolder));
  machine.writeFile(kTemporaryFolder, "not a folder");

  testing::internal::CaptureStdout();
  remover.createTemporaryLogFile();
  remover.context().log().writeStatus(uninstall_log::kFileMissing, "/x");
  fflush(stdout);
  const std::string output = testing::internal::GetCapturedStdout();

  EXPECT_TRUE(remover.context().log().stream->isStandardOutput());
  EXPECT_EQ(output, "FileMissing /x.\n");
  EXPECT_EQ(remover.context().log().filePath, kTemporaryFolder + "/Uninst-XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX.log");
  EXPECT_THAT(systemLog(), MatchesRegex("(.|\n)*: Issue in getting file fd, err: \\{20, .+\\}\n"));

  remover.closeTemporaryLogFile();
  EXPECT_EQ(machine.readFile(kTemporaryFolder), "not a folder");
  EXPECT_THAT(systemLog(), Not(HasSubstr("Removing file")));
}

TEST_F(UninstallLogTest, IsDeletedWhenApplicationSupportCannotBeMade) {
  const std::string temporary = remover.context().log().filePath;
  std::filesystem::remove_all(machine.host("/Library/Application Support"));
  machine.writeFile("/Library/Application Support", "not a folder");

  remover.closeTemporaryLogFile();

  EXPECT_FALSE(machine.exists(temporary));
  const std::string log = systemLog();
  EXPECT_THAT(log, HasSubstr(": Error while trying to get application support directory: "));
  EXPECT_THAT(log, HasSubstr(": Removing file " + temporary + " due to preceding error\n"));
}

TEST_F(UninstallLogTest, IsDeletedWhenTheMoveFails) {
  const std::string temporary = remover.context().log().filePath;
  const std::string destination =
      "/Library/Application Support/" + std::filesystem::path(temporary).filename().string();
  machine.writeFile(destination, "in the way");

  remover.closeTemporaryLogFile();

  EXPECT_FALSE(machine.exists(temporary));
  EXPECT_EQ(machine.readFile(destination), "in the way");
  const std::string log = systemLog();
  EXPECT_THAT(log, HasSubstr(": Error while trying to move log file to " + destination + " from " +
                             temporary + ", err: "));
  EXPECT_THAT(log, HasSubstr(": Removing file " + temporary + " due to preceding error\n"));
}

TEST_F(UninstallLogTest, ALogThatCannotBeMadeReadOnlyIsReportedAndRemoved) {
  remover.context().log().filePath = "/Library/Application Support/gone/Uninst-x.log";
  EXPECT_FALSE(remover.changeAttributesOfTempLogFile());
  const std::string log = systemLog();
  EXPECT_THAT(log, HasSubstr(": Error in trying to set attributes of log file to read-only\n"));
  EXPECT_THAT(log, HasSubstr(": Error in trying to remove log file at "
                             "/Library/Application Support/gone/Uninst-x.log, error: "));
}

TEST_F(UninstallLogTest, ClosingWithoutAnOpenLogDoesNothing) {
  TFRemoverTool fresh(machine.services());
  fresh.context().log().filePath = remover.context().log().filePath;
  fresh.closeTemporaryLogFile();
  EXPECT_TRUE(machine.exists(remover.context().log().filePath));
  EXPECT_EQ(fresh.context().log().filePath, remover.context().log().filePath);
}

// ---- status words

constexpr std::string_view kStatusKeys[] = {
    uninstall_log::kRemoved,
    uninstall_log::kFileMissing,
    uninstall_log::kErrorRemovingFile,
    uninstall_log::kError,
    uninstall_log::kMissingDirectory,
    uninstall_log::kKAMUninstallFailed,
    uninstall_log::kKAMUninstallSucceeded,
};

TEST_F(UninstallLogTest, StatusWordsComeFromTheCleanerToolsTable) {
  remover.setUninstallerAppBundle(machine.installCleanerTool());
  const auto table = platform::parseStringsTable(machine.readFile(
      "/Applications/QuilCleanerTool.app/Contents/Resources/en.lproj/Localizable.strings"));
  ASSERT_TRUE(table);
  for (const auto key : kStatusKeys) {
    const auto translation = table->find(std::string(key));
    ASSERT_NE(translation, table->end()) << "no translation for " << key;
    EXPECT_EQ(remover.context().log().localizedStatus(key), translation->second);
  }
  EXPECT_EQ(remover.context().log().localizedStatus("NotAStatusKey"), "NotAStatusKey");

  remover.deleteAtPath("/Library/Caches/nothing");
  EXPECT_EQ(uninstallLog(), table->at("FileMissing") + " /Library/Caches/nothing.\n");
}

TEST_F(UninstallLogTest, WithoutTheCleanerToolStatusWordsAreTheirKeys) {
  remover.setUninstallerAppBundle("/Applications/QuilCleanerTool.app");
  EXPECT_FALSE(remover.uninstallerAppBundle());
  for (const auto key : kStatusKeys) EXPECT_EQ(remover.context().log().localizedStatus(key), key);

  machine.writeFile("/Library/Caches/x", "x");
  remover.deleteAtPath("/Library/Caches/x");
  remover.deleteAtPath("/Library/Caches/x");
  EXPECT_EQ(uninstallLog(), "Removed /Library/Caches/x.\nFileMissing /Library/Caches/x.\n");
}

}  // namespace
