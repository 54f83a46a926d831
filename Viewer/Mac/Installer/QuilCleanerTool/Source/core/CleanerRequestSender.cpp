#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerRequestSender.h"

platform::Status SendCleanerRequest(
    const platform::Services& services, const cleaner::CleanerRequest& request,
    const std::optional<platform::AuthorizationExternalForm>& authorization) {
  using Seconds = std::chrono::duration<double>;
  return services.messagePorts.send(
      cleaner::kRequestPortName, cleaner::kRequestMessageId, cleaner::buildRequestText(request),
      {Seconds(cleaner::kRequestSendTimeout), Seconds(cleaner::kRequestReceiveTimeout)},
      services.runLoop, authorization);
}
