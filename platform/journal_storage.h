// What a journal of the changes a run makes needs of the file system beyond
// files.h: which item stands at a path (its volume and file number), its
// times and flags, the room left on its volume, and appends that are on
// stable storage before they return.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/result.h"

namespace platform {
namespace files {

struct Timestamp {
  std::int64_t seconds;  // since 1970-01-01 00:00:00 UTC
  std::int32_t nanoseconds;
  bool operator==(const Timestamp&) const = default;
};

// Which item stands at a place: its volume, its number there and when it
// was made, since a number freed by a removal is given to the next item
// made. The time is zero where the volume does not keep it.
struct ItemIdentity {
  std::uint64_t volume;
  std::uint64_t fileId;
  Timestamp born;
  bool operator==(const ItemIdentity&) const = default;
};

struct ItemStamp {
  std::uint64_t volume;  // the device the item lies on
  std::uint64_t fileId;  // its number on that device
  Timestamp accessed;
  Timestamp modified;
  Timestamp statusChanged;
  Timestamp born;  // zero where the volume does not keep it
  // The item's file flags (chflags); 0 where the system keeps none.
  std::uint32_t flags;
  bool operator==(const ItemStamp&) const = default;

  ItemIdentity identity() const { return {volume, fileId, born}; }
};

}  // namespace files

class DurableAppender {
 public:
  virtual ~DurableAppender() = default;
  // Appends `bytes`, and returns once they are on stable storage.
  virtual Status append(std::string_view bytes) = 0;
};

class JournalStorage {
 public:
  virtual ~JournalStorage() = default;

  // The item at the path itself, not what a link there points to.
  virtual Result<files::ItemStamp> stampOf(std::string_view path) = 0;
  // The bytes that can still be written on the volume of the item at the
  // path (which must exist).
  virtual Result<std::uint64_t> availableBytes(std::string_view path) = 0;
  // The owner and group, or the mode, of the item at the path itself, given
  // only while it is still the item `expected`: it is opened once, checked
  // and changed by that one descriptor, so that nothing put in its place
  // meanwhile is changed instead. Refused otherwise.
  virtual Status setOwnerOfItem(std::string_view path, const files::ItemIdentity& expected,
                                std::uint32_t ownerId, std::uint32_t groupId) = 0;
  virtual Status setModeOfItem(std::string_view path, const files::ItemIdentity& expected,
                               std::uint32_t mode) = 0;
  // The regular file at the path itself, opened for durable appends and
  // made exclusively with `mode` when nothing is there; a link, a file with
  // more than one link or anything else at the path is refused.
  virtual Result<std::unique_ptr<DurableAppender>> openDurableAppender(std::string_view path,
                                                                       std::uint32_t mode) = 0;
};

}  // namespace platform
