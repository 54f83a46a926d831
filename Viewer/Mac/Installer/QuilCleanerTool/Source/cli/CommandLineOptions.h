// The tool's arguments: the window without any, the command line with
// "--cli".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "products/ProductRegistry.h"

struct CommandLineRequest {
  enum class Action { Window, Help, Version, List, Remove, Plan, JournalList, Restore, Purge };
  Action action = Action::Window;
  // The products chosen, each once.
  std::vector<const products::Product*> products;
  std::vector<std::string> excluded;
  bool yes = false;
  bool json = false;
  // --log: where the log is copied to as well.
  std::optional<std::string> logCopy;
  // --journal: the removal keeps what it takes, the plan says how much.
  bool journal = false;
  // --restore RUN-ID, --purge RUN-ID.
  std::string runId;
  // --purge --older-than DAYS.
  std::optional<int> olderThanDays;

  bool chooses(const products::Product& product) const;
};

struct ParsedCommandLine {
  // As far as the arguments were understood, so that a usage error is told
  // in the form they asked for (--json) and for the command they named.
  CommandLineRequest request;
  // An InvalidArgument error whose description says what is wrong, for a
  // person to read.
  std::optional<platform::Error> usageError;
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// "list", "plan", "remove", "journal-list", "restore", "purge", "version"
// and "help", as the JSON names them;
// none for the window.
std::optional<std::string_view> CommandNameOf(CommandLineRequest::Action action);

// With a line for each product of the registry.
const std::string& CommandLineHelp();
