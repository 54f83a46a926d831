// What the command line prints of a removal plan: the items under each copy
// for a person, or one JSON document for management tools.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineReport.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ToolSteps.h"
#include "cleaner-helper/plan/RemovalPlan.h"

// What a journaled run's quarantine would take (--plan --journal).
struct QuarantinePlan {
  std::uint64_t bytes = 0;
  // Why the run would not start; none when there is room.
  std::optional<std::string> lacksRoom;
  // The maker's programs and libraries the plan runs, which a journaled run
  // does not: what they would remove stays, unless the helper's own steps
  // after them remove it.
  std::vector<std::string> notRun;
};

QuarantinePlan QuarantinePlanOf(const RemovalPlan& plan, std::uint64_t bytes,
                                std::optional<std::string> lacksRoom);

void PrintRemovalPlan(std::ostream& out, const RemovalPlan& plan, const ToolSteps& tool,
                      const std::vector<ProductCopy>& copies, const std::vector<ProductCopy>& kept,
                      const std::optional<QuarantinePlan>& quarantine = std::nullopt);
// The whole document of --plan; a plan that stopped before it was made has
// no steps.
std::string RemovalPlanDocument(const RemovalPlan& plan, const ToolSteps& tool,
                                const std::vector<ProductCopy>& copies,
                                const std::vector<ProductCopy>& kept,
                                const std::optional<RunFailure>& failure,
                                const std::optional<QuarantinePlan>& quarantine = std::nullopt);
