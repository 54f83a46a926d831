/*
 * Checks which requested paths are taken as copies of a product, and the exact reason given for
 * those that are skipped. The fixture lays out a real copy, another product, a plain file and a
 * link, and the table sends each path through ReasonToSkipRequestedCopy, where an empty optional
 * means the path is taken.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cleaner-helper/service/RequestedCopies.h"
#include "protocol/CleanerRequest.h"
#include "simulator/testing/test_machine.h"

namespace {

struct CopyCase {
  const char* label;
  std::string appPath;
  std::optional<std::string> reason;  // none: taken
};

class RequestedCopies : public testing::Test {
 protected:
  // No Gone.app is made here: a path in good form that does not exist is still taken.
  void SetUp() override {
    writeBundle("/Applications/Korvath Perusa.app", cleaner::kViewerBundleIdentifier);
    writeBundle("/Applications/Other.app", "com.example.Other");
    machine.writeFile("/Applications/Plain.app", "a file");
    machine.makeLink("/Applications/Link.app", "/Applications/Korvath Perusa.app");
  }

  void writeBundle(const std::string& bundle, std::string_view identifier) {
    machine.writeFile(bundle + "/Contents/Info.plist",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>CFBundleIdentifier</key><string>" +
                          std::string(identifier) + "</string></dict></plist>\n");
  }

  quiltest::TestMachine machine;
};

TEST_F(RequestedCopies, OnlyPlainPathsOfTheProductsCopiesAreTaken) {
  // The NUL case gives its length, 7 + 1 + 4 = 12, because the literal would otherwise end at the
  // NUL. The C1 literal is split so that the "2" after \x9b is not read as another hex digit. The
  // paths under /Users do not exist on this machine, and a missing copy is taken, so their reasons
  // must come from the text of the path and not from a lookup.
  const CopyCase cases[] = {
      {"a copy", "/Applications/Korvath Perusa.app", std::nullopt},
      {"a copy that is gone already", "/Applications/Gone.app", std::nullopt},
      {"relative", "Applications/Korvath Perusa.app", "not an absolute path"},
      {"a climb", "/Applications/../System.app", "the path holds \".\" or \"..\""},
      {"a dot", "/Applications/./Korvath Perusa.app", "the path holds \".\" or \"..\""},
      {"a NUL", std::string("/System\0.app", 12), "the path holds control characters"},
      {"a line break", "/Applications/A\n2026-01-01 - B.app", "the path holds control characters"},
      {"not an application", "/System", "not an application"},
      {"the root", "/", "not an application"},
      {"another product", "/Applications/Other.app", "not a copy of com.korvath.Perusa"},
      {"a file", "/Applications/Plain.app", "not an application folder"},
      {"a link to a copy", "/Applications/Link.app", "not an application folder"},
      {"not UTF-8", "/Users/sam/.Trash/Korvath\xff Perusa.app", "the path is not valid UTF-8"},
      {"a C1 code", "/Users/sam/.Trash/Korvath\xc2\x9b" "2J Perusa.app",
       "the path holds control characters"},
      {"too long", "/Users/sam/.Trash/" + std::string(1100, 'x') + ".app", "the path is too long"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        ReasonToSkipRequestedCopy(machine.files(), c.appPath, cleaner::kViewerBundleIdentifier),
        c.reason)
        << c.label;
  }
}

TEST_F(RequestedCopies, EachListTakesOnlyItsOwnProduct) {
  // The same bundle is taken in the table above, where the viewer's identifier is asked for.
  EXPECT_EQ(ReasonToSkipRequestedCopy(machine.files(), "/Applications/Korvath Perusa.app",
                                      cleaner::kEditorBundleIdentifier),
            "not a copy of com.korvath.Quillar.Pro");
}

}  // namespace
