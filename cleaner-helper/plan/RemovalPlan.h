// What a served run would do to the machine, item by item, before anything
// is done: the helper's own steps run in this process on services that
// record every change instead of making it, over the real machine, so that
// the plan and the run cannot part ways.
#pragma once

#include <string>
#include <vector>

#include "cleaner-helper/plan/PlannedItem.h"
#include "platform/services.h"
#include "protocol/CleanerRequest.h"

struct PlannedSteps {
  // The copy; empty for the end of the run.
  std::string appPath;
  std::vector<PlannedItem> items;
};

struct RemovalPlan {
  // In the order the run takes them.
  std::vector<PlannedSteps> copies;
  PlannedSteps endOfRun;
  // Places this process may not look into: what lies there is planned on
  // the assumption that it is there, and the run decides.
  std::vector<std::string> unreadable;

  // Every path an item names, sources included, the copies' and the end's,
  // without repeats.
  std::vector<std::string> touchedPaths() const;
};

// The plan of serving `request` as root, the copies it names removed and
// every other copy kept. Needs no privileges and changes nothing; children
// are not started and nothing is waited for.
RemovalPlan PlanRemoval(const platform::Services& services, const cleaner::CleanerRequest& request);
