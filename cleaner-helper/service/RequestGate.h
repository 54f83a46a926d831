// The door of the helper's request port. While it is open it admits the
// first request that proves the right, from the cleaner tool run by root or
// by the person at the console, and nothing that comes after it from
// whomever: the first request is the administrator's choice. Each kind of
// request it serves is a message id and the bundle its text names.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_signing.h"
#include "platform/message_port.h"
#include "platform/services.h"

class RequestGate {
 public:
  struct Kind {
    std::int32_t messageId;
    // The bundle the text names as the tool's own, whose resources the
    // helper then trusts: it must be the bundle that sent. None when the
    // text names none.
    std::function<std::optional<std::string>(std::string_view text)> namedBundle;
  };
  struct Request {
    std::int32_t messageId;
    std::string text;
    // As the kernel established it for the image that sent.
    platform::CodeIdentity sender;
  };

  // Only a sender whose code satisfies one of `authorizedClients`, run by
  // root or the console user, whose memory its user's other processes
  // cannot write and that proves the helper's right (cleaner::kRemoveRight)
  // with an authorization granted to it, is admitted.
  RequestGate(const platform::Services& services,
              std::vector<platform::CodeRequirement> authorizedClients, std::vector<Kind> kinds)
      : services_(services),
        authorizedClients_(std::move(authorizedClients)),
        kinds_(std::move(kinds)) {}
  RequestGate(const RequestGate&) = delete;
  RequestGate& operator=(const RequestGate&) = delete;

  // Opens the request port; a port that cannot be opened is logged and
  // admits nothing.
  void open();
  // Admits nothing from now on. The port stays open, so that late senders
  // are not refused.
  void close() { open_ = false; }

  // None when no request was admitted.
  const std::optional<Request>& admitted() const { return admitted_; }

 private:
  void receive(std::int32_t messageId, const std::optional<std::string>& data,
               const platform::MessageSender& sender);
  const Kind* kindOf(std::int32_t messageId) const;
  // Why a sender's request is not taken, as the end of a log line; none
  // when it is.
  std::optional<std::string> reasonToRefuse(const platform::MessageSender& sender) const;
  bool isAuthorizedSender(const platform::MessageSender& sender) const;
  bool isAuthorizedUser(std::uint32_t userId) const;

  const platform::Services& services_;
  const std::vector<platform::CodeRequirement> authorizedClients_;
  const std::vector<Kind> kinds_;
  std::unique_ptr<platform::LocalMessagePort> port_;
  bool open_ = false;
  std::optional<Request> admitted_;
  platform::ProcessId admittedProcess_ = 0;
};
