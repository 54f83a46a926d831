#include "Viewer/Mac/Installer/QuilCleanerTool/Source/CleanerRequestSender.h"

#include "platform/message_port.h"

platform::Status SendCleanerRequest(const cleaner::CleanerRequest& request) {
  using Seconds = std::chrono::duration<double>;
  return platform::sendMessage(cleaner::kRequestPortName, cleaner::kRequestMessageId,
                               cleaner::buildRequestText(request),
                               {Seconds(cleaner::kRequestSendTimeout),
                                Seconds(cleaner::kRequestReceiveTimeout)});
}
