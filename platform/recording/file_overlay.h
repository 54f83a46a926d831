// What recorded steps did to the file system, laid over the real one: the
// items they removed, made, copied or moved, and the attributes they gave.
// Paths are taken as written, no link resolved, with repeated and trailing
// slashes dropped.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace platform::recording {

class FileOverlay {
 public:
  struct MadeItem {
    files::FileType type;  // Regular or Directory
    std::uint32_t permissions;
    std::uint32_t ownerId;
    std::uint32_t groupId;
    std::string contents;
  };

  struct Lookup {
    enum class State { Real, Gone, Made };
    State state;
    // Real: where the item is on the real file system; inside a copy or a
    // move, the source's path.
    std::string realPath;
    // Real: a recorded copy or move put it at this path.
    bool copied = false;
    MadeItem made{};  // Made
    // Given by a recorded step, over what the real item has.
    std::optional<std::uint32_t> permissions;
    std::optional<std::uint32_t> ownerId;
    std::optional<std::uint32_t> groupId;
  };

  Lookup find(std::string_view path) const;

  void markGone(std::string_view path);
  void markMade(std::string_view path, MadeItem item);
  // `to` becomes what `from` is now, the recorded changes below it included.
  // A copy belongs to `owner` when one is given; a move keeps its owner.
  struct Owner {
    std::uint32_t ownerId;
    std::uint32_t groupId;
  };
  void copy(std::string_view from, std::string_view to, std::optional<Owner> owner);
  void move(std::string_view from, std::string_view to);
  void setPermissions(std::string_view path, std::uint32_t permissions);
  void setOwner(std::string_view path, Owner owner);

  // The names directly in `folder` that recorded steps added (true) or
  // removed (false).
  std::map<std::string, bool> childChanges(std::string_view folder) const;
  // Whether a recorded step added or removed anything below `folder`.
  bool changesBelow(std::string_view folder) const;

  static std::string normalized(std::string_view path);

 private:
  struct Entry {
    enum class Base { None, Gone, Made, CopyOf };
    Base base = Base::None;
    MadeItem made{};
    std::string source;  // CopyOf: a real path
    std::optional<std::uint32_t> permissions;
    std::optional<std::uint32_t> ownerId;
    std::optional<std::uint32_t> groupId;
  };

  // The entries strictly below `key`.
  std::map<std::string, Entry>::const_iterator beginBelow(const std::string& key) const;
  static bool isBelow(const std::string& candidate, const std::string& key);
  void eraseFrom(const std::string& key);

  std::map<std::string, Entry> entries_;
};

}  // namespace platform::recording
