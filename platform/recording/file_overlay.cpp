/*
 * Keeps a sorted map from normalized path to what was last done there, and answers lookups by
 * climbing from a path to the nearest entry that settles what exists. Marks replace whole
 * subtrees: the entries at and below the path are erased first, so an older change cannot show
 * through a newer one. Attribute changes alone leave an entry's base at None, which lookups climb
 * past. A copy of a real item holds its source path, so copying a large real tree adds no entry
 * per file.
 */
#include "platform/recording/file_overlay.h"

#include <vector>

namespace platform::recording {
namespace {

// "" above "/".
std::string parentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos || path == "/") return {};
  // A top-level item keeps the slash as its parent: "/a" gives "/", while "/a/b" gives "/a".
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string prefixBelow(const std::string& key) { return key == "/" ? key : key + "/"; }

}  // namespace

// "/a//b/" becomes "/a/b", and "//" becomes "/".
std::string FileOverlay::normalized(std::string_view path) {
  std::string result;
  for (const char c : path) {
    if (c == '/' && !result.empty() && result.back() == '/') continue;
    result += c;
  }
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

bool FileOverlay::isBelow(const std::string& candidate, const std::string& key) {
  const std::string prefix = prefixBelow(key);
  return candidate.size() > prefix.size() && candidate.starts_with(prefix);
}

std::map<std::string, FileOverlay::Entry>::const_iterator FileOverlay::beginBelow(
    const std::string& key) const {
  // Starting at the prefix and not at the key skips siblings such as "/a-b", which sort between
  // "/a" and "/a/b". Keys that share the prefix are contiguous, so callers can stop at the first
  // one isBelow() rejects.
  return entries_.upper_bound(prefixBelow(key));
}

FileOverlay::Lookup FileOverlay::find(std::string_view path) const {
  const std::string key = normalized(path);
  Lookup lookup{Lookup::State::Real, key};
  const auto own = entries_.find(key);
  // Attributes come from the entry at the path itself and not from those above it: a new mode on a
  // folder says nothing about its contents.
  if (own != entries_.end()) {
    lookup.permissions = own->second.permissions;
    lookup.ownerId = own->second.ownerId;
    lookup.groupId = own->second.groupId;
  }
  // The nearest entry that says what is at the path or above it decides.
  for (std::string at = key; !at.empty(); at = parentOf(at)) {
    const auto entry = entries_.find(at);
    if (entry == entries_.end() || entry->second.base == Entry::Base::None) continue;
    const Entry& found = entry->second;
    const bool itself = at == key;
    switch (found.base) {
      case Entry::Base::Gone:
        lookup.state = Lookup::State::Gone;
        return lookup;
      case Entry::Base::Made:
        // A folder the run makes holds only what it puts there.
        lookup.state = itself ? Lookup::State::Made : Lookup::State::Gone;
        lookup.made = found.made;
        return lookup;
      case Entry::Base::CopyOf:
        // With /B copied from /A, a lookup of /B/x/y stops at /B with the suffix /x/y, so the real
        // path is /A/x/y.
        lookup.realPath = found.source + key.substr(at.size());
        lookup.copied = true;
        return lookup;
      case Entry::Base::None:
        break;
    }
  }
  return lookup;
}

void FileOverlay::eraseFrom(const std::string& key) {
  entries_.erase(key);
  for (auto entry = beginBelow(key); entry != entries_.end() && isBelow(entry->first, key);)
    entry = entries_.erase(entry);
}

void FileOverlay::markGone(std::string_view path) {
  const std::string key = normalized(path);
  eraseFrom(key);
  entries_[key].base = Entry::Base::Gone;
}

void FileOverlay::markMade(std::string_view path, MadeItem item) {
  const std::string key = normalized(path);
  eraseFrom(key);
  Entry& entry = entries_[key];
  entry.base = Entry::Base::Made;
  entry.made = std::move(item);
}

void FileOverlay::copy(std::string_view from, std::string_view to, std::optional<Owner> owner) {
  const std::string source = normalized(from);
  const std::string destination = normalized(to);
  if (destination == source || isBelow(destination, source)) return;
  // This and the entries below are gathered before anything is erased: when the destination is a
  // folder above the source, eraseFrom() drops the source's own entries.
  const Lookup item = find(source);
  std::vector<std::pair<std::string, Entry>> below;
  for (auto entry = beginBelow(source); entry != entries_.end() && isBelow(entry->first, source);
       ++entry)
    below.emplace_back(destination + entry->first.substr(source.size()), entry->second);

  eraseFrom(destination);
  Entry& copied = entries_[destination];
  if (item.state == Lookup::State::Made) {
    copied.base = Entry::Base::Made;
    copied.made = item.made;
    if (owner) {
      copied.made.ownerId = owner->ownerId;
      copied.made.groupId = owner->groupId;
    }
  } else {
    copied.base = Entry::Base::CopyOf;
    copied.source = item.realPath;
    copied.permissions = item.permissions;
    copied.ownerId = owner ? std::optional(owner->ownerId) : item.ownerId;
    copied.groupId = owner ? std::optional(owner->groupId) : item.groupId;
  }
  for (auto& [key, entry] : below) entries_[key] = std::move(entry);
}

void FileOverlay::move(std::string_view from, std::string_view to) {
  copy(from, to, std::nullopt);
  // Marked after the copy, which could not otherwise find out what the source was.
  markGone(from);
}

void FileOverlay::setPermissions(std::string_view path, std::uint32_t permissions) {
  Entry& entry = entries_[normalized(path)];
  // A made item carries its own mode. Otherwise the value is kept as an override, in a new entry
  // with base None if the path had no entry.
  if (entry.base == Entry::Base::Made)
    entry.made.permissions = permissions;
  else
    entry.permissions = permissions;
}

void FileOverlay::setOwner(std::string_view path, Owner owner) {
  Entry& entry = entries_[normalized(path)];
  if (entry.base == Entry::Base::Made) {
    entry.made.ownerId = owner.ownerId;
    entry.made.groupId = owner.groupId;
  } else {
    entry.ownerId = owner.ownerId;
    entry.groupId = owner.groupId;
  }
}

std::map<std::string, bool> FileOverlay::childChanges(std::string_view folder) const {
  const std::string key = normalized(folder);
  const std::string prefix = prefixBelow(key);
  std::map<std::string, bool> changes;
  for (auto entry = beginBelow(key); entry != entries_.end() && isBelow(entry->first, key);
       ++entry) {
    const std::string name = entry->first.substr(prefix.size());
    if (name.find('/') != std::string::npos || entry->second.base == Entry::Base::None) continue;
    changes[name] = entry->second.base != Entry::Base::Gone;
  }
  return changes;
}

// Entries that merely set attributes do not count, so RecordingFileSystem::walk() can leave such a
// tree to the real walk.
bool FileOverlay::changesBelow(std::string_view folder) const {
  const std::string key = normalized(folder);
  for (auto entry = beginBelow(key); entry != entries_.end() && isBelow(entry->first, key); ++entry)
    if (entry->second.base != Entry::Base::None) return true;
  return false;
}

}  // namespace platform::recording
