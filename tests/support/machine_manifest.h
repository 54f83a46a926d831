// What a machine holds, item by item, to compare before and after a run:
// type, mode, owner and, for files, size and SHA-256 of the contents; for
// links, the target. Taken from outside, on host paths, without following
// links.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/hosted/digest.h"

namespace quiltest {

// The digests of files already hashed, so that manifests of many machines
// hash each file once. The kernel moves a file's change time on every write
// and no call sets it back, so a file whose inode, size and change time are
// those of a hashed one still holds the same bytes.
class FileDigests {
 public:
  std::string of(const std::string& host, const struct stat& status) {
    const Key key = keyOf(status);
    {
      std::lock_guard lock(mutex_);
      if (const auto found = digests_.find(key); found != digests_.end()) return found->second;
    }
    std::string digest = hash(host);
    std::lock_guard lock(mutex_);
    digests_.emplace(key, digest);
    return digest;
  }

  // Takes each file below `copyRoot`, just copied from the same place below
  // `originalRoot`, for what the original holds.
  void adoptCopy(const std::string& originalRoot, const std::string& copyRoot) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(copyRoot, fs::directory_options::none, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (error) break;
      const std::string copy = it->path().string();
      const std::string original = originalRoot + copy.substr(copyRoot.size());
      struct stat copyStatus, originalStatus;
      if (::lstat(copy.c_str(), &copyStatus) != 0 || !S_ISREG(copyStatus.st_mode)) continue;
      if (::lstat(original.c_str(), &originalStatus) != 0 ||
          originalStatus.st_size != copyStatus.st_size)
        continue;
      const std::string digest = of(original, originalStatus);
      std::lock_guard lock(mutex_);
      digests_.emplace(keyOf(copyStatus), digest);
    }
  }

  static std::string hash(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    platform::hosted::Sha256 hash;
    char buffer[64 * 1024];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
      hash.update(std::string_view(buffer, static_cast<std::size_t>(in.gcount())));
    std::string digest;
    for (const std::uint8_t byte : hash.finish()) {
      char pair[3];
      std::snprintf(pair, sizeof pair, "%02x", byte);
      digest += pair;
    }
    return digest;
  }

 private:
  using Key = std::tuple<dev_t, ino_t, off_t, std::int64_t, std::int64_t>;
  static Key keyOf(const struct stat& status) {
    return {status.st_dev, status.st_ino, status.st_size, status.st_ctim.tv_sec,
            status.st_ctim.tv_nsec};
  }

  std::mutex mutex_;
  std::map<Key, std::string> digests_;
};

class MachineManifest {
 public:
  // Every item below `hostRoot`; `macPath` keys are the item's macOS path.
  // `digests`, when given, keeps the files' digests from one manifest to the
  // next.
  static MachineManifest of(const std::string& hostRoot, FileDigests* digests = nullptr) {
    MachineManifest manifest;
    namespace fs = std::filesystem;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(hostRoot, fs::directory_options::none, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (error) break;
      const std::string host = it->path().string();
      manifest.items_[host.substr(hostRoot.size())] = describe(host, digests);
    }
    return manifest;
  }

  // The items that differ, as lines a person reads: those not below one of
  // `mayChange` (macOS paths, each the item itself or a folder of them).
  std::vector<std::string> changesOutside(const MachineManifest& after,
                                          const std::vector<std::string>& mayChange) const {
    const auto allowed = [&](const std::string& path) {
      for (const std::string& prefix : mayChange)
        if (path == prefix || path.starts_with(prefix + "/")) return true;
      return false;
    };
    std::vector<std::string> changes;
    for (const auto& [path, item] : items_) {
      if (allowed(path)) continue;
      const auto found = after.items_.find(path);
      if (found == after.items_.end()) {
        changes.push_back("gone: " + path);
      } else if (found->second != item) {
        changes.push_back("changed: " + path + " (" + item + " -> " + found->second + ")");
      }
    }
    for (const auto& [path, item] : after.items_) {
      if (!allowed(path) && !items_.count(path)) changes.push_back("new: " + path);
    }
    return changes;
  }

  // Whether the machine held the item at the macOS path.
  bool holds(const std::string& macPath) const { return items_.contains(macPath); }

  // Every item, by macOS path, as the lines of changesOutside() describe it.
  const std::map<std::string, std::string>& items() const { return items_; }

  // Every path whose item `after` no longer holds, holds new or differently.
  std::set<std::string> differingPaths(const MachineManifest& after) const {
    std::set<std::string> paths;
    for (const auto& [path, item] : items_) {
      const auto found = after.items_.find(path);
      if (found == after.items_.end() || found->second != item) paths.insert(path);
    }
    for (const auto& [path, item] : after.items_)
      if (!items_.contains(path)) paths.insert(path);
    return paths;
  }

  // The items that `after` no longer holds, the topmost of each tree only:
  // what lay inside an item that went is not named again.
  std::vector<std::string> goneIn(const MachineManifest& after) const {
    std::set<std::string> gone;
    for (const auto& [path, item] : items_) {
      if (after.items_.contains(path)) continue;
      bool inside = false;
      for (auto slash = path.rfind('/'); slash != 0 && slash != std::string::npos;
           slash = path.rfind('/', slash - 1)) {
        if (gone.contains(path.substr(0, slash))) {
          inside = true;
          break;
        }
      }
      if (!inside) gone.insert(path);
    }
    return {gone.begin(), gone.end()};
  }

 private:
  static constexpr off_t kLargestHashedFile = 64 * 1024 * 1024;

  static std::string describe(const std::string& host, FileDigests* digests) {
    struct stat status;
    if (::lstat(host.c_str(), &status) != 0) return "unreadable";
    char head[64];
    std::snprintf(head, sizeof head, "%o %u:%u", static_cast<unsigned>(status.st_mode),
                  static_cast<unsigned>(status.st_uid), static_cast<unsigned>(status.st_gid));
    std::string text = head;
    if (S_ISLNK(status.st_mode))
      return text + " -> " + std::filesystem::read_symlink(host).string();
    if (!S_ISREG(status.st_mode)) return text;
    // A planted sparse giant is told by its size and date, not read.
    if (status.st_size > kLargestHashedFile) {
      return text + " " + std::to_string(status.st_size) + " modified " +
             std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
    }
    const std::string digest = digests ? digests->of(host, status) : FileDigests::hash(host);
    return text + " " + std::to_string(status.st_size) + " " + digest;
  }

  std::map<std::string, std::string> items_;
};

}  // namespace quiltest
