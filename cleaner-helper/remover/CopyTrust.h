// Whether root may act on what a folder holds: a copy of a product it would
// take more than the bundle of, hand the shared components to or install
// pieces from. A folder that a user who is neither root nor an
// administrator can change, itself, anything in it or any folder on the way
// to it, is trusted only as a bundle sealed and signed as the maker's whose
// every item is root's and closed to others' writes. Each folder is opened
// once and judged on what it held then; everything root reads or installs
// from it afterwards goes through that opened folder.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/services.h"

struct FolderJudgment {
  // None when it could not be opened.
  std::unique_ptr<platform::files::OpenedFolder> folder;
  // Why root does not trust what it holds; none when it does.
  std::optional<std::string> distrust;
  // What a user who is neither root nor an administrator can change of it
  // or on the way to it; none when nothing.
  std::optional<std::string> standardUserCanChange;
};

// The folder at `path`, judged. Its seal must be signed under `sealedAs`,
// or, without one, under the identifier its Info.plist names.
FolderJudgment JudgeFolder(const platform::Services& services, std::string_view path,
                           std::optional<std::string_view> sealedAs);

// The judgments of one run, each folder judged once until it is forgotten.
class CopyTrust {
 public:
  using LogWriter = std::function<void(std::string_view message)>;

  // `writeLog` says why a copy was passed over as the owner.
  CopyTrust(const platform::Services& services, LogWriter writeLog)
      : services_(services), writeLog_(std::move(writeLog)) {}
  CopyTrust(const CopyTrust&) = delete;
  CopyTrust& operator=(const CopyTrust&) = delete;

  // The copy of `bundleIdentifier` at `appPath`.
  const FolderJudgment& judgeCopy(const std::string& appPath, std::string_view bundleIdentifier);
  // Whether the copy may receive the shared components; the first time it
  // may not, the log says why.
  bool mayOwn(const std::string& appPath, std::string_view bundleIdentifier);
  // The folder a piece at `path` is installed from: a judged one that holds
  // it, else the outermost bundle above it, else the folder that holds it;
  // `relativePath` is where the piece lies below it.
  const FolderJudgment& sourceOf(std::string_view path, std::string& relativePath);
  // The judged folder that holds `path` (the folder itself included) and
  // where `path` lies below it; none when no judged folder does.
  const FolderJudgment* holding(std::string_view path, std::string& relativePath) const;
  // What lies at `path` is judged afresh when next asked about: a copy
  // removed since.
  void forget(const std::string& path);

 private:
  const FolderJudgment& judged(const std::string& path, std::optional<std::string_view> sealedAs);

  const platform::Services& services_;
  LogWriter writeLog_;
  std::map<std::string, FolderJudgment> judgments_;
  std::set<std::string> passedOver_;
};
