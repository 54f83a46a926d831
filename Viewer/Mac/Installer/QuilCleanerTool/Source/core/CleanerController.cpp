#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerController.h"

#include <chrono>

#include "Installers/Common/src/RequestableCopies.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerRequestSender.h"
#include "platform/authorization.h"
#include "platform/files.h"
#include "platform/service_management.h"
#include "platform/system_log.h"
#include "protocol/JournalRequest.h"

bool gDidGetDoneNotificationFromHelper = false;

ConfirmationRow MakeConfirmationRow(std::string appPath) {
  return {{std::string(kConfirmationRowPathKey), std::move(appPath)}};
}

std::vector<std::string> PathsOf(const std::vector<ConfirmationRow>& rows) {
  std::vector<std::string> paths;
  for (const ConfirmationRow& row : rows) {
    const auto path = row.find(std::string(kConfirmationRowPathKey));
    const std::string* text = path == row.end() ? nullptr : path->second.asString();
    paths.push_back(text ? *text : std::string());
  }
  return paths;
}

CleanerController::CleanerController(const platform::Services& services, std::string toolBundle,
                                     platform::WaitClock& waitClock)
    : services_(services), toolBundle_(std::move(toolBundle)), waitClock_(waitClock) {}

platform::Result<std::vector<installer::FoundCopy>> CleanerController::findInstalledCopies(
    std::string_view bundleIdentifier) {
  QUIL_ASSIGN_OR_RETURN(found, findInstalledCopies(std::vector{bundleIdentifier}));
  return std::move(found.front());
}

platform::Result<std::vector<std::vector<installer::FoundCopy>>>
CleanerController::findInstalledCopies(const std::vector<std::string_view>& bundleIdentifiers) {
  QUIL_ASSIGN_OR_RETURN(found, installer::InstalledCopiesOfProducts(
                                   services_, bundleIdentifiers,
                                   installer::SystemLogDiagnostics(services_.systemLog)));
  std::vector<std::vector<installer::FoundCopy>> requestable;
  for (std::size_t product = 0; product < bundleIdentifiers.size(); ++product) {
    requestable.push_back(installer::RequestableCopies(
        services_.files, found[product], bundleIdentifiers[product],
        [this](std::string_view line) { services_.systemLog.write(line); }));
  }
  return requestable;
}

std::vector<std::string> CleanerController::getInstalledProductListForBundleID(
    std::string_view bundleIdentifier) {
  const auto copies = findInstalledCopies(bundleIdentifier);
  return copies ? installer::PathsOf(*copies) : std::vector<std::string>();
}

int CleanerController::removeApps(const std::vector<ConfirmationRow>& quillarRows,
                                  const std::vector<ConfirmationRow>& perusaRows) {
  return removeCopies(cleaner::CleanerRequest(PathsOf(quillarRows), PathsOf(perusaRows)));
}

int CleanerController::removeCopies(cleaner::CleanerRequest request) {
  request.cleanerAppPath = toolBundle_;
  if (const int status = launchTool(request); status != 0) return status;
  // A journaled run is put back as the helper left it, registrations and
  // all: what the tool changed beside it no restore could undo.
  if (journaled_) return 0;
  for (const products::Product* product : products::AllProducts()) {
    if (!product->unregisteredOnceRemoved) continue;
    for (const std::string& appPath : request.pathsOf(*product)) {
      // A copy the helper could not remove stays known, so that a later run
      // still finds it and can finish the work.
      if (services_.files.exists(appPath)) {
        services_.systemLog.writeFormat(
            "Not unregistering [%@] from the launch-services database: it is still installed",
            appPath);
        continue;
      }
      unregisterQuillarFromLaunchServicesDB(appPath);
    }
  }
  return 0;
}

int CleanerController::launchTool(const cleaner::CleanerRequest& request) {
  return launchTool(journaled_ ? cleaner::kJournaledRequestMessageId : cleaner::kRequestMessageId,
                    cleaner::buildRequestText(request));
}

int CleanerController::launchTool(std::int32_t messageId, const std::string& text) {
  failureDescription_.clear();
  const platform::AuthorizationStatus authorized =
      services_.authorization.createWithRight(kBlessHelperRight);
  if (authorized != platform::kAuthorizationSuccess) {
    services_.systemLog.writeFormat("Error in AuthorizationCreate, status: %d", authorized);
    return authorized;
  }
  // The helper serves only a request that proves its own right, granted to
  // this very process.
  const platform::ExternalAuthorization proof =
      services_.authorization.createExternalForm(cleaner::kRemoveRight);
  if (proof.status != platform::kAuthorizationSuccess) {
    services_.systemLog.writeFormat("Error in AuthorizationCreate, status: %d", proof.status);
    return proof.status;
  }
  const int status = blessAndSend(messageId, text, proof.externalForm);
  services_.authorization.destroyExternalForm(proof.externalForm);
  return status;
}

int CleanerController::blessAndSend(std::int32_t messageId, const std::string& text,
                                    const platform::AuthorizationExternalForm& proof) {
  auto helper = services_.serviceManagement.blessHelper(toolBundle_, cleaner::kHelperLabel);
  if (!helper) {
    services_.systemLog.write("Something went wrong!");
    std::string message = "Failed to submit the job to launchd.";
    if (const std::string& description = helper.error().localizedDescription();
        !description.empty())
      message += platform::format(" Error is %@", description);
    services_.systemLog.writeFormat("%@", message);
    failureDescription_ = helper.error().localizedDescription();
    return kHelperLaunchFailed;
  }
  services_.systemLog.write("Job is available! Waiting for the RemoverTool to quit.");
  waitTillTimeout(kDelayBeforeSending);

  if (const auto sent = SendHelperMessage(services_, messageId, text, proof); !sent) {
    services_.systemLog.write("Error: Couldn't send the uninstall app path to RemoverTool...");
    failureDescription_ = sent.error().localizedDescription();
    waitTillTimeout(kPauseAfterFailedSend);
    return kHelperLaunchFailed;
  }
  services_.systemLog.write("Successfully sent the uninstall app path to RemoverTool...");
  waitTillTimeout(kWaitForDone);
  return gDidGetDoneNotificationFromHelper ? 0 : kHelperDidNotFinish;
}

void CleanerController::waitTillTimeout(double seconds) {
  const auto end = waitClock_.now() + std::chrono::duration_cast<platform::WaitClock::Duration>(
                                          std::chrono::duration<double>(seconds));
  platform::runUntil(
      waitClock_, [] { return gDidGetDoneNotificationFromHelper; }, end);
}

void CleanerController::unregisterQuillarFromLaunchServicesDB(const std::string& appPath) {
  // Its exit status does not matter; that it could not be started is worth
  // a line.
  const auto ran = services_.processes.run(kLsregisterPath, {"-u", appPath});
  if (!ran) {
    services_.systemLog.writeFormat("Could not run lsregister -u for %@: %@", appPath,
                                    ran.error().localizedDescription());
  }
}
