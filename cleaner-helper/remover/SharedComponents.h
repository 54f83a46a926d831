// Browser plug-ins, Chrome extension files and print components. These
// remove whatever else uses them; the uninstall sequence asks first.
#pragma once

#include "cleaner-helper/remover/RemovalContext.h"
#include "platform/services.h"

// The four browser items.
void DeleteBrowserPlugins(RemovalContext& context);
void DeleteChromeExtensionComponents(const platform::Services& services);
void DeleteBetaChromeExtensionComponents(const platform::Services& services);
// Before the beta files go, a user who had the beta extension gets the
// production one.
void CopyProdExtensionJson(const platform::Services& services);
void DeletePrintComponents(RemovalContext& context);
