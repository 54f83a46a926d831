// The maker's code that the helper runs or loads from outside its own
// executable: a copy's remover tool (which may lie in a user's trash), the
// updater's uninstaller and the deployment library. Each runs with root's
// rights, so each must be the maker's, signed with the leaf certificate the
// helper's own clients carry, under its own identifier.
#pragma once

#include "platform/code_signing.h"

const platform::CodeRequirement& RemoverToolRequirement();
const platform::CodeRequirement& UpdaterUninstallerRequirement();
const platform::CodeRequirement& DeploymentLibraryRequirement();
