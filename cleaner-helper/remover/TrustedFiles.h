// The files service as the end of a run hands the shared components over
// through it: below a folder root judged (CopyTrust.h), what is looked at and
// read is what the opened folder holds, and a copy installs a piece only
// from a folder root trusts, as root installs for every user. Everything
// else goes to the machine's files.
#pragma once

#include "cleaner-helper/remover/CopyTrust.h"
#include "cleaner-helper/remover/ForwardingFiles.h"

class TrustedFiles final : public ForwardingFiles {
 public:
  TrustedFiles(platform::FileSystem& files, CopyTrust& trust)
      : ForwardingFiles(files), trust_(trust) {}

  bool exists(std::string_view path) override;
  bool isDirectory(std::string_view path) override;
  bool existsNoFollow(std::string_view path) override;
  platform::Result<platform::files::FileAttributes> attributes(std::string_view path) override;
  platform::Result<std::vector<std::uint8_t>> readBytes(std::string_view path,
                                                        std::uint64_t maximumSize) override;
  platform::Result<std::string> readText(std::string_view path, std::uint64_t maximumSize) override;
  platform::Result<std::string> readRegularFileText(std::string_view path,
                                                    std::uint64_t maximumSize) override;
  platform::Status copyItem(std::string_view from, std::string_view to) override;

 private:
  // What the judged folder holding `path` held there when it was opened;
  // none when no judged folder holds it.
  struct Held {
    const FolderJudgment* judgment;
    std::string relativePath;
    // None when the folder held nothing there.
    std::optional<platform::files::FileAttributes> item;
  };
  std::optional<Held> held(std::string_view path) const;

  CopyTrust& trust_;
};
