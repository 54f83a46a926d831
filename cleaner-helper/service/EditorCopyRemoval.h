// How the helper removes one editor copy: the copy's own remover tool first,
// when it is there and the maker's, then the product remover's uninstall
// sequence whenever the tool did not remove the copy.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cleaner-helper/remover/MakersProgram.h"
#include "cleaner-helper/remover/TFRemoverTool.h"
#include "platform/services.h"

class EditorCopyRemoval {
 public:
  // `writeLog` appends one entry to the shared log.
  using LogWriter = std::function<void(std::string_view message)>;

  EditorCopyRemoval(const platform::Services& services, TFRemoverTool& remover,
                    std::string cleanerAppPath, RunDeadline runDeadline, LogWriter writeLog)
      : services_(services),
        remover_(remover),
        cleanerAppPath_(std::move(cleanerAppPath)),
        runDeadline_(runDeadline),
        writeLog_(std::move(writeLog)) {}

  // `majorVersion` is the copy's, -1 when it cannot be read; it tells where
  // the copy keeps its uninstaller. With `notTheTool`, why not, the copy's
  // own tool is not run.
  void remove(const std::string& appPath, int majorVersion,
              const std::optional<std::string>& notTheTool = std::nullopt);

 private:
  // Where the copy's remover tool is, or the last place looked at.
  std::string removerToolOf(const std::string& appPath, int majorVersion) const;
  void removeWithTheSequence(const std::string& appPath);

  const platform::Services& services_;
  TFRemoverTool& remover_;
  std::string cleanerAppPath_;
  RunDeadline runDeadline_;
  LogWriter writeLog_;
};
