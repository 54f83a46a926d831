// What the tool itself does around the helper's run, for a removal's plan:
// the right it asks for, the helper it installs, and afterwards the
// registrations it forgets and the log it moves (as CleanerController's
// removeApps and the end of a run do).
#pragma once

#include <vector>

#include "cleaner-helper/plan/RemovalPlan.h"
#include "platform/services.h"
#include "protocol/CleanerRequest.h"

struct ToolSteps {
  std::vector<PlannedItem> before;
  std::vector<PlannedItem> after;
};

// A journaled run forgets no registration: its restore could not put one back.
ToolSteps PlanToolSteps(const platform::Services& services, const cleaner::CleanerRequest& request,
                        bool journaled);
