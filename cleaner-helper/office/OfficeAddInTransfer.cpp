#include "cleaner-helper/office/OfficeAddInTransfer.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "cleaner-helper/office/OfficeAddInPayload.h"
#include "cleaner-helper/office/OfficeFileSteps.h"
#include "cleaner-helper/office/QuilInstallPageSmithExcelAddIn.h"
#include "cleaner-helper/office/QuilInstallPageSmithPowerpointAddIn.h"
#include "cleaner-helper/office/QuilInstallPageSmithWordAddIn.h"
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/system_log.h"
#include "protocol/CleanerRequest.h"

namespace {

constexpr std::array<std::string_view, 4> kExcelTracks = {"Trunk", "Beta", "KX", "Classic"};

bool isEditorCopy(platform::FileSystem& files, const std::optional<std::string>& appPath) {
  if (!appPath || !files.exists(*appPath)) return false;
  const auto bundle = platform::Bundle::open(files, *appPath);
  return bundle && bundle->bundleIdentifier() == cleaner::kEditorBundleIdentifier;
}

// None without a "TrackName", or with one that names no payload folder.
std::optional<std::string> payloadTrackOf(platform::FileSystem& files,
                                          const std::optional<std::string>& appPath) {
  if (!appPath) return std::nullopt;
  const auto bundle = platform::Bundle::open(files, *appPath);
  if (!bundle) return std::nullopt;
  auto track = bundle->infoString("TrackName");
  if (!track || !IsPayloadTrackName(*track)) return std::nullopt;
  return track;
}

// What sets one add-in's hand-over apart; the formats of its log lines
// take the new owner, the payload file that is not there, or nothing.
struct AddInHandOver {
  std::string_view payloadFormat;
  // Without a track from the new owner.
  std::string_view noTrackLine;
  std::string_view notPresentLine;
  // kAddInInstalled when it installed the add-in at `addIn`.
  std::int32_t (*install)(const platform::Services& services, std::string_view addIn);
  std::string_view failedLine;
  std::string_view succeededLine;
};

constexpr AddInHandOver kWordHandOver{
    kWordAddInPayloadFormat,
    "RemoverTool: Not able to transfer ownership of Word Addin as the track info is not "
    "available for [%@]",
    "RemoverTool: Not able to transfer ownership of WordAddin as the WordAddin is not present at "
    "[%@]",
    [](const platform::Services& services, std::string_view addIn) {
      return QuilInstallPageSmithWordAddIn(services).installWordAddIn(addIn);
    },
    "RemoverTool: Failed to transfer WordAddin ownership",
    "RemoverTool: Successfully transfered the WordAddin ownership to [%@]"};

constexpr AddInHandOver kPowerpointHandOver{
    kPowerpointAddInPayloadFormat,
    "Uninstaller: Could not transfer Powerpoint ownership. No TrackName info found in app [%@]",
    "Uninstaller: Could not transfer Powerpoint ownership. Addin not found at [%@]",
    [](const platform::Services& services, std::string_view addIn) {
      return QuilInstallPageSmithPowerpointAddIn(services).installPowerpointAddIn(addIn);
    },
    "Uninstaller: Failed to transfer Powerpoint Addin ownership",
    "Uninstaller: Successfully transfered the Powerpoint Addin ownership to [%@]"};

// Its track does not come from the new owner: no line for a missing one.
constexpr AddInHandOver kExcelHandOver{
    kExcelAddInPayloadFormat,
    "",
    "RemoverTool: Not able to transfer ownership of ExcelAddin as the WordAddin is not present "
    "at [%@]",
    [](const platform::Services& services, std::string_view addIn) {
      return QuilInstallPageSmithExcelAddIn(services).installExcelAddInForOffice2016(addIn);
    },
    "RemoverTool: Failed to transfer ExcelAddin ownership",
    "RemoverTool: Successfully transfered the ExcelAddin ownership to [%@]"};

// The payload track of the new owner, an existing editor copy; none, and
// nothing logged, when it is no such copy, and logged when it has no track.
std::optional<std::string> trackOfNewOwner(const platform::Services& services,
                                           const std::optional<std::string>& newOwnerAppPath,
                                           const AddInHandOver& handOver) {
  if (!isEditorCopy(services.files, newOwnerAppPath)) return std::nullopt;
  auto track = payloadTrackOf(services.files, newOwnerAppPath);
  if (!track) services.systemLog.writeFormat(handOver.noTrackLine, *newOwnerAppPath);
  return track;
}

// The add-in of `track`'s payload installed again, with one outcome line.
void handOver(const platform::Services& services, const AddInHandOver& handOver,
              const std::optional<std::string>& track, const std::string& newOwnerAppPath) {
  platform::SystemLog& log = services.systemLog;
  const std::string addIn = *PayloadPathOfTrack(handOver.payloadFormat, track);
  if (!services.files.exists(addIn)) return log.writeFormat(handOver.notPresentLine, addIn);
  if (handOver.install(services, addIn) != kAddInInstalled)
    log.write(handOver.failedLine);
  else
    log.writeFormat(handOver.succeededLine, newOwnerAppPath);
}

// The removal of a copy takes the framework in place with the add-ins; one
// that is still there stays, and the Word add-in is not installed. False
// then.
bool copyAddInFramework(const platform::Services& services,
                        const std::optional<std::string>& track) {
  platform::FileSystem& files = services.files;
  platform::SystemLog& log = services.systemLog;
  const std::string framework = *PayloadPathOfTrack(kAddInFrameworkPayloadFormat, track);
  if (!files.exists(framework)) {
    log.writeFormat(kWordHandOver.notPresentLine, framework);
    return true;
  }
  if (const platform::Status copied = files.copyItem(framework, kAddInFrameworkPath); !copied) {
    log.writeFormat("Error in copying MacPGSM.framework from %@ to %@. Error = [%@]", framework,
                    kAddInFrameworkPath, copied.error().localizedDescription());
    return false;
  }
  return true;
}

// The track of the copy that `askNewOwner` names, when it is one of the
// tracks the Excel add-in comes in; a track that is not is logged.
std::optional<std::string> excelTrack(
    const platform::Services& services,
    const std::function<std::optional<std::string>()>& askNewOwner) {
  const std::optional<std::string> trackOwner = askNewOwner();
  std::optional<std::string> track;
  if (trackOwner)
    if (auto bundle = platform::Bundle::open(services.files, *trackOwner))
      track = bundle->infoString("TrackName");
  if (!track || track->empty()) return std::nullopt;
  if (std::find(kExcelTracks.begin(), kExcelTracks.end(), *track) == kExcelTracks.end()) {
    services.systemLog.writeFormat(
        "Skip transfering ownership of Excel Addin. Track [%@] is not supported yet.", *track);
    return std::nullopt;
  }
  return track;
}

}  // namespace

void TransferWordAddinOwnership(const platform::Services& services,
                                const std::optional<std::string>& newOwnerAppPath) {
  const auto track = trackOfNewOwner(services, newOwnerAppPath, kWordHandOver);
  if (!track || !copyAddInFramework(services, track)) return;
  handOver(services, kWordHandOver, track, *newOwnerAppPath);
}

void TransferPptAddinOwnership(const platform::Services& services,
                               const std::optional<std::string>& newOwnerAppPath) {
  const auto track = trackOfNewOwner(services, newOwnerAppPath, kPowerpointHandOver);
  if (track) handOver(services, kPowerpointHandOver, track, *newOwnerAppPath);
}

void TransferExcelAddinOwnership(const platform::Services& services,
                                 const std::optional<std::string>& newOwnerAppPath,
                                 const std::function<std::optional<std::string>()>& askNewOwner) {
  if (!isEditorCopy(services.files, newOwnerAppPath)) return;
  const auto track = excelTrack(services, askNewOwner);
  if (track) handOver(services, kExcelHandOver, track, *newOwnerAppPath);
}
