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
};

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
