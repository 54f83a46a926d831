// What the command line prints of a removal plan: the items under each copy
// for a person, or one JSON document for management tools.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineReport.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ToolSteps.h"
#include "cleaner-helper/plan/RemovalPlan.h"

void PrintRemovalPlan(std::ostream& out, const RemovalPlan& plan, const ToolSteps& tool,
                      const std::vector<ProductCopy>& copies, const std::vector<ProductCopy>& kept);
// The whole document of --plan; a plan that stopped before it was made has
// no steps.
std::string RemovalPlanDocument(const RemovalPlan& plan, const ToolSteps& tool,
                                const std::vector<ProductCopy>& copies,
                                const std::vector<ProductCopy>& kept,
                                const std::optional<RunFailure>& failure);
