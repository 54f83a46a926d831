// The maker's code that the programs run or load from outside their own
// executables: a copy's remover tool (which may lie in a user's trash), the
// updater's uninstaller and the deployment library, which both the helper
// and the tool's running check load. Each must be the maker's, signed with
// the leaf certificate the helper's own clients carry, under its own
// identifier.
#pragma once

#include <optional>
#include <string_view>

#include "platform/code_signing.h"

const platform::CodeRequirement& RemoverToolRequirement();
const platform::CodeRequirement& UpdaterUninstallerRequirement();
const platform::CodeRequirement& DeploymentLibraryRequirement();
// A bundle the maker sealed under its identifier (a product's copy, the
// refinex application beside an editor copy); none for an identifier no
// requirement can name.
std::optional<platform::CodeRequirement> MakersBundleRequirement(std::string_view bundleIdentifier);
