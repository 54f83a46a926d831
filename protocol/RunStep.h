// What the helper is doing after the last copy's removal: the end of a
// served run takes as long as the machine has people, and a bar that stands
// still for that long looks like a hang. Each step travels as the user
// information of one step notification.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/plist.h"

namespace cleaner {

struct RunStep {
  enum class Kind {
    ChoosingOwner,    // which copy is to own the shared components
    HandOver,         // `component` to the copy at `appPath`
    SharedLeftovers,  // the products' folders that no copy needs any more
    PersonCleanUp,    // the leftovers of `user`, `index` of `count`, from 1
    SelfRemoval,      // the helper's own installation
  };
  enum class Component {
    BrowserPlugins,
    FirefoxExtension,
    PrintComponents,
    WordAddIn,
    PowerPointAddIn,
    ExcelAddIn,
  };

  Kind kind = Kind::ChoosingOwner;
  Component component = Component::BrowserPlugins;
  std::string appPath;
  std::string user;
  std::int64_t index = 0;
  std::int64_t count = 0;

  static RunStep handOver(Component component, std::string owner);
  static RunStep personCleanUp(std::string user, std::int64_t index, std::int64_t count);

  bool operator==(const RunStep&) const = default;
};

platform::plist::Dictionary UserInfoOf(const RunStep& step);
// None for anything the helper does not send: an unknown step or
// component, a missing member, a count that does not hold its index.
std::optional<RunStep> RunStepFrom(const platform::plist::Dictionary& userInfo);

}  // namespace cleaner
