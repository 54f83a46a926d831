// The plan of a removal against the removal itself, on one machine: what the
// plan says goes is what the real helper then removes. Besides, the run
// removes only what the plan names otherwise: the receipts pkgutil forgets by
// the plan's patterns, and what the code the plan would run removes (named
// in each case). The helper's own installation is made and removed by the
// run, so the machine holds it neither before nor after.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "cleaner-helper/plan/RemovalPlan.h"
#include "protocol/EditorInstallation.h"
#include "tests/e2e/helper_run.h"
#include "tests/support/machine_manifest.h"

namespace quiltest {
namespace {

using platform::recording::Presence;
using ::testing::IsEmpty;

constexpr const char* kReceipts = "/private/var/db/receipts/";

std::vector<PlannedItem> itemsOf(const RemovalPlan& plan) {
  std::vector<PlannedItem> items;
  for (const PlannedSteps& steps : plan.copies)
    items.insert(items.end(), steps.items.begin(), steps.items.end());
  items.insert(items.end(), plan.endOfRun.items.begin(), plan.endOfRun.items.end());
  return items;
}

// What the plan removes of the machine as it is, and does not put back
// later (a component handed over again, a preference file written anew).
std::set<std::string> gonePaths(const RemovalPlan& plan) {
  const std::vector<PlannedItem> items = itemsOf(plan);
  std::set<std::string> paths;
  for (auto item = items.begin(); item != items.end(); ++item) {
    if (item->action != PlannedItem::Action::Remove || item->presence != Presence::Present)
      continue;
    const bool putBack = std::any_of(item + 1, items.end(), [&](const PlannedItem& later) {
      return later.path == item->path && (later.action == PlannedItem::Action::HandOver ||
                                          later.action == PlannedItem::Action::Change);
    });
    if (!putBack) paths.insert(item->path);
  }
  return paths;
}

// The topmost of `paths`: what lies inside a planned removal goes with it.
std::set<std::string> topmost(const std::set<std::string>& paths) {
  std::set<std::string> result;
  for (const std::string& path : paths) {
    const bool inside = std::any_of(result.begin(), result.end(), [&](const std::string& outer) {
      return path.starts_with(outer + "/");
    });
    if (!inside) result.insert(path);
  }
  return result;
}

// A folder the run took because it was empty by then, which the plan cannot
// see when what would run is to empty it: it counts as what it held, each
// of which the plan must name. The folder itself the run alone decides.
std::set<std::string> asPlannable(const std::set<std::string>& removed,
                                  const std::set<std::string>& planned,
                                  const MachineManifest& before) {
  std::set<std::string> result;
  for (const std::string& path : removed) {
    std::vector<std::string> held;
    if (!planned.contains(path))
      for (const auto& [item, description] : before.items())
        if (item.starts_with(path + "/") && item.find('/', path.size() + 1) == std::string::npos)
          held.push_back(item);
    if (held.empty())
      result.insert(path);
    else
      result.insert(held.begin(), held.end());
  }
  return result;
}

std::vector<std::string> without(const std::set<std::string>& these,
                                 const std::set<std::string>& those) {
  std::vector<std::string> left;
  std::set_difference(these.begin(), these.end(), those.begin(), those.end(),
                      std::back_inserter(left));
  return left;
}

std::vector<std::string> forgetPatterns(const RemovalPlan& plan) {
  std::vector<std::string> patterns;
  for (const PlannedSteps& steps : plan.copies)
    for (const PlannedItem& item : steps.items)
      if (item.action == PlannedItem::Action::Forget && !item.path.starts_with('/'))
        patterns.push_back(item.path);
  return patterns;
}

// A receipt (or its bill of materials) that pkgutil forgets by a planned
// pattern.
bool isForgottenReceipt(const std::string& path, const std::vector<std::string>& patterns) {
  if (!path.starts_with(kReceipts)) return false;
  std::string identifier = path.substr(std::string_view(kReceipts).size());
  identifier = identifier.substr(0, identifier.rfind('.'));
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
    return std::regex_match(identifier, std::regex(pattern, std::regex::extended));
  });
}

// Two editor copies of two tracks, a viewer copy and Office, on the
// default machine of an administrator at the console and a standard user.
struct DemoMachine {
  DemoMachine() : machine(MachineOptions{.trustTestSigning = true}) {
    installToolBundle(machine, SenderKind::SignedTool);
    editors = {machine.installQuillar({.track = "KX", .version = "21.001.20145"}),
               machine.installQuillar({.track = "Trunk", .version = "24.002.20191"})};
    viewer = machine.installPerusa({.track = "KX", .version = "21.001.20145"});
    for (const auto application :
         {simulator::OfficeApplication::Word, simulator::OfficeApplication::PowerPoint,
          simulator::OfficeApplication::Excel})
      machine.installOfficeApplication({.application = application, .version = "16.66.1"});
  }

