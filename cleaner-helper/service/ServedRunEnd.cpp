/*
 * Ends a served run: hands shared components to a new owner copy, deletes the leftovers that may
 * go, gives the log to the console user and takes the helper out of launchd. SettlementFor decides
 * once, from the owner the remover picks, what is handed over and whose leftovers go, and finish
 * and deleteLeftovers both act on that answer. The work that needs root comes before the drop to
 * the console user, so the order in finish matters.
 */
#include "cleaner-helper/service/ServedRunEnd.h"

#include <vector>

#include "Installers/Common/src/InstallerUtils.h"
#include "cleaner-helper/primitives/ConsoleUser.h"
#include "cleaner-helper/primitives/EmptyFolders.h"
#include "cleaner-helper/remover/TrackName.h"
#include "cleaner-helper/service/PrivilegeDrop.h"
#include "cleaner-helper/service/SharedLog.h"
#include "platform/bundle.h"
#include "platform/console_user.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/string_format.h"
#include "products/ProductRegistry.h"
#include "protocol/CleanerRequest.h"
#include "protocol/RunStep.h"

namespace {

using Step = cleaner::RunStep;
using Part = cleaner::RunStep::Component;

constexpr std::string_view kStaffGroup = "staff";

}  // namespace

SharedComponentsSettlement SettlementFor(const platform::Services& services,
                                         const std::optional<std::string>& owner) {
  // With no owner there is nobody to hand anything to, and the leftovers of both the editor and
  // the viewer go.
  if (!owner) return {std::nullopt, false, true, true};
  const auto bundle = platform::Bundle::open(services.files, *owner);
  if (bundle && bundle->bundleIdentifier() == cleaner::kViewerBundleIdentifier)
    return {owner, false, true, false};
  const auto track = bundle ? PlainTrackNameOf(*bundle) : std::nullopt;
  // An owner whose bundle cannot be opened, or that has no plain track name, gets no Office
  // add-ins, and the leftovers of both products stay.
  if (!track) return {owner, false, false, false};
  // The add-ins are withheld only when all three tests hold. An SCA bundle whose track is a client
  // app in Quil mode gives true, true and false, so keepsTheirOwn is false and the add-ins are
  // handed over.
  const bool keepsTheirOwn = InstallerUils::IsBundleSCABundle(services, *owner) &&
                             InstallerUils::IsSCAClientApp(services, track) &&
                             !InstallerUils::IsSCAClientQuilMode(services, track);
  return {owner, !keepsTheirOwn, false, false};
}

void ServedRunEnd::finish() {
  TFRemoverTool& rTool = run_.remover();
  HelperActions& actions = run_.actions();
  steps_.announce({.kind = Step::Kind::ChoosingOwner});
  // The owner's bundle as root judged it.
  const SharedComponentsSettlement settlement =
      SettlementFor(platform::withFiles(run_.services(), run_.copyFiles()),
                    rTool.getNewOwnerAppForCommonComponents());
  const std::string owner = settlement.owner.value_or("");
  if (settlement.owner) {
    steps_.announce(Step::handOver(Part::BrowserPlugins, owner));
    rTool.transferOwnershipOfBrowserPlugins(settlement.owner);
    steps_.announce(Step::handOver(Part::FirefoxExtension, owner));
    rTool.transferOwnershipOfFirefoxExtension(settlement.owner);
    steps_.announce(Step::handOver(Part::PrintComponents, owner));
    rTool.transferOwnershipOfPrintComponents(settlement.owner);
  }
  if (settlement.officeAddIns) {
    steps_.announce(Step::handOver(Part::WordAddIn, owner));
    rTool.transferOwnershipOfWordAddin(settlement.owner);
    steps_.announce(Step::handOver(Part::PowerPointAddIn, owner));
    rTool.transferOwnershipOfPptAddin(settlement.owner);
    steps_.announce(Step::handOver(Part::ExcelAddIn, owner));
    rTool.transferOwnershipOfExcelAddin(settlement.owner);
  }
  deleteLeftovers(settlement);

  // cfprefsd keeps preferences in memory; ending it makes the next reader load them from disk,
  // without the files deleted above.
  actions.runToEnd("/usr/bin/killall", {"-9", "cfprefsd"});
  handSharedLogToConsoleUser();
  steps_.announce({.kind = Step::Kind::SelfRemoval});
  actions.removePrivilegedHelperFromLaunchd();
  // Changing the log's owner and leaving launchd come before this, since they need root. After a
  // successful drop, the killall below can signal only processes of the console user.
  DropToConsoleUser(run_.services(), run_.log());
  actions.runToEnd("/usr/bin/killall", {"-9", "cfprefsd"});
}

