// Named local message ports (CFMessagePort): one-way messages with an id.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/authorization.h"
#include "platform/code_signing.h"
#include "platform/process.h"
#include "platform/result.h"
#include "platform/run_loop.h"

namespace platform {

struct MessageSender {
  ProcessId processId;
  std::uint32_t userId;
  // Established from the kernel, for the very image that sent the message;
  // none when it cannot be established.
  std::optional<CodeIdentity> code;
  // Whether a process of the sender's user, without root's rights, could
  // read or write the sender's memory (and so have written the message);
  // from the kernel, true when it cannot be established. A process of root
  // is open to root alone.
  bool memoryOpenToItsUser = true;
  // The authorization the sender sent along as proof of a right, as it
  // sent it: the receiver checks with Authorization what it holds and whom
  // it was granted to.
  std::optional<AuthorizationExternalForm> authorization;
};

class LocalMessagePort {
 public:
  // `data` is none for a message without payload.
  using Callback = std::function<void(std::int32_t messageId,
                                      const std::optional<std::string>& data,
                                      const MessageSender& sender)>;

  virtual ~LocalMessagePort() = default;
};

struct SendTimeouts {
  std::chrono::duration<double> send;
  std::chrono::duration<double> receive;
};

class MessagePorts {
 public:
  virtual ~MessagePorts() = default;
  // Messages are delivered on `loop`, one callback per message.
  virtual Result<std::unique_ptr<LocalMessagePort>> createLocal(std::string_view name,
                                                                LocalMessagePort::Callback callback,
                                                                RunLoop& loop) = 0;
  // Sends one message and returns once the port has taken it (its
  // callback has returned); no reply.
  // While the port establishes who sent it, the send turns `loop`, so that
  // the sender's other sources (a window's events) are served meanwhile.
  // `authorization`, when given, travels with the message beside its data.
  virtual Status send(std::string_view portName, std::int32_t messageId, std::string_view data,
                      SendTimeouts timeouts, RunLoop& loop,
                      const std::optional<AuthorizationExternalForm>& authorization = {}) = 0;
};

}  // namespace platform
