// What the command line says about the copies it found and about a removal:
// lines for a person, or one JSON document for management tools.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/RemovalLog.h"

enum ExitStatus {
  kExitDone = 0,
  kExitFailed = 1,
  kExitUsage = 2,
  kExitProductRunning = 3,
  kExitDeclined = 4,
  kExitDoneWithFailures = 5,
};

struct Product {
  std::string_view name;         // "Quillar"
  std::string_view description;  // "Korvath Quillar (editor)"
  std::string_view bundleIdentifier;
};
extern const Product kQuillarProduct;
extern const Product kPerusaProduct;

struct ProductCopy {
  const Product* product;
  std::string path;
};

struct RemovalOutcome {
  int status = 0;                  // of the launcher
  std::string failureDescription;  // the launcher's, when it failed
  std::vector<ProductCopy> copies;
  std::vector<std::string> stillInstalled;
  std::vector<ProductCopy> kept;  // excluded
  RemovalLogReport log;
  bool logWritten = false;
  std::string logPlace;    // where the log is now
  std::string logProblem;  // why it is not in the user's log folder
  ExitStatus exitStatus = kExitDone;
};

// What the helper's result comes to for an administrator's script: done
// with failures when the log records items not removed or copies stayed.
ExitStatus ExitStatusOf(int launcherStatus, const RemovalLogReport& log,
                        std::size_t copiesStillInstalled);

// Each copy's path, a line each.
void PrintCopyPaths(std::ostream& out, const std::vector<ProductCopy>& copies);
// The copies under their products' headings.
void PrintListedCopies(std::ostream& out, const std::vector<ProductCopy>& copies,
                       const std::vector<ProductCopy>& kept);
// The result message, then what was removed, what stays, what the log
// records as not removed, and where the log is.
void PrintRemovalOutcome(std::ostream& out, const RemovalOutcome& outcome);

// {"copies": [...]}, and when `exitStatus` and `error` are given, the end
// of a removal that did not start.
std::string CopiesJson(const std::vector<ProductCopy>& copies,
                       std::optional<ExitStatus> exitStatus = {}, std::string_view error = {});
std::string RemovalOutcomeJson(const RemovalOutcome& outcome);
