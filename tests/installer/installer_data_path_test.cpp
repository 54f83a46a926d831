/*
 * Checks how the path of a track's install-info property list is put together: a named track adds
 * a folder, an empty one adds none, and no track gives no path at all.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Installers/Common/src/InstallerUtils.h"
#include "simulator/testing/test_machine.h"

namespace {

TEST(InstallerDataPath, NamesTheTracksFileWhetherOrNotItExists) {
  quiltest::TestMachine machine;
  struct Case {
    std::optional<std::string> track;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"KX",
       "/Library/Application Support/Korvath/Quillar/KX/Preferences/"
       "com.korvath.quillar.installinfo.plist"},
      {"11",
       "/Library/Application Support/Korvath/Quillar/11/Preferences/"
       "com.korvath.quillar.installinfo.plist"},
      {"",
       "/Library/Application Support/Korvath/Quillar/Preferences/"
       "com.korvath.quillar.installinfo.plist"},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetPlistPathForNonPersistentInstallerData(machine.services(), c.track), c.expected)
        << c.track.value_or("(no track)");
  // Asking for the path must not create folders, and none existed while the answers above were
  // given.
  EXPECT_FALSE(machine.exists("/Library/Application Support/Korvath"));
}

}  // namespace
