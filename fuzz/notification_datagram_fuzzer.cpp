// Notification datagrams, which any process on the machine may send to an
// observer's socket.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/plist_values.h"
#include "platform/hosted/notification_datagram.h"
#include "platform/plist.h"

namespace {

using namespace platform;

bool same(const Notification& a, const Notification& b) {
  if (a.name != b.name || a.object != b.object || a.userInfo.has_value() != b.userInfo.has_value())
    return false;
  return !a.userInfo || quilfuzz::equivalent(*a.userInfo, *b.userInfo);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto notification = hosted::decodeNotificationDatagram(bytes);
  if (!notification) return 0;
  QUIL_FUZZ_CHECK(!notification->sender);

  // It came as a binary dictionary with a string name, and that is all it
  // reads: posted again it arrives the same.
  const auto parsed = plist::parse(bytes);
  QUIL_FUZZ_CHECK(parsed && parsed->format == plist::Format::Binary);
  QUIL_FUZZ_CHECK(parsed->value.stringForKey("name") == notification->name);
  const auto datagram = hosted::encodeNotificationDatagram(*notification);
  if (!datagram) {
    QUIL_FUZZ_CHECK(!quilfuzz::isWritable(parsed->value));
    return 0;
  }
  const auto reread = hosted::decodeNotificationDatagram(*datagram);
  QUIL_FUZZ_CHECK(reread && same(*reread, *notification));

  // The same dictionary in XML is no datagram.
  const auto xml = plist::serialize(plist::parse(*datagram)->value, plist::Format::Xml);
  QUIL_FUZZ_CHECK(xml.ok() && !hosted::decodeNotificationDatagram(*xml));
  return 0;
}
