#include <gtest/gtest.h>

#include "cleaner-helper/remover/TFRemoverTool.h"
#include "tests/support/scratch_root.h"

namespace {

TEST(RemoverObject, StartsEmptyWithoutALogStream) {
  const quiltest::ScratchRoot root;
  const TFRemoverTool remover(root.services());
  EXPECT_EQ(remover.theAppPath, "");
  EXPECT_EQ(remover.theAppParentPath, "");
  EXPECT_EQ(remover.logFD, nullptr);
}

TEST(RemoverObject, SetAppPathKeepsTheParentFolderInStep) {
  const quiltest::ScratchRoot root;
  TFRemoverTool remover(root.services());
  remover.setAppPath("/Applications/Korvath Quillar KX/Quillar.app");
  EXPECT_EQ(remover.theAppParentPath, "/Applications/Korvath Quillar KX");

  remover.theAppParentPath = "/changed";
  remover.setAppPath("/Applications/Korvath Quillar KX/Quillar.app");
  EXPECT_EQ(remover.theAppParentPath, "/changed") << "the same path changes nothing";

  remover.setAppPath("/Volumes/Backup/Quillar.app");
  EXPECT_EQ(remover.theAppPath, "/Volumes/Backup/Quillar.app");
  EXPECT_EQ(remover.theAppParentPath, "/Volumes/Backup");
}

}  // namespace
