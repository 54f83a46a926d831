// Browser plug-ins, Chrome extension files and print components. These
// remove whatever else uses them; the uninstall sequence asks first.
#include "cleaner-helper/ConsoleUser.h"
#include "cleaner-helper/DestroyPath.h"
#include "cleaner-helper/ProtectedPaths.h"
#include "cleaner-helper/RemovePath.h"
#include "cleaner-helper/TFRemoverTool.h"
#include "cleaner-helper/protocol/SharedComponentPaths.h"
#include "platform/string_format.h"

namespace {

namespace components = shared_components;
using namespace uninstall_log;

// An item of the console user's needs their name; without one (an empty
// name names no home either) it is not formed.
std::optional<std::string> pathOf(std::string_view item,
                                  const std::optional<std::string>& userName) {
  if (item.find(components::kCurrentUserNamePlaceholder) == std::string_view::npos)
    return std::string(item);
  if (!userName || userName->empty()) return std::nullopt;
  return platform::replacingOccurrences(item, components::kCurrentUserNamePlaceholder, *userName);
}

// The user's files go through the files service like the others, so a link
// a user planted on their way is refused to root and logged like a failure.
template <std::size_t N>
void removeChromeExtensionFiles(const platform::Services& services,
                                const std::array<components::Item, N>& items) {
  const std::optional<std::string> userName = GetCurrentUserName(services);
  for (const components::Item& item : items) {
    const auto path = pathOf(item.path, userName);
    if (!path) continue;
    if (RemovePath(services.files, *path).kind != PathRemovalOutcome::Kind::Removed)
      services.systemLog.writeFormat("Could not remove file at  %@", *path);
  }
}

}  // namespace

bool TFRemoverTool::deleteBrowserPlugins() {
  for (const components::Item& item : components::kBrowserPlugins)
    deleteAtPath(std::string(item.path));
  return true;
}

void TFRemoverTool::deleteChromeExtensionComponents() {
  services_.systemLog.write("Will remove Chrome Extension files for Quillar");
  removeChromeExtensionFiles(services_, components::kProductionChromeExtensionFiles);
}

void TFRemoverTool::deleteBetaChromeExtensionComponents() {
  services_.systemLog.write("Will remove Beta Chrome Extension files for Quillar");
  removeChromeExtensionFiles(services_, components::kBetaChromeExtensionFiles);
}

void TFRemoverTool::copyProdExtensionJson() {
  const std::string source(components::kProductionExtensionJson);
  if (!services_.files.exists(source)) {
    services_.systemLog.writeFormat(
        "Cannot copy Production Chrome Extension json as it does not exists under %@", source);
    return;
  }
  services_.systemLog.write("Will copy Production Chrome Extension json");
  const std::optional<std::string> userName = GetCurrentUserName(services_);
  const auto betaJson = pathOf(components::kUserBetaExtensionJson, userName);
  const auto destination = pathOf(components::kUserProductionExtensionJson, userName);
  if (!betaJson || !destination) return;
  if (!services_.files.exists(*betaJson) || !services_.files.exists(source)) {
    services_.systemLog.write(
        "Will skip copying prod chrome extension as beta chrome extension didn't existed "
        "previously in user's chrome extensions location");
    return;
  }
  // A user name that climbs out of "/Users" leads nowhere a copy may go.
  // Otherwise the copy is made exclusively: whatever is at the destination,
  // a planted link included, makes it fail.
  std::optional<std::string> failure;
  if (IsProtectedPath(*destination))
    failure = kProtectedPathDescription;
  else if (const platform::Status copied = services_.files.copyItem(source, *destination); !copied)
    failure = copied.error().localizedDescription();
  if (failure)
    services_.systemLog.writeFormat("Error in copying chrome extension from %@ to %@. Error = [%@]",
                                    source, *destination, *failure);
}

void TFRemoverTool::deletePrintComponents() {
  for (const components::Item& item : components::kPrintComponents) {
    const std::string path(item.path);
    const PathRemovalOutcome outcome = DestroyPath(services_.files, services_.workspace, path);
    switch (outcome.kind) {
      case PathRemovalOutcome::Kind::Missing:
        logStatus(kFileMissing, path);
        break;
      case PathRemovalOutcome::Kind::Removed:
        logStatus(kRemoved, path);
        break;
      case PathRemovalOutcome::Kind::Protected:
        logFormat(kRemovalErrorLine, localizedStatus(kErrorRemovingFile), path,
                  localizedStatus(kError), outcome.description());
        break;
      case PathRemovalOutcome::Kind::Failed:
        logStatus(kErrorRemovingFile, path);
        break;
    }
  }
}
