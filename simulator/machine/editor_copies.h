// The builder's side of what an editor copy installs beside its file list.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"
#include "protocol/EditorInstallation.h"
#include "simulator/machine/machine_files.h"

namespace simulator {

// The receipt a copy of `track` leaves for `package`: its template with the
// track, "sca*" as "sca" and a wildcard part as "editor", an identifier the
// remover's pattern matches.
std::string InstalledPackageIdentifier(const cleaner::EditorPackage& package,
                                       std::string_view track);

// The updater and its uninstaller, which copies of both products bring.
platform::Status installUpdater(MachineFiles& machine);

}  // namespace simulator
