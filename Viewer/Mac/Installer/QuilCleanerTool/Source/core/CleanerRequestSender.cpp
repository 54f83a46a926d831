/*
 * Builds the text of a removal request and passes it to the general sender, which posts a numbered
 * message to the helper's port with one pair of timeouts and gives the port's status back
 * unchanged.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerRequestSender.h"

platform::Status SendCleanerRequest(
    const platform::Services& services, const cleaner::CleanerRequest& request,
    const std::optional<platform::AuthorizationExternalForm>& authorization) {
  return SendHelperMessage(services, cleaner::kRequestMessageId, cleaner::buildRequestText(request),
                           authorization);
}

platform::Status SendHelperMessage(
    const platform::Services& services, std::int32_t messageId, const std::string& text,
    const std::optional<platform::AuthorizationExternalForm>& authorization) {
  using Seconds = std::chrono::duration<double>;
  // The timeouts count as seconds; the double representation keeps fractions of one.
  return services.messagePorts.send(
      cleaner::kRequestPortName, messageId, text,
      {Seconds(cleaner::kRequestSendTimeout), Seconds(cleaner::kRequestReceiveTimeout)},
      services.runLoop, authorization);
}
