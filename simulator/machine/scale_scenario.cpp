/*
 * Lays a large machine of adjustable size: users with caches and full trashes, several product
 * copies, Office and many unrelated applications. The builder must be initialised first, because
 * the later steps install onto its machine and go through its users. Each person's cache folders
 * are made empty and collected, then filled together in one step. The unrelated applications come
 * last and extend the registrations made before them. The paths a test needs afterwards are
 * gathered in the result.
 */
#include "simulator/machine/scale_scenario.h"

#include <cstdio>

#include "platform/hosted/conventions/launch_services_database.h"
#include "platform/path.h"
#include "simulator/machine/bulk_entries.h"

namespace simulator {
namespace {

using platform::Status;
namespace conventions = platform::hosted::conventions;
namespace plist = platform::plist;

// The flag picks the installer, installQuillar when true and installPerusa when false, and the
// spec is passed to it unchanged.
struct CopyChoice {
  bool editor;
  ProductCopySpec layout;
};

// Two tracks of each product, as a fleet that moved from one to the other has.
std::vector<CopyChoice> copiesToInstall() {
  // The second viewer needs its own place, since viewers of every track default to "/Applications"
  // under the same application name. The editors don't, because their default folder contains the
  // track.
  return {
      {true, {.track = "KX", .version = "21.001.20145"}},
      {true, {.track = "Trunk", .version = "24.002.20191"}},
      {false, {.track = "KX", .version = "21.001.20145"}},
      {false, {.track = "Classic", .version = "20.005.30524", .place = "/Applications/Classic"}},
  };
}

// Where the products keep each person's caches; a run with no copy left
// removes both.
constexpr const char* kCacheFolders[] = {
    "Library/Caches/Quillar",
    "Library/Caches/com.korvath.Perusa",
};

constexpr const char* kOtherApplicationsFolder = "/Applications/Other Applications";
constexpr std::size_t kPdfViewerEvery = 10;

InitOptions initOptionsFor(const ScaleScenario& scenario) {
  InitOptions options;
  // Numbers start at 1, and only the first user gets true in the last field.
  for (std::size_t number = 1; number <= scenario.users; ++number)
    options.users.push_back({scaleUserName(number), std::nullopt, number == 1});
  options.trustTestSigning = scenario.trustTestSigning;
  return options;
}

plist::Dictionary otherApplicationInfo(std::size_t number) {
  // Every tenth application claims PDF files and the others plain text. With 25 applications,
  // numbers 10 and 20 are the PDF viewers.
  const bool viewsPdf = number % kPdfViewerEvery == 0;
  return plist::Dictionary{
      {"CFBundleIdentifier", "com.othermaker.application" + std::to_string(number)},
      {"CFBundleName", "Application " + std::to_string(number)},
      {"CFBundlePackageType", "APPL"},
      {"CFBundleVersion", "1.0.0"},
      {"CFBundleDocumentTypes",
       plist::Array{plist::Dictionary{
           {"CFBundleTypeName", viewsPdf ? "PDF document" : "Text document"},
           {"CFBundleTypeExtensions", plist::Array{viewsPdf ? "pdf" : "txt"}},
           {"CFBundleTypeRole", "Viewer"},
       }}},
  };
}

// Registered in one write: registering one by one rewrites the database each time.
Status installOtherApplications(MachineFiles& machine, std::size_t count) {
  // Starts from the registrations already there, because the write at the end is given the whole
  // list. Starting empty would leave out the product copies and Office.
  QUIL_ASSIGN_OR_RETURN(registered, conventions::readRegistrations(machine.files()));
  for (std::size_t number = 1; number <= count; ++number) {
    const std::string appPath = platform::path::appendingComponent(
        kOtherApplicationsFolder, "Application " + std::to_string(number) + ".app");
    QUIL_RETURN_IF_ERROR(machine.makeMissingFolders(appPath + "/Contents"));
    QUIL_RETURN_IF_ERROR(machine.writePlist(appPath + "/Contents/Info.plist",
                                            otherApplicationInfo(number), plist::Format::Xml));
    registered.push_back(appPath);
  }
  // Reached only when every bundle has been laid; an earlier error leaves the registrations as
  // they were.
  return conventions::writeRegistrations(machine.files(), registered);
}

// Makes one person's cache folders and fills the trash. The caches are only noted here: `caches`
// collects the folders still to be filled, and `laid` the paths reported to the caller.
Status layPersonalItems(MachineFiles& machine, const MachineUser& person,
                        const ScaleScenario& scenario, ScaleMachine& laid,
                        std::vector<BulkFolder>& caches) {
  const Owner owner{person.uid, person.gid};
  for (std::size_t i = 0; i < std::size(kCacheFolders); ++i) {
    const std::string folder = platform::path::appendingComponent(person.home, kCacheFolders[i]);
    QUIL_RETURN_IF_ERROR(machine.makeFolder(folder, 0700, owner));
    // The first takes the odd entry.
    const std::size_t entries =
        scenario.cacheEntriesPerUser / 2 + (i == 0 ? scenario.cacheEntriesPerUser % 2 : 0);
    // Seven entries per user split into 4 for the first folder and 3 for the second, so the total
    // is kept for odd numbers too.
    caches.push_back({folder, owner, entries});
    laid.cacheFolders.push_back(folder);
  }
  const std::string trash = platform::path::appendingComponent(person.home, ".Trash");
  QUIL_RETURN_IF_ERROR(machine.makeFolder(trash, 0700, owner));
  // Each item is a tiny file owned by the person, named "Document 1.pdf" and upward. Zero items
  // leave an empty trash folder.
  for (std::size_t item = 1; item <= scenario.trashItemsPerUser; ++item)
    QUIL_RETURN_IF_ERROR(machine.writeFile(
        platform::path::appendingComponent(trash, "Document " + std::to_string(item) + ".pdf"),
        "%PDF-1.4\n", 0600, owner));
  return Status::success();
}

}  // namespace

std::string scaleUserName(std::size_t number) {
  // Four digits are a minimum: 7 gives "user0007" and 12345 gives "user12345". The buffer has room
  // for the longest 64-bit number.
  char name[32];
  std::snprintf(name, sizeof name, "user%04zu", number);
  return name;
}

platform::Result<ScaleMachine> layScaleScenario(MachineBuilder& builder,
                                                const ScaleScenario& scenario) {
  // Refused before the builder is touched, so a scenario without users changes nothing.
  if (scenario.users == 0)
    return platform::Error(platform::ErrorCode::InvalidArgument, "scale", "",
                           "A machine needs at least one user.");
  QUIL_RETURN_IF_ERROR(builder.init(initOptionsFor(scenario)));
  ScaleMachine laid;
  for (const CopyChoice& copy : copiesToInstall()) {
    auto installed =
        copy.editor ? builder.installQuillar(copy.layout) : builder.installPerusa(copy.layout);
    if (!installed) return installed.error();
    (copy.editor ? laid.editorCopies : laid.viewerCopies).push_back(*installed);
  }
  for (const OfficeApplication application :
       {OfficeApplication::Word, OfficeApplication::PowerPoint, OfficeApplication::Excel}) {
    // Version 16 takes the branch for later Offices, which makes the Office folders in every home.
    // The users must therefore exist by now.
    auto installed = builder.installOfficeApplication({application, "16.78.23100802"});
    if (!installed) return installed.error();
  }
  auto tool = builder.installCleanerTool();
  if (!tool) return tool.error();
  laid.cleanerTool = *tool;

  QUIL_ASSIGN_OR_RETURN(machine, builder.machine());
  std::vector<BulkFolder> caches;
  for (const MachineUser& person : builder.users()) {
    // Root has no part in the scenario, so the entry counts apply to the other users only.
    if (person.uid == 0) continue;
    QUIL_RETURN_IF_ERROR(layPersonalItems(*machine, person, scenario, laid, caches));
  }
  // All cache folders are filled in one call after the loop, so each must have been made by
  // layPersonalItems first.
  QUIL_RETURN_IF_ERROR(fillFolders(*machine, caches));
  // Comes after the other installers, so the single write also keeps what they registered.
  QUIL_RETURN_IF_ERROR(installOtherApplications(*machine, scenario.otherApplications));
  return laid;
}

}  // namespace simulator
