#include <gtest/gtest.h>

#include <string>

#include "cleaner-helper/primitives/ProtectedPaths.h"

namespace {

struct PathCase {
  std::string path;
  bool isProtected;
};

TEST(ProtectedPaths, TheTable) {
  const PathCase cases[] = {
      // Nothing that is not plainly absolute.
      {"", true},
      {"Applications/Tool.app", true},
      {"/Applications/../System", true},
      {"/Applications/./Tool.app", true},
      {"/Library/Caches/..", true},
      // The root and every top-level folder, however spelled.
      {"/", true},
      {"//", true},
      {"/Applications", true},
      {"/Applications/", true},
      {"//Users", true},
      {"/cores", true},
      {"/Unknown", true},
      {"/private", true},
      {"/private/var", true},
      {"/private/tmp", true},
      {"/tmp", true},
      {"/var", true},
      // The system's own trees, all of them.
      {"/System/Library/Extensions/Driver.kext", true},
      {"/usr/lib/libSystem.dylib", true},
      {"/bin/sh", true},
      {"/sbin/launchd", true},
      {"/private/etc/hosts", true},
      {"/etc/hosts", true},
      // But a tool's item below a folder of /usr/local may go.
      {"/usr/local", true},
      {"/usr/local/bin", true},
      {"/usr/local/bin/quillar", false},
      {"/usr/local/korvath/bin", false},
      // The folders that hold every product's items, and what holds them.
      {"/Library/Preferences", true},
      {"/Library/Application Support", true},
      {"/Library/Application Support/Korvath", true},
      {"/Users/alice", true},
      {"/Users/alice/", true},
      {"/Users/alice/Library", true},
      {"/Users/alice/Library/Preferences", true},
      {"/Users/alice/Library/Application Support", true},
      {"/Users/alice/Library/Application Support/Korvath", true},
      {"/Volumes/Backup", true},
      // What the products leave.
      {"/Applications/Korvath Perusa.app", false},
      {"/Applications/Korvath Quillar KX", false},
      {"/Library/Application Support/Korvath/Quillar/KX", false},
      {"/Library/Preferences/com.korvath.Quillar.Installer.KX.plist", false},
      {"/Users/alice/Library/Preferences/com.korvath.Quillar.Pro.plist", false},
      {"/Users/alice/Library/Application Support/Korvath/Quillar", false},
      {"/Volumes/Backup/Applications/Korvath Perusa.app", false},
      {"/private/tmp/QuilCleanerTool.log", false},
      {"/tmp/QuilCleanerTool.log", false},
      {"/private/var/folders/0/T/Uninst-x.log", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsProtectedPath(c.path), c.isProtected) << "\"" << c.path << "\"";
}

}  // namespace
