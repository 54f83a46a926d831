/*
 * Turns a notification into the bytes that a post sends and turns received bytes back, refusing
 * the whole datagram when a part has the wrong type.
 */
#include "platform/hosted/notification_datagram.h"

#include "platform/plist.h"

namespace platform::hosted {

Result<std::string> encodeNotificationDatagram(const Notification& notification) {
  plist::Dictionary dictionary;
  dictionary.emplace("name", notification.name);
  // An absent object gets no key at all, so it decodes as absent again and not as an empty string.
  if (notification.object) dictionary.emplace("object", *notification.object);
  if (notification.userInfo) dictionary.emplace("userInfo", *notification.userInfo);
  // No size limit applies here; post() refuses a result over 64 KiB.
  return plist::serialize(dictionary, plist::Format::Binary);
}

std::optional<Notification> decodeNotificationDatagram(std::string_view bytes) {
  auto parsed = plist::parse(bytes);
  if (!parsed || parsed->format != plist::Format::Binary) return std::nullopt;
  const plist::Value& value = parsed->value;
  auto name = value.stringForKey("name");
  if (!value.isDictionary() || !name) return std::nullopt;
  Notification notification{*name, std::nullopt, std::nullopt};
  if (const plist::Value* object = value.find("object")) {
    // Ignoring a mistyped object would deliver the notification as if it had none.
    if (!object->isString()) return std::nullopt;
    notification.object = *object->asString();
  }
  if (const plist::Value* userInfo = value.find("userInfo")) {
    if (!userInfo->isDictionary()) return std::nullopt;
    notification.userInfo = *userInfo->asDictionary();
  }
  return notification;
}

}  // namespace platform::hosted
