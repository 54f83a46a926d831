// The end of a served run: the shared components handed to the copy that
// stays or the products' leftovers deleted, the preference daemons ended,
// the log given to the person at the console, the helper's installation
// removed and root's rights given up.
#include "cleaner-helper/service/ServedRunEnd.h"

#include <array>
#include <functional>

#include "Installers/Common/src/InstallerUtils.h"
#include "cleaner-helper/primitives/ConsoleUser.h"
#include "cleaner-helper/primitives/EmptyFolders.h"
#include "cleaner-helper/remover/TrackName.h"
#include "cleaner-helper/service/PrsCleanerHelper.h"
#include "cleaner-helper/service/SharedLog.h"
#include "platform/bundle.h"
#include "platform/console_user.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/string_format.h"
#include "protocol/CleanerRequest.h"
#include "protocol/ProductLeftovers.h"
#include "protocol/RunStep.h"

namespace {

using Step = cleaner::RunStep;
using Part = cleaner::RunStep::Component;

constexpr std::string_view kStaffGroup = "staff";

template <std::size_t N>
void forEachItem(const std::array<leftovers::Item, N>& items,
                 const std::function<void(std::string_view)>& action) {
  for (const leftovers::Item& item : items) action(item.path);
}

}  // namespace

SharedComponentsSettlement SettlementFor(const platform::Services& services,
                                         const std::optional<std::string>& owner) {
  if (!owner) return {std::nullopt, false, true, true};
  const auto bundle = platform::Bundle::open(services.files, *owner);
  if (bundle && bundle->bundleIdentifier() == cleaner::kViewerBundleIdentifier)
    return {owner, false, true, false};
  const auto track = bundle ? PlainTrackNameOf(*bundle) : std::nullopt;
  if (!track) return {owner, false, false, false};
  const bool keepsTheirOwn = InstallerUils::IsBundleSCABundle(services, *owner) &&
                             InstallerUils::IsSCAClientApp(services, track) &&
                             !InstallerUils::IsSCAClientQuilMode(services, track);
  return {owner, !keepsTheirOwn, false, false};
}

void PrsCleanerHelper::finishServedRun() {
  runSteps_.announce({.kind = Step::Kind::ChoosingOwner});
  // The owner's bundle as root judged it.
  const SharedComponentsSettlement settlement = SettlementFor(
      platform::withFiles(services_, copyFiles()), rTool->getNewOwnerAppForCommonComponents());
  const std::string owner = settlement.owner.value_or("");
  if (settlement.owner) {
    runSteps_.announce(Step::handOver(Part::BrowserPlugins, owner));
    rTool->transferOwnershipOfBrowserPlugins(settlement.owner);
    runSteps_.announce(Step::handOver(Part::FirefoxExtension, owner));
    rTool->transferOwnershipOfFirefoxExtension(settlement.owner);
    runSteps_.announce(Step::handOver(Part::PrintComponents, owner));
    rTool->transferOwnershipOfPrintComponents(settlement.owner);
  }
  if (settlement.officeAddIns) {
    runSteps_.announce(Step::handOver(Part::WordAddIn, owner));
    rTool->transferOwnershipOfWordAddin(settlement.owner);
    runSteps_.announce(Step::handOver(Part::PowerPointAddIn, owner));
    rTool->transferOwnershipOfPptAddin(settlement.owner);
    runSteps_.announce(Step::handOver(Part::ExcelAddIn, owner));
    rTool->transferOwnershipOfExcelAddin(settlement.owner);
  }
  deleteLeftovers(settlement);

  runToEnd("/usr/bin/killall", {"-9", "cfprefsd"});
  handSharedLogToConsoleUser();
  runSteps_.announce({.kind = Step::Kind::SelfRemoval});
  removePrivilegedHelperFromLaunchd();
  dropToConsoleUser();
  runToEnd("/usr/bin/killall", {"-9", "cfprefsd"});
}

