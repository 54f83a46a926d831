// The gate of the helper's request port with two kinds of request, on a
// port and authorizations the test plays: which request it admits, of
// which kind, and what it turns away.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cleaner-helper/service/RequestGate.h"
#include "platform/authorization.h"
#include "platform/message_port.h"
#include "protocol/CleanerRequest.h"
#include "tests/support/scratch_root.h"
#include "tests/support/services_with.h"

namespace {

constexpr std::int32_t kRemoval = cleaner::kRequestMessageId;
// A second kind, whose text is the bundle it names.
constexpr std::int32_t kOther = 200;
// The gate below is given no reader for this number, so a message that carries it has to be passed
// over.
constexpr std::int32_t kUnserved = 300;
// The bundle the sender's code identity reports. A request must name this same bundle to be
// admitted.
constexpr const char* kTool = "/Applications/QuilCleanerTool.app";
constexpr const char* kToolIdentifier = "com.korvath.Quillar.CleanerTool";

// Keeps the callback of the one port the gate opens.
class PlayedPorts final : public platform::MessagePorts {
 public:
  // The port name and the run loop play no part here. The stored callback is the way messages
  // reach the gate, and the returned port is a bare object that delivers nothing itself.
  platform::Result<std::unique_ptr<platform::LocalMessagePort>> createLocal(
      std::string_view, platform::LocalMessagePort::Callback callback, platform::RunLoop&) override {
    callback_ = std::move(callback);
    return std::unique_ptr<platform::LocalMessagePort>(new platform::LocalMessagePort());
  }
  platform::Status send(std::string_view, std::int32_t, std::string_view, platform::SendTimeouts,
                        platform::RunLoop&,
                        const std::optional<platform::AuthorizationExternalForm>&) override {
    return platform::Error(platform::ErrorCode::Unsupported, "send", "", "not played");
  }

  // Calls the gate's callback directly, without a run loop, so there is nothing to wait for
  // between a delivery and the next check. The gate must have been opened first, because
  // createLocal is what stores the callback.
  void deliver(std::int32_t messageId, const std::string& text,
               const platform::MessageSender& sender) const {
    callback_(messageId, text, sender);
  }

