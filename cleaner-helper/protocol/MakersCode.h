// The maker's code that the programs run or load from outside their own
// executables: a copy's remover tool (which may lie in a user's trash), the
// updater's uninstaller and the deployment library, which both the helper
// and the tool's running check load. Each must be the maker's, signed with
// the leaf certificate the helper's own clients carry, under its own
// identifier.
#pragma once

#include "platform/code_signing.h"

const platform::CodeRequirement& RemoverToolRequirement();
const platform::CodeRequirement& UpdaterUninstallerRequirement();
const platform::CodeRequirement& DeploymentLibraryRequirement();
