#include "cleaner-helper/plan/PlannedItem.h"

using platform::recording::Presence;

std::string_view NameOf(PlannedItem::Action action) {
  switch (action) {
    case PlannedItem::Action::Remove:
      return "remove";
    case PlannedItem::Action::Forget:
      return "forget";
    case PlannedItem::Action::Change:
      return "change";
    case PlannedItem::Action::HandOver:
      return "hand over";
    case PlannedItem::Action::Run:
      return "run";
  }
  return "";
}

std::string_view NameOf(Presence presence) {
  switch (presence) {
    case Presence::Present:
      return "present";
    case Presence::Missing:
      return "missing";
    case Presence::Unreadable:
      return "unreadable";
    case Presence::MadeByRun:
      return "made by the run";
  }
  return "";
}
