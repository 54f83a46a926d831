// The maker's application manager: the copy's reference to it goes, then its
// deployment library, from the cleaner tool's bundle, uninstalls it.
#pragma once

#include "cleaner-helper/remover/RemovalContext.h"

void UninstallKAM(RemovalContext& context);
