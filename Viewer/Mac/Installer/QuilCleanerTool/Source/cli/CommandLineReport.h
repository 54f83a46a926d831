// What the command line says about the copies it found and about a removal:
// lines for a person, or one JSON document for management tools.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineJson.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ExitStatus.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ProductCopy.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/RemovalOutcome.h"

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
