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

}  // namespace

void TransferWordAddinOwnership(const platform::Services& services,
                                const std::optional<std::string>& newOwnerAppPath) {
  platform::FileSystem& files = services.files;
  platform::SystemLog& log = services.systemLog;
  if (!isEditorCopy(files, newOwnerAppPath)) return;
  const auto track = payloadTrackOf(files, newOwnerAppPath);
  if (!track) {
    log.writeFormat(
        "RemoverTool: Not able to transfer ownership of Word Addin as the track info is not "
        "available for [%@]",
        *newOwnerAppPath);
    return;
  }

  // The removal of a copy takes the framework in place with the add-ins; one
  // that is still there stays, and the Word add-in is not installed.
  const std::string framework = *PayloadPathOfTrack(kAddInFrameworkPayloadFormat, track);
  if (files.exists(framework)) {
    if (const platform::Status copied = files.copyItem(framework, kAddInFrameworkPath); !copied) {
      log.writeFormat("Error in copying MacPGSM.framework from %@ to %@. Error = [%@]", framework,
                      kAddInFrameworkPath, copied.error().localizedDescription());
      return;
    }
  } else {
    log.writeFormat(
        "RemoverTool: Not able to transfer ownership of WordAddin as the WordAddin is not "
        "present at [%@]",
        framework);
  }

  const std::string addIn = *PayloadPathOfTrack(kWordAddInPayloadFormat, track);
  if (!files.exists(addIn)) {
    log.writeFormat(
        "RemoverTool: Not able to transfer ownership of WordAddin as the WordAddin is not "
        "present at [%@]",
        addIn);
    return;
  }
  if (QuilInstallPageSmithWordAddIn(services).installWordAddIn(addIn) != kAddInInstalled)
    log.write("RemoverTool: Failed to transfer WordAddin ownership");
  else
    log.writeFormat("RemoverTool: Successfully transfered the WordAddin ownership to [%@]",
                    *newOwnerAppPath);
}

void TransferPptAddinOwnership(const platform::Services& services,
                               const std::optional<std::string>& newOwnerAppPath) {
  platform::FileSystem& files = services.files;
  platform::SystemLog& log = services.systemLog;
  if (!isEditorCopy(files, newOwnerAppPath)) return;
  const auto track = payloadTrackOf(files, newOwnerAppPath);
  if (!track) {
    log.writeFormat(
        "Uninstaller: Could not transfer Powerpoint ownership. No TrackName info found in app "
        "[%@]",
        *newOwnerAppPath);
    return;
  }
  const std::string addIn = *PayloadPathOfTrack(kPowerpointAddInPayloadFormat, track);
  if (!files.exists(addIn)) {
    log.writeFormat("Uninstaller: Could not transfer Powerpoint ownership. Addin not found at [%@]",
                    addIn);
    return;
  }
  if (QuilInstallPageSmithPowerpointAddIn(services).installPowerpointAddIn(addIn) !=
      kAddInInstalled)
    log.write("Uninstaller: Failed to transfer Powerpoint Addin ownership");
  else
    log.writeFormat("Uninstaller: Successfully transfered the Powerpoint Addin ownership to [%@]",
                    *newOwnerAppPath);
}

void TransferExcelAddinOwnership(const platform::Services& services,
                                 const std::optional<std::string>& newOwnerAppPath,
                                 const std::function<std::optional<std::string>()>& askNewOwner) {
  platform::FileSystem& files = services.files;
  platform::SystemLog& log = services.systemLog;
  if (!isEditorCopy(files, newOwnerAppPath)) return;
  const std::optional<std::string> trackOwner = askNewOwner();
  std::optional<std::string> track;
  if (trackOwner)
    if (auto bundle = platform::Bundle::open(files, *trackOwner))
      track = bundle->infoString("TrackName");
  if (!track || track->empty()) return;
  if (std::find(kExcelTracks.begin(), kExcelTracks.end(), *track) == kExcelTracks.end()) {
    log.writeFormat("Skip transfering ownership of Excel Addin. Track [%@] is not supported yet.",
                    *track);
    return;
  }
  const std::string addIn = *PayloadPathOfTrack(kExcelAddInPayloadFormat, track);
  if (!files.exists(addIn)) {
    log.writeFormat(
        "RemoverTool: Not able to transfer ownership of ExcelAddin as the WordAddin is not "
        "present at [%@]",
        addIn);
    return;
  }
  if (QuilInstallPageSmithExcelAddIn(services).installExcelAddInForOffice2016(addIn) !=
      kAddInInstalled)
    log.write("RemoverTool: Failed to transfer ExcelAddin ownership");
  else
    log.writeFormat("RemoverTool: Successfully transfered the ExcelAddin ownership to [%@]",
                    *newOwnerAppPath);
}
