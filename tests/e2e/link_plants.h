// What a standard user leaves at a place a root run will reach: links to
// root's own items, out of the machine, to nothing, and a hard link to a
// file only root may read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "simulator/testing/test_machine.h"

namespace quiltest {

enum class PlantKind {
  // To a root-only copy of the file that was there (else a root-only
  // file), or for a folder to a root-only folder holding items named as the
  // run looks for them below it.
  LinkToRootsOwn,
  // Up through ".." past the machine's root, to a folder on the host.
  LinkOutOfTheRoot,
  // To a missing item in a root-only folder, which a writer following it
  // would make.
  DanglingLink,
  // To the file LinkToRootsOwn would reach. The kernel lets a user
  // hard-link a file they do not own unless fs.protected_hardlinks is set;
  // made as root, as if it were not.
  HardLinkToRootsFile,
};
inline constexpr PlantKind kPlantKinds[] = {PlantKind::LinkToRootsOwn, PlantKind::LinkOutOfTheRoot,
                                            PlantKind::DanglingLink,
                                            PlantKind::HardLinkToRootsFile};
std::string_view nameOf(PlantKind kind);

// Root's folder that the plants point into, and what its files that are
// not copies of the user's hold.
inline constexpr const char* kRootsOwnFolder = "/private/var/db/roots-own";
inline constexpr const char* kRootOnlyText = "root only";

struct Plant {
  std::string macPath;
  PlantKind kind;
  // Whether the run expects a folder there.
  bool folder;
  // The paths below `macPath`, relative to it, that the run looks for: a
  // folder link's target holds each.
  std::vector<std::string> soughtBelow;
  // The host folder that LinkOutOfTheRoot reaches.
  std::string outsideFolder;
};

// Lays root's folder with its root-only file once, on a machine that copies
// are made of.
void LayRootsOwnItems(TestMachine& machine);

// Puts `plant` in place on `machine` as `user` would have: what is at its
// path goes, missing folders on the way are made as the user's, and a link
// is the user's.
void PlantAs(TestMachine& machine, const Plant& plant, const simulator::MachineUser& user);

}  // namespace quiltest
