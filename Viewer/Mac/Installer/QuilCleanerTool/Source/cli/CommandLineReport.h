// What the command line says about the copies it found and about a removal:
// lines for a person, or one JSON document for management tools.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineJson.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ExitStatus.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/RemovalLog.h"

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
  bool registered = false;  // with launch services
  bool inTrash = false;
  // From its Info.plist: CFBundleShortVersionString (else CFBundleVersion),
  // and TrackName.
  std::optional<std::string> version;
  std::optional<std::string> track;
};

// A program whose running held the removal.
struct RunningProgram {
  const Product* product;  // whose check it held
  std::string name;
};

struct RemovalOutcome {
  int status = 0;                  // of the launcher; 0 once the helper reported done
  std::string failureDescription;  // the launcher's, when it failed
  std::vector<ProductCopy> copies;
  std::vector<std::string> stillInstalled;
  std::vector<ProductCopy> kept;  // excluded
  std::vector<RunningProgram> running;
  RemovalLogReport log;
  bool logWritten = false;
  std::string logPlace;    // where the log is now
  std::string logProblem;  // why it is not in the user's log folder
  std::optional<std::string> logCopy;  // --log
  std::string logCopyProblem;          // why there is no copy there
  std::optional<RunFailure> failure;   // none when the removal is done
  ExitStatus exitStatus() const { return failure ? failure->status : kExitDone; }
};

// What the launcher's status and the helper's log come to for an
// administrator's script; none when every listed copy went.
std::optional<RunFailure> FailureOf(const RemovalOutcome& outcome);

// Each copy's path, a line each.
void PrintCopyPaths(std::ostream& out, const std::vector<ProductCopy>& copies);
// The copies under their products' headings.
void PrintListedCopies(std::ostream& out, const std::vector<ProductCopy>& copies,
                       const std::vector<ProductCopy>& kept);
// The result message, then what was removed, what stays, what the log
// records as not removed, and where the log is.
void PrintRemovalOutcome(std::ostream& out, const RemovalOutcome& outcome);

// {product, bundleIdentifier, path, version, track, found}.
Json CopyJson(const ProductCopy& copy);
Json CopiesJson(const std::vector<ProductCopy>& copies);
// The paths, as "kept" lists them.
Json PathsJson(const std::vector<ProductCopy>& copies);
// The whole document of --list.
std::string ListDocument(const std::vector<ProductCopy>& copies,
                         const std::optional<RunFailure>& failure);
// The whole document of --remove, for a removal that ran or stopped before.
std::string RemovalDocument(const RemovalOutcome& outcome);
