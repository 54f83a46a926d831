/*
 * Listens on a local message port and keeps the first request that passes the checks, for whoever
 * reads admitted() later. The port hands a message to receive, which drops what the gate does not
 * serve, asks reasonToRefuse about the sender, then compares the bundle the text names with the
 * sender's own. open_ and admitted_ carry the state between messages: a refused sender changes
 * neither, so a later request can still be admitted, while an admitted one shuts out the rest.
 */
#include "cleaner-helper/service/RequestGate.h"

#include <algorithm>

#include "Installers/Common/src/RequestableCopies.h"
#include "cleaner-helper/primitives/ConsoleUser.h"
#include "platform/authorization.h"
#include "platform/console_user.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/string_format.h"
#include "platform/system_log.h"
#include "protocol/CleanerRequest.h"

void RequestGate::open() {
  auto port = services_.messagePorts.createLocal(
      cleaner::kRequestPortName,
      [this](std::int32_t messageId, const std::optional<std::string>& data,
             const platform::MessageSender& sender) { receive(messageId, data, sender); },
      services_.runLoop);
  if (!port) {
    services_.systemLog.writeFormat("CleanerHelper: Could not open the request port: %@",
                                    port.error().localizedDescription());
    return;
  }
  port_ = std::move(port.value());
  // Set last: when the port could not be created this stays false, and receive takes nothing.
  open_ = true;
}

const RequestGate::Kind* RequestGate::kindOf(std::int32_t messageId) const {
  const auto kind = std::find_if(kinds_.begin(), kinds_.end(),
                                 [&](const Kind& served) { return served.messageId == messageId; });
  return kind == kinds_.end() ? nullptr : &*kind;
}

// A request carries the authority of whoever runs the tool: the person at the
// console, who authorized the clean-up, or root. (A helper that does not run
// as root also takes its own user, who can do all it can anyway.)
bool RequestGate::isAuthorizedUser(std::uint32_t userId) const {
  if (userId == 0 || userId == services_.processes.currentUserId()) return true;
  const auto session = services_.dynamicStore.openSession(kConsoleUserSessionName);
  const auto consoleUser = session ? session->copyConsoleUser() : std::nullopt;
  return consoleUser && consoleUser->uid == userId;
}

bool RequestGate::isAuthorizedSender(const platform::MessageSender& sender) const {
  // A sender without a code identity is refused, and so is everyone when the list of requirements
  // is empty, as any_of then finds no match.
  if (!sender.code) return false;
  return std::any_of(
      authorizedClients_.begin(), authorizedClients_.end(),
      [&](const auto& requirement) { return requirement.isSatisfiedBy(*sender.code); });
}

void RequestGate::receive(std::int32_t messageId, const std::optional<std::string>& data,
                          const platform::MessageSender& sender) {
  const Kind* kind = kindOf(messageId);
  // Dropped without a log line: a closed gate, a message id that no kind serves, or a message
  // without data.
  if (!open_ || !kind || !data) return;
  if (admitted_) {
    services_.systemLog.writeFormat(
        "CleanerHelper: Ignored a request from process %@: the request of process %@ is served",
        sender.processId, admittedProcess_);
    return;
  }
  if (const auto refusal = reasonToRefuse(sender)) {
    services_.systemLog.writeFormat("CleanerHelper: Ignored a request from process %@%@",
                                    sender.processId, *refusal);
    return;
  }
  const auto namedBundle = kind->namedBundle(*data);
  // reasonToRefuse has turned away senders without code, so sender.code can be read here. Slashes
  // at the end of the named path do not count: "/A/B.app/" matches a sender running from
  // "/A/B.app".
  if (namedBundle && sender.code->bundlePath !=
                         std::string(platform::path::withoutTrailingSlashes(*namedBundle))) {
    services_.systemLog.writeFormat(
        "CleanerHelper: Ignored a request from process %@ naming [%@] as the cleaner tool, which "
        "is not the bundle it runs from",
        sender.processId, installer::ShownPath(*namedBundle));
    return;
  }
  admitted_ = Request{messageId, *data, *sender.code};
  admittedProcess_ = sender.processId;
}

std::optional<std::string> RequestGate::reasonToRefuse(
    const platform::MessageSender& sender) const {
  // The text follows the process id directly in the log line, so it brings its own space or comma:
  // process 412 and user 502 give "process 412 of user 502, who is neither root nor at the
  // console".
  if (!isAuthorizedSender(sender)) return std::string(", which is not the cleaner tool");
  if (!isAuthorizedUser(sender.userId)) {
    return platform::format(" of user %@, who is neither root nor at the console", sender.userId);
  }
  if (sender.memoryOpenToItsUser) {
    return std::string(", whose memory other processes of its user can write");
  }
  if (!sender.authorization) return std::string(", which holds no authorization");
  const auto proof = services_.authorization.checkExternalForm(
      *sender.authorization, cleaner::kRemoveRight, {sender.processId, sender.userId});
  if (!proof) {
    return platform::format(", whose authorization does not hold: %@",
                            proof.error().localizedDescription());
  }
  return std::nullopt;
}
