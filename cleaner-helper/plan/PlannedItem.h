// One item of a removal plan: what a served run would do to one thing of
// the machine, and how that thing stands when the run comes to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/recording/recorded_change.h"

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
  // A program or library of the maker's that would run, which a journaled
  // run does not run: what it changes could not be kept.
  bool makersCode = false;

  bool operator==(const PlannedItem&) const = default;
};

std::string_view NameOf(PlannedItem::Action action);
std::string_view NameOf(platform::recording::Presence presence);