 private:
  platform::LocalMessagePort::Callback callback_;
};

// Every form holds the right but the one whose first byte is 0xFF.
class PlayedAuthorization final : public platform::Authorization {
 public:
  platform::AuthorizationStatus createWithRight(std::string_view) override {
    return platform::kAuthorizationDenied;
  }
  platform::ExternalAuthorization createExternalForm(std::string_view) override {
    return {platform::kAuthorizationDenied};
  }
  void destroyExternalForm(const platform::AuthorizationExternalForm&) override {}
  // The right and the process are ignored: the first byte of the form alone decides, which lets a
  // test refuse one sender and grant the next.
  platform::Status checkExternalForm(const platform::AuthorizationExternalForm& form,
                                     std::string_view, const platform::AuthorizedProcess&) override {
    if (form[0] == 0xFF)
      return platform::Error(platform::ErrorCode::Refused, "check", "", "not granted");
    return platform::Status::success();
  }
};

struct Message {
  std::int32_t messageId;
  std::string text;
  platform::MessageSender sender;
};

// Builds a sender that meets the gate's conditions. The process id is what tells one such sender
// from another, and the value-initialised form does not begin with 0xFF, so PlayedAuthorization
// grants it.
platform::MessageSender theTool(platform::ProcessId process) {
  return {process,
          0,
          platform::CodeIdentity{std::string(kTool) + "/Contents/MacOS/QuilCleanerTool", kTool,
                                 kToolIdentifier, "Developer ID Application", true},
          false,
          platform::AuthorizationExternalForm{}};
}
// Works on its own copy of the sender. The sender must carry an authorization, as theTool's does,
// because the optional is dereferenced unchecked.
platform::MessageSender unauthorized(platform::MessageSender sender) {
  sender.authorization->fill(0xFF);
  return sender;
}
// Only the signing identifier changes. The authorization would still be granted, so a refusal has
// to come from the gate's code requirement.
platform::MessageSender anotherProgram(platform::MessageSender sender) {
  sender.code->signingIdentifier = "com.example.Other";
  return sender;
}
// The two semicolons leave the fields before the bundle empty, so splitRequestText finds the
// bundle as cleanerAppPath.
std::string removalNaming(const std::string& bundle) { return ";;" + bundle; }

struct GateCase {
  const char* name;
  std::vector<Message> messages;
  bool closedFirst = false;
  // The admitted request's kind and sender's process; none when none is.
  std::optional<std::int32_t> kind;
  // Doubles as the key by which the test finds the expected message, so each message in a case
  // needs a process id of its own.
  platform::ProcessId process = 0;
};

class RequestGateTest : public testing::TestWithParam<GateCase> {
 protected:
  quiltest::ScratchRoot root;
  PlayedPorts ports;
  PlayedAuthorization authorization;
  platform::Services services = quiltest::replacing(
      root.services(), {.messagePorts = &ports, .authorization = &authorization});
};

TEST_P(RequestGateTest, AdmitsTheFirstRequestThatProvesTheRightOfAKindItServes) {
  // The gate takes the code requirement a sender must meet and, for each kind it serves, a reader
  // that draws the named bundle from the text. A reader that answers nothing marks the text as
  // unreadable.
  RequestGate gate(services,
                   {*platform::CodeRequirement::parse(std::string("identifier \"") +
                                                      kToolIdentifier + "\"")},
                   {{kRemoval,
                     [](std::string_view text) -> std::optional<std::string> {
                       const auto request = cleaner::splitRequestText(text);
                       if (!request) return std::nullopt;
                       return request->cleanerAppPath;
                     }},
                    {kOther, [](std::string_view text) { return std::string(text); }}});
  gate.open();
  // The played port keeps its callback after the close, so the messages still arrive and the gate
  // itself has to turn them away.
  if (GetParam().closedFirst) gate.close();
  for (const Message& message : GetParam().messages)
    ports.deliver(message.messageId, message.text, message.sender);

  const auto& admitted = gate.admitted();
  // Stops here when one side has a request and the other has none, so the dereferences below have
  // a value to work on.
  ASSERT_EQ(admitted.has_value(), GetParam().kind.has_value());
  if (!admitted) return;
  EXPECT_EQ(admitted->messageId, *GetParam().kind);
  const auto expected = std::find_if(
      GetParam().messages.begin(), GetParam().messages.end(),
      [&](const Message& message) { return message.sender.processId == GetParam().process; });
  // Catches a case whose process id matches none of its messages, before the iterator is used.
  ASSERT_NE(expected, GetParam().messages.end());
  EXPECT_EQ(admitted->text, expected->text);
  EXPECT_EQ(admitted->sender.signingIdentifier, kToolIdentifier);
}

// In EachKindNamesTheSendersBundle, 17 and 18 name another bundle and are turned away, each kind
// through its own reader. 19 names the sender's bundle with a slash at its end and is admitted, so
// that slash makes no difference. In TheFirstOfEitherKindStays, 16 would be admitted alone but
// comes after 15 and does not replace it. The closed case leaves its kind empty, which stands for
// no admitted request.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RequestGateTest,
    testing::Values(
        GateCase{"TheRemoval", {{kRemoval, removalNaming(kTool), theTool(11)}}, false, kRemoval, 11},
        GateCase{"TheOtherKind", {{kOther, kTool, theTool(12)}}, false, kOther, 12},
        GateCase{"AnUnservedKindLeavesTheWayOpen",
                 {{kUnserved, kTool, theTool(13)}, {kOther, kTool, theTool(14)}},
                 false,
                 kOther,
                 14},
        GateCase{"TheFirstOfEitherKindStays",
                 {{kOther, kTool, theTool(15)}, {kRemoval, removalNaming(kTool), theTool(16)}},
                 false,
                 kOther,
                 15},
        GateCase{"EachKindNamesTheSendersBundle",
                 {{kOther, "/Applications/Elsewhere.app", theTool(17)},
                  {kRemoval, removalNaming("/Applications/Elsewhere.app"), theTool(18)},
                  {kRemoval, removalNaming(std::string(kTool) + "/"), theTool(19)}},
                 false,
                 kRemoval,
                 19},
        GateCase{"ARefusedSenderTakesNoPlace",
                 {{kOther, kTool, unauthorized(theTool(20))},
                  {kOther, kTool, anotherProgram(theTool(21))},
                  {kOther, kTool, theTool(22)}},
                 false,
                 kOther,
                 22},
        GateCase{"AClosedGateAdmitsNothing", {{kOther, kTool, theTool(23)}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
