// What a served run would do to the machine, item by item, before anything
// is done: the helper's own steps run in this process on services that
// record every change instead of making it, over the real machine, so that
// the plan and the run cannot part ways.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/recording/recorded_change.h"
#include "platform/services.h"
#include "protocol/CleanerRequest.h"

struct PlannedItem {
  enum class Action {
    Remove,
    // Receipts and launch-services registrations.
    Forget,
    // Preferences, modes, owners, files written.
    Change,
    // Shared components and Office add-ins given to the copy that stays.
    HandOver,
    // A child program or a library call, whose outcome the plan cannot know.
    Run,
  };
  Action action;
  // The item, or the program that would run; for receipts, the pattern.
  std::string path;
  // None where a child program finds the items (receipts of a pattern).
  std::optional<platform::recording::Presence> presence;
  // What becomes of it, for a person to read; may be empty.
  std::string detail;
  // Where a copy or a move takes it from; empty for other actions.
  std::string source;

  bool operator==(const PlannedItem&) const = default;
};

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

std::string_view NameOf(PlannedItem::Action action);
std::string_view NameOf(platform::recording::Presence presence);
