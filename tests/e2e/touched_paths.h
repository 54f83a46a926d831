// Where a whole clean-up run reaches that a standard user could have put
// something of theirs first: the places a planted link is tried at.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/testing/test_machine.h"
#include "tests/support/machine_manifest.h"

namespace quiltest {

// Every path a run touched, as a clean run on a copy of the machine shows
// it: what it removed (the topmost of each tree), changed or made, and every
// path its log names, those it did not find included.
std::set<std::string> PathsARunTouched(const MachineManifest& before, const MachineManifest& after,
                                       std::string_view runLog);

// Whether `user` can put an item of theirs at `macPath` on `machine`: they
// may replace what is there, or make what is missing (with the folders on
// its way), by the owners and modes of the folders above it.
bool UserCanPlantAt(const TestMachine& machine, const std::string& macPath,
                    const simulator::MachineUser& user);

// The paths of `touched`, and the folders on their way, at which `user` can
// plant on `machine` (laid as the run found it), in order.
std::vector<std::string> TouchedUserWritablePaths(const TestMachine& machine,
                                                  const std::set<std::string>& touched,
                                                  const simulator::MachineUser& user);

// The paths of `reached` at which `user` can plant on `machine` that are
// neither in `planned` nor inside one of its paths: places a run reaches
// that its plan does not name.
std::vector<std::string> UnplannedUserWritablePaths(const TestMachine& machine,
                                                    const std::set<std::string>& reached,
                                                    const std::set<std::string>& planned,
                                                    const simulator::MachineUser& user);

// One of each group of `places` that the run treats alike: items it touched
// in the same folder, of the same type, that it changed in the same way and
// that its log names in the same lines. A folder on the way to what it
// touched is a group of its own.
std::vector<std::string> OnePlacePerTreatment(const std::vector<std::string>& places,
                                              const std::set<std::string>& touched,
                                              const MachineManifest& before,
                                              const MachineManifest& after,
                                              std::string_view runLog);

}  // namespace quiltest
