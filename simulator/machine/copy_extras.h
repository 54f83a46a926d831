// What a product copy brings beyond its bundle, file list and receipts: the
// sources it hands the shared components over from, and the leftovers its
// product shares among its copies. Both laid out from the remover's own
// tables (protocol/HandedOverComponents.h, ProductLeftovers.h).
#pragma once

#include <string>
#include <vector>

#include "platform/result.h"
#include "simulator/machine/machine_files.h"
#include "simulator/machine/user_database.h"

namespace simulator {

struct PlacedCopy {
  bool editor;
  std::string appPath;        // where the bundle is now
  std::string holdingFolder;  // where the copy was installed
  // "Q11" for major version 11, else the track.
  std::string stagingTrack;
};

// The browser plug-ins inside the bundle and the plug-in preference naming
// the copy; an editor copy's staged Firefox pieces and the self-heal files
// of its refinex application, a viewer copy's staged messaging host.
platform::Status installHandOverSources(MachineFiles& machine, const PlacedCopy& copy);

// Each person's items of the product that are missing, and the one shared
// folder of the product that nothing else it installs fills.
platform::Status installLeftovers(MachineFiles& machine, bool editor,
                                  const std::vector<MachineUser>& people);

}  // namespace simulator
