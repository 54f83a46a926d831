// What the command line prints of a removal plan: the items under each copy
// for a person, or one JSON document for management tools.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/CommandLineReport.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/ToolSteps.h"
#include "cleaner-helper/RemovalPlan.h"

void PrintRemovalPlan(std::ostream& out, const RemovalPlan& plan, const ToolSteps& tool,
                      const std::vector<ProductCopy>& copies, const std::vector<ProductCopy>& kept);
std::string RemovalPlanJson(const RemovalPlan& plan, const ToolSteps& tool,
                            const std::vector<ProductCopy>& copies,
                            const std::vector<ProductCopy>& kept);
