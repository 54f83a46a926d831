// The complete removal of one editor copy: an ordered list of steps over
// the removal context, each of which runs whatever the steps before it did
// and logs its own outcome. It reports nothing.
#pragma once

#include <string>

#include "cleaner-helper/remover/RemovalContext.h"

void UninstallQuillar(RemovalContext& context, const std::string& appPath,
                      const std::string& cleanerPath);
