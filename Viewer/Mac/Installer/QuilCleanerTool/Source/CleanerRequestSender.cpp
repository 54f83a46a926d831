/*
 * Turns a removal request into its text form and sends it as one message to the helper's port,
 * handing the port's status back unchanged.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/CleanerRequestSender.h"

platform::Status SendCleanerRequest(platform::MessagePorts& ports,
                                    const cleaner::CleanerRequest& request) {
  using Seconds = std::chrono::duration<double>;
  return ports.send(
      cleaner::kRequestPortName, cleaner::kRequestMessageId, cleaner::buildRequestText(request),
      {Seconds(cleaner::kRequestSendTimeout), Seconds(cleaner::kRequestReceiveTimeout)});
}
