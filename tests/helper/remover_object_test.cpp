/*
 * Checks the context a new remover starts with, and how setting the application path fills in the
 * folder around it.
 */
#include <gtest/gtest.h>

#include "cleaner-helper/remover/TFRemoverTool.h"
#include "tests/support/scratch_root.h"

namespace {

TEST(RemoverObject, StartsEmptyWithoutALogStream) {
  const quiltest::ScratchRoot root;
  const TFRemoverTool remover(root.services());
  EXPECT_EQ(remover.context().copy.target.appPath, "");
  EXPECT_EQ(remover.context().copy.target.parentPath, "");
  EXPECT_EQ(remover.context().log().stream, nullptr);
}

TEST(RemoverObject, SetAppPathKeepsTheParentFolderInStep) {
  const quiltest::ScratchRoot root;
  TFRemoverTool remover(root.services());
  remover.setAppPath("/Applications/Korvath Quillar KX/Quillar.app");
  EXPECT_EQ(remover.context().copy.target.parentPath, "/Applications/Korvath Quillar KX");

  // The hand-written value shows whether the folder is worked out again. Setting the same path
  // leaves "/changed" in place, while a different path replaces it with that path's own parent,
  // "/Volumes/Backup".
  remover.context().copy.target.parentPath = "/changed";
  remover.setAppPath("/Applications/Korvath Quillar KX/Quillar.app");
  EXPECT_EQ(remover.context().copy.target.parentPath, "/changed") << "the same path changes nothing";

  remover.setAppPath("/Volumes/Backup/Quillar.app");
  EXPECT_EQ(remover.context().copy.target.appPath, "/Volumes/Backup/Quillar.app");
  EXPECT_EQ(remover.context().copy.target.parentPath, "/Volumes/Backup");
}

}  // namespace
