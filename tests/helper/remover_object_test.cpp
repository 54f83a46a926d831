#include "cleaner-helper/TFRemoverTool.h"

#include <gtest/gtest.h>

namespace {

TEST(RemoverObject, StartsEmptyWithoutALogStream) {
  const TFRemoverTool remover;
  EXPECT_EQ(remover.theAppPath, "");
  EXPECT_EQ(remover.theAppParentPath, "");
  EXPECT_EQ(remover.logFD, nullptr);
}

TEST(RemoverObject, SetAppPathKeepsTheParentFolderInStep) {
  TFRemoverTool remover;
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
