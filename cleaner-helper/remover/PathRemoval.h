// The remover's elementary steps: one path, a file list, the product folder
// and what the Finder left in it, a person's preference key, package
// receipts, the product's own remover service. Each logs its outcome in the
// uninstall log and returns normally.
#pragma once

#include <optional>
#include <string>

#include "cleaner-helper/remover/RemovalContext.h"

// The folder an editor copy of `track` is installed in: "Korvath Quillar XI
// Pro" for version 11, "Korvath Quillar <track>" otherwise; none without a
// track.
std::optional<std::string> QuillarProductFolderName(const std::optional<std::string>& track);

void DeleteAtPath(RemovalContext& context, const std::string& path);
// The workspace's destroy, logged "Removed" or "ErrorRemovingFile".
void DestroyWithWorkspace(RemovalContext& context, const std::string& path);
// Every entry of the file list at `listPath`, in file order.
void ListToDelete(RemovalContext& context, const std::string& listPath);
// Removes `folder` only when it is an empty folder.
void DeleteParentFolder(RemovalContext& context, const std::string& folder);
// The folder's custom icon and, in the product folder, its ".DS_Store".
void RemoveStrayItemsFromFolder(RemovalContext& context, const std::string& folder);
// Deletes the copy's track's key from the preference file, run as the
// file's owner; the child is not waited for (BoundedChildren.h).
void DeleteApplicationPreferencesHiveFromPlist(RemovalContext& context,
                                               const std::string& plistPath);
// Forgets the receipts on the start-up volume that match `pattern`.
void ForgetPkgId(RemovalContext& context, const std::string& pattern);
// The editor product's own remover service: its launchd property list and
// executable. Nothing is unloaded.
void RemoveRemoverService(RemovalContext& context);
