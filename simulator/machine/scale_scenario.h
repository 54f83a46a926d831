// A machine of the size a managed fleet's Macs reach, for the benchmarks:
// many people, each with the per-user items the products leave (preference
// files with track keys, support folders, caches of many files, Chrome and
// Office per-user files, a trash), editor and viewer copies of several
// tracks, and as many other applications as launch services knows on such
// a Mac. Laid in seconds: the caches are filled in bulk (bulk_entries.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/result.h"
#include "simulator/machine/machine_builder.h"

namespace simulator {

struct ScaleScenario {
  // "user0001", "user0002", ...: the first is the administrator at the
  // console, the others standard users.
  std::size_t users = 10;
  // Entries each person's caches of the two products hold, half in each.
  std::size_t cacheEntriesPerUser = 1000;
  // Plain files in each person's trash.
  std::size_t trashItemsPerUser = 3;
  // Other applications registered with launch services, beside the
  // copies and Office; one in ten views PDF documents.
  std::size_t otherApplications = 0;
  bool trustTestSigning = false;
};

struct ScaleMachine {
  std::vector<std::string> editorCopies;
  std::vector<std::string> viewerCopies;
  std::string cleanerTool;
  // The two cache folders of each person, in the order of the users.
  std::vector<std::string> cacheFolders;
};

// Lays the scenario into an empty or missing root.
platform::Result<ScaleMachine> layScaleScenario(MachineBuilder& builder,
                                                const ScaleScenario& scenario);

// "user0001" for 1.
std::string scaleUserName(std::size_t number);

}  // namespace simulator
