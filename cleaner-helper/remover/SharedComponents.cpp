// The Chrome files in homes go for every entry of "/Users", not only for the
// person at the console.
#include "cleaner-helper/remover/SharedComponents.h"

#include "cleaner-helper/primitives/DestroyPath.h"
#include "cleaner-helper/primitives/RemovePath.h"
#include "cleaner-helper/remover/PathRemoval.h"
#include "cleaner-helper/remover/UninstallLogLines.h"
#include "platform/string_format.h"
#include "platform/system_log.h"
#include "products/SharedComponentPaths.h"

namespace {

namespace components = shared_components;
using namespace uninstall_log;

constexpr std::string_view kUsersFolder = "/Users";

std::string forUser(std::string_view item, std::string_view user) {
  return platform::replacingOccurrences(item, components::kUserNamePlaceholder, user);
}

// Every entry of "/Users", whatever it is, as for the other per-user items:
// one that is no home has nothing to find.
std::vector<std::string> usersEntries(const platform::Services& services) {
  auto entries = services.files.listDirectory(kUsersFolder);
  if (entries) return std::move(entries).value();
  services.systemLog.writeFormat("Could not list the users in %@: %@; their Chrome files are left",
                                 kUsersFolder, entries.error().localizedDescription());
  return {};
}

// Each user's files go through the files service like the others, so a
// link a user planted on their way is refused to root and logged like a
// failure.
template <std::size_t N>
void removeChromeExtensionFiles(const platform::Services& services,
                                const std::array<components::Item, N>& items) {
  const std::vector<std::string> users = usersEntries(services);
  std::vector<std::string> paths;
  for (const components::Item& item : items) {
    if (item.path.find(components::kUserNamePlaceholder) == std::string_view::npos) {
      paths.emplace_back(item.path);
      continue;
    }
    for (const std::string& user : users) paths.push_back(forUser(item.path, user));
  }
  for (const std::string& path : paths) {
    if (RemovePath(services.files, path).kind != PathRemovalOutcome::Kind::Removed)
      services.systemLog.writeFormat("Could not remove file at  %@", path);
  }
}

}  // namespace

void DeleteBrowserPlugins(RemovalContext& context) {
  for (const components::Item& item : components::kBrowserPlugins)
    DeleteAtPath(context, std::string(item.path));
}

void DeleteChromeExtensionComponents(const platform::Services& services) {
  services.systemLog.write("Will remove Chrome Extension files for Quillar");
  removeChromeExtensionFiles(services, components::kProductionChromeExtensionFiles);
}

void DeleteBetaChromeExtensionComponents(const platform::Services& services) {
  services.systemLog.write("Will remove Beta Chrome Extension files for Quillar");
  removeChromeExtensionFiles(services, components::kBetaChromeExtensionFiles);
}

void CopyProdExtensionJson(const platform::Services& services) {
  const std::string source(components::kProductionExtensionJson);
  if (!services.files.exists(source)) {
    services.systemLog.writeFormat(
        "Cannot copy Production Chrome Extension json as it does not exists under %@", source);
    return;
  }
  services.systemLog.write("Will copy Production Chrome Extension json");
  bool anyHadTheBeta = false;
  for (const std::string& user : usersEntries(services)) {
    if (!services.files.exists(forUser(components::kUserBetaExtensionJson, user))) continue;
    anyHadTheBeta = true;
    // The copy is made exclusively: whatever is at the destination, a
    // planted link included, makes it fail.
    const std::string destination = forUser(components::kUserProductionExtensionJson, user);
    if (const platform::Status copied = services.files.copyItem(source, destination); !copied)
      services.systemLog.writeFormat(
          "Error in copying chrome extension from %@ to %@. Error = [%@]", source, destination,
          copied.error().localizedDescription());
  }
  if (!anyHadTheBeta)
    services.systemLog.write(
        "Will skip copying prod chrome extension as beta chrome extension didn't existed "
        "previously in user's chrome extensions location");
}

void DeletePrintComponents(RemovalContext& context) {
  UninstallLog& log = context.log();
  const platform::Services& services = context.services();
  for (const components::Item& item : components::kPrintComponents) {
    const std::string path(item.path);
    const PathRemovalOutcome outcome = DestroyPath(services.files, services.workspace, path);
    switch (outcome.kind) {
      case PathRemovalOutcome::Kind::Missing:
        log.writeStatus(kFileMissing, path);
        break;
      case PathRemovalOutcome::Kind::Removed:
        log.writeStatus(kRemoved, path);
        break;
      case PathRemovalOutcome::Kind::Protected:
        log.writeRemovalError(path, outcome.description());
        break;
      case PathRemovalOutcome::Kind::Failed:
        log.writeStatus(kErrorRemovingFile, path);
        break;
    }
  }
}
