// How the end of a served run settles the components the copies share: by
// the copy that is to own them now, if any.
#pragma once

#include <optional>
#include <string>

#include "platform/services.h"

struct SharedComponentsSettlement {
  // Receives the browser plug-ins, the Firefox extension and the print
  // components; none when no copy of either product is left.
  std::optional<std::string> owner;
  // The owner receives the Office add-ins too.
  bool officeAddIns = false;
  // No copy of the product is left, so its leftovers go.
  bool editorLeftoversGo = false;
  bool viewerLeftoversGo = false;
};

// A viewer copy leaves the editor's leftovers to go; any other owner, one
// whose bundle does not open included, keeps everything. An owner gets the
// add-ins only with a track, unless its unified installation is a
// single-client one that does not run in editor mode.
SharedComponentsSettlement SettlementFor(const platform::Services& services,
                                         const std::optional<std::string>& owner);