  HelperRun serve(const cleaner::CleanerRequest& request) {
    std::vector<std::string> arguments = {"--delay", "2"};
    for (const auto& copy : request.quillarPaths())
      arguments.insert(arguments.end(), {"--quillar", copy});
    for (const auto& copy : request.perusaPaths())
      arguments.insert(arguments.end(), {"--perusa", copy});
    arguments.insert(arguments.end(), {"--cleaner", kToolBundle});
    return runHelper(machine, SenderKind::SignedTool, {arguments});
  }

  TestMachine machine;
  std::vector<std::string> editors;
  std::string viewer;
};

bool isInside(const std::string& path, const std::vector<std::string>& folders) {
  return std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
    return path == folder || path.starts_with(folder + "/");
  });
}

bool wouldRun(const RemovalPlan& plan, std::string_view program, std::string_view detail) {
  const std::vector<PlannedItem> items = itemsOf(plan);
  return std::any_of(items.begin(), items.end(), [&](const PlannedItem& item) {
    return item.action == PlannedItem::Action::Run && item.path.ends_with(program) &&
           item.detail.find(detail) != std::string::npos;
  });
}

// What the code the plan would run removes, beyond what the plan says the
// helper removes whatever that code does: the deployment library uninstalls
// the application manager once no editor copy is left (its application and
// inventory, the references the plan removes included). The updater's
// uninstaller runs only once no copy it serves is left, and takes its own
// folder, which the end of the run removes anyway then.
const std::string kDeploymentLibrary(cleaner::kDeploymentLibraryName);

struct Case {
  bool keepTrunkEditor;
  std::vector<std::pair<std::string, std::string>> removedByWhatWouldRun;  // path, program
};

void expectThePlanRemovesWhatTheRunRemoves(const Case& test) {
  DemoMachine demo;
  cleaner::CleanerRequest request{{demo.editors[0]}, {demo.viewer}, kToolBundle};
  if (!test.keepTrunkEditor) request.quillarPaths().push_back(demo.editors[1]);

  const MachineManifest before = MachineManifest::of(demo.machine.hostRoot());
  const RemovalPlan plan = PlanRemoval(demo.machine.services(), request);
  const MachineManifest planned = MachineManifest::of(demo.machine.hostRoot());
  EXPECT_THAT(before.changesOutside(planned, {}), IsEmpty()) << "the plan changes nothing";
  ASSERT_EQ(plan.copies.size(), request.quillarPaths().size() + 1);
  EXPECT_TRUE(
      wouldRun(plan, kDeploymentLibrary, "would call dpl_uninstallKorvathApplicationManager"));
  std::vector<std::string> removedByWhatWouldRun;
  for (const auto& [path, program] : test.removedByWhatWouldRun) {
    EXPECT_TRUE(wouldRun(plan, program, "would")) << program;
    removedByWhatWouldRun.push_back(path);
  }
  EXPECT_THAT(plan.unreadable, IsEmpty()) << "root looks everywhere";

  const HelperRun run = demo.serve(request);
  ASSERT_EQ(run.helperExitStatus, 0);
  const MachineManifest after = MachineManifest::of(demo.machine.hostRoot());

  const std::vector<std::string> patterns = forgetPatterns(plan);
  std::set<std::string> removed;
  for (const std::string& path : before.goneIn(after))
    if (!isForgottenReceipt(path, patterns) && !isInside(path, removedByWhatWouldRun))
      removed.insert(path);
  std::set<std::string> toRemove;
  for (const std::string& path : topmost(gonePaths(plan)))
    if (!isInside(path, removedByWhatWouldRun)) toRemove.insert(path);
  removed = asPlannable(removed, toRemove, before);
  std::erase_if(removed,
                [&](const std::string& path) { return isInside(path, removedByWhatWouldRun); });
  EXPECT_THAT(without(toRemove, removed), IsEmpty()) << "planned, not removed";
  EXPECT_THAT(without(removed, toRemove), IsEmpty()) << "removed, not planned";
  EXPECT_GT(removed.size(), 20u) << "a comparison of next to nothing";
  for (const std::string& path : removedByWhatWouldRun) EXPECT_FALSE(after.holds(path)) << path;

  // What a sweep of the run's paths takes from the plan.
  const std::vector<std::string> touched = plan.touchedPaths();
  for (const std::string& path : removed) EXPECT_TRUE(isInside(path, touched)) << path;
}

TEST(RemovalPlanTest, OfEveryCopyRemovesWhatTheRunRemoves) {
  expectThePlanRemovesWhatTheRunRemoves(
      {false,
       {{std::string(cleaner::kApplicationManagerFolder), kDeploymentLibrary},
        {"/Library/Application Support/Korvath/KorvathApplicationManager", kDeploymentLibrary}}});
}

// The updater, its uninstaller not run, stays with the copy it serves.
TEST(RemovalPlanTest, WithACopyKeptRemovesWhatTheRunRemoves) {
  expectThePlanRemovesWhatTheRunRemoves({true, {}});
}

}  // namespace
}  // namespace quiltest