bool ServedRunEnd::leftoversGo(const products::Product& product,
                               const SharedComponentsSettlement& settlement) const {
  // Products are told apart by address, so the caller must pass the registry's own objects; a copy
  // of kQuillar would fall through to the rule for the other products, whose leftovers go when no
  // copy of them is known to stay.
  if (&product == &products::kQuillar) return settlement.editorLeftoversGo;
  if (&product == &products::kPerusa) return settlement.viewerLeftoversGo;
  const StayingCopies* staying = run_.staying();
  return !staying || !staying->ofProduct(product.bundleIdentifier);
}

void ServedRunEnd::deleteLeftovers(const SharedComponentsSettlement& settlement) {
  HelperActions& actions = run_.actions();
  std::vector<const products::Product*> going;
  for (const products::Product* product : products::AllProducts())
    if (leftoversGo(*product, settlement)) going.push_back(product);
  if (going.empty()) return;
  steps_.announce({.kind = Step::Kind::SharedLeftovers});
  for (const products::Product* product : going)
    for (const leftovers::Item& item : product->sharedFolders)
      actions.deleteAtPath(std::string(item.path));
  // Every entry, whatever it is: one that is no home finds nothing.
  const auto entries = run_.services().files.listDirectory("/Users");
  // An unreadable /Users is logged and counts as no people: the shared folders are already
  // deleted, and both loops over the entries do nothing.
  if (!entries) run_.log().logUnlistedUsers(entries.error(), "their leftovers");
  const auto people = static_cast<std::int64_t>(entries ? entries->size() : 0);
  std::int64_t person = 0;
  for (const std::string& entry : entries ? *entries : std::vector<std::string>()) {
    // The index starts at 1 and ends at the count, which RunStepAnnouncer relies on to let the
    // first and last person through: three entries give 1, 2 and 3 of 3.
    steps_.announce(Step::personCleanUp(entry, ++person, people));
    for (const products::Product* product : going)
      for (const leftovers::Item& item : product->userItems)
        actions.deleteAtPath(
            platform::replacingOccurrences(item.path, leftovers::kUserNamePlaceholder, entry));
  }
  // The maker's folders belong to no single product, so they are left alone as soon as the
  // leftovers of one product stay. They come after the deletions above, which may be what empties
  // them.
  if (going.size() != products::AllProducts().size()) return;
  for (const leftovers::MakersFolder& folder : leftovers::kMakersFolders)
    removeEmptyFolders(std::string(folder.path), folder.withEmptyChildren);
  for (const std::string& entry : entries ? *entries : std::vector<std::string>()) {
    removeEmptyFolders(platform::replacingOccurrences(leftovers::kMakersUserFolder.path,
                                                      leftovers::kUserNamePlaceholder, entry),
                       leftovers::kMakersUserFolder.withEmptyChildren);
  }
}

void ServedRunEnd::removeEmptyFolders(const std::string& folder, bool withEmptyChildren) {
  HelperLog& log = run_.log();
  const EmptyFolderRemoval removal =
      RemoveEmptyFolders(run_.services().files, folder, withEmptyChildren);
  for (const std::string& removed : removal.removed)
    log.writeLog(platform::format("CleanerHelper: Removed the empty folder [%@]", removed));
  for (const auto& [path, error] : removal.failed) {
    log.writeLog(
        platform::format("CleanerHelper: Could not remove the empty folder [%@]. Error=[%@]", path,
                         error.localizedDescription()));
  }
  // A folder that was not looked at gets no line here, so the log does not claim that it holds
  // items.
  if (removal.looked && removal.stays)
    log.writeLog(platform::format("CleanerHelper: Left [%@]: it still holds items", folder));
}

// Root's log in a folder everybody writes: "chown -h" changes the entry
// itself, and only the log this helper wrote is handed over, which nobody
// else can replace in that sticky folder.
void ServedRunEnd::handSharedLogToConsoleUser() {
  const platform::Services& services = run_.services();
  const std::optional<std::string> userName = GetCurrentUserName(services);
  if (!userName || userName->empty() || *userName == "root") {
    run_.log().writeLog("CleanerHelper: The log stays root's: nobody but root is at the console");
    return;
  }
  const auto log = services.files.attributes(kSharedLogPath);
  // A second hard link would mean the file also has another name, whose owner chown would change
  // too. The owner must be the user the helper runs as, so a log already handed over does not pass
  // again.
  if (!log || log->type != platform::files::FileType::Regular || log->linkCount != 1 ||
      log->ownerId != services.processes.currentUserId()) {
    run_.log().writeLog(
        platform::format("CleanerHelper: Did not give [%@] to %@: it is not the log this "
                         "helper wrote",
                         kSharedLogPath, *userName));
    return;
  }
  run_.actions().runToEnd(
      "/usr/sbin/chown",
      {"-h", platform::format("%@:%@", *userName, kStaffGroup), std::string(kSharedLogPath)});
}