void PrsCleanerHelper::deleteLeftovers(const SharedComponentsSettlement& settlement) {
  const auto remove = [this](std::string_view item) { deleteAtPath(std::string(item)); };
  if (!settlement.editorLeftoversGo && !settlement.viewerLeftoversGo) return;
  runSteps_.announce({.kind = Step::Kind::SharedLeftovers});
  if (settlement.editorLeftoversGo) forEachItem(leftovers::kEditorSharedFolders, remove);
  if (settlement.viewerLeftoversGo) forEachItem(leftovers::kViewerSharedFolders, remove);
  // Every entry, whatever it is: one that is no home finds nothing.
  const auto entries = services_.files.listDirectory("/Users");
  if (!entries) logUnlistedUsers(entries.error(), "their leftovers");
  const auto people = static_cast<std::int64_t>(entries ? entries->size() : 0);
  std::int64_t person = 0;
  for (const std::string& entry : entries ? *entries : std::vector<std::string>()) {
    runSteps_.announce(Step::personCleanUp(entry, ++person, people));
    const auto removeForEntry = [&](std::string_view item) {
      deleteAtPath(platform::replacingOccurrences(item, leftovers::kUserNamePlaceholder, entry));
    };
    if (settlement.editorLeftoversGo) forEachItem(leftovers::kEditorUserItems, removeForEntry);
    if (settlement.viewerLeftoversGo) forEachItem(leftovers::kViewerUserItems, removeForEntry);
  }
  if (!settlement.editorLeftoversGo || !settlement.viewerLeftoversGo) return;
  for (const leftovers::MakersFolder& folder : leftovers::kMakersFolders)
    removeEmptyFolders(std::string(folder.path), folder.withEmptyChildren);
  for (const std::string& entry : entries ? *entries : std::vector<std::string>()) {
    removeEmptyFolders(platform::replacingOccurrences(leftovers::kMakersUserFolder.path,
                                                      leftovers::kUserNamePlaceholder, entry),
                       leftovers::kMakersUserFolder.withEmptyChildren);
  }
}

void PrsCleanerHelper::removeEmptyFolders(const std::string& folder, bool withEmptyChildren) {
  const EmptyFolderRemoval removal = RemoveEmptyFolders(services_.files, folder, withEmptyChildren);
  for (const std::string& removed : removal.removed)
    writeLog(platform::format("CleanerHelper: Removed the empty folder [%@]", removed));
  for (const auto& [path, error] : removal.failed) {
    writeLog(platform::format("CleanerHelper: Could not remove the empty folder [%@]. Error=[%@]",
                              path, error.localizedDescription()));
  }
  if (removal.looked && removal.stays)
    writeLog(platform::format("CleanerHelper: Left [%@]: it still holds items", folder));
}

// Root's log in a folder everybody writes: "chown -h" changes the entry
// itself, and only the log this helper wrote is handed over, which nobody
// else can replace in that sticky folder.
void PrsCleanerHelper::handSharedLogToConsoleUser() {
  const std::optional<std::string> userName = GetCurrentUserName(services_);
  if (!userName || userName->empty() || *userName == "root") {
    writeLog("CleanerHelper: The log stays root's: nobody but root is at the console");
    return;
  }
  const auto log = services_.files.attributes(kSharedLogPath);
  if (!log || log->type != platform::files::FileType::Regular || log->linkCount != 1 ||
      log->ownerId != services_.processes.currentUserId()) {
    writeLog(
        platform::format("CleanerHelper: Did not give [%@] to %@: it is not the log this "
                         "helper wrote",
                         kSharedLogPath, *userName));
    return;
  }
  runToEnd("/usr/sbin/chown",
           {"-h", platform::format("%@:%@", *userName, kStaffGroup), std::string(kSharedLogPath)});
}

void PrsCleanerHelper::dropToConsoleUser() {
  const auto session = services_.dynamicStore.openSession(kConsoleUserSessionName);
  if (!session || !session->copyConsoleUser())
    writeLog("CleanerHelper: Staying root to the end of the run: nobody is at the console");
  dropRootPrivileges();
}
