// The per-removal uninstall log: made in the temporary folder, written by
// every removal step with the cleaner tool's status words, then moved
// read-only into "/Library/Application Support", where the helper service
// folds it into the shared log.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/services.h"
#include "platform/string_format.h"

// An uninstall log's name: "Uninst-" and 32 random characters, ".log".
inline constexpr std::string_view kUninstallLogPrefix = "Uninst-";
// An uninstall log lists a copy's items; one larger than this was not
// written by a remover and is not folded into the shared log.
inline constexpr std::uint64_t kMaximumUninstallLogSize = 16 * 1024 * 1024;
// Whether the entry at `relativePath` below a swept folder is an uninstall
// log: "Uninst-" anywhere on its way, "log" as its extension.
bool IsUninstallLogPath(std::string_view relativePath);
// The folder of "/Library/Application Support" in which journaled runs keep
// what they took, their logs among it: no sweep of uninstall logs takes
// anything from there, so that a later run never removes or folds in a kept
// run's logs.
inline constexpr std::string_view kKeptRunsFolder = "QuilCleaner";
// Whether a sweep of the application support folder takes the entry at
// `relativePath`: an uninstall log outside the kept runs' folder.
bool IsSweptUninstallLogPath(std::string_view relativePath);

class UninstallLog {
 public:
  // Status words come from `statusWords`, the cleaner tool's bundle when
  // there is one; it must outlive the log.
  UninstallLog(const platform::Services& services,
               const std::optional<platform::Bundle>& statusWords)
      : services_(services), statusWords_(statusWords) {}
  UninstallLog(const UninstallLog&) = delete;
  UninstallLog& operator=(const UninstallLog&) = delete;

  // Removes older uninstall logs, then opens a new one in the temporary
  // folder; without a file the lines go to standard output.
  void create();
  // Closes the log and moves it, read-only, into "/Library/Application
  // Support"; after a failure the log is deleted instead.
  void close();
  // True when the file at `filePath` was made read-only; otherwise the file is
  // deleted.
  bool makeReadOnly();

  // The cleaner tool's word for a status key; the key itself when the tool
  // has no translation or there is no tool bundle.
  std::string localizedStatus(std::string_view key) const;
  // Every line goes through here, unchanged: a format that ends without a
  // line break leaves the next line on the same text line.
  void write(std::string_view text);
  // The arguments (paths, descriptions) cannot start lines of their own.
  template <typename... Args>
  void writeFormat(std::string_view fmt, const Args&... args) {
    write(platform::formatEscapingArguments(fmt, args...));
  }
  // "<status word> <path>.\n"
  void writeStatus(std::string_view key, std::string_view path);
  // "ErrorRemovingFile <path>, Error <description>.\n", in the tool's words.
  void writeRemovalError(std::string_view path, std::string_view description);

  std::string filePath;
  // Where every line goes; not owned (standard output or the stream of the
  // open log file). None before the first log is created.
  platform::files::OutputStream* stream = nullptr;

 private:
  const platform::Services& services_;
  const std::optional<platform::Bundle>& statusWords_;
  // The open log file's stream, kept after closing so that `stream` stays
  // valid until the next log is created.
  void reportWriteFailure(const platform::Error& error);

  std::unique_ptr<platform::files::OutputStream> file_;
  bool writeFailureReported_ = false;
};
