/*
 * Turns the argument list into a CommandLineRequest or a usage error worded for a person. A help
 * option wins over everything else, an empty list or one holding just the Finder's additions opens
 * the window, and the rest must begin with --cli. The options are then gathered in one pass, and
 * rules that involve several of them are checked after it, so their order does not matter.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/CommandLineOptions.h"

#include <algorithm>

#include "platform/path.h"
#include "platform/string_format.h"

// States the same options, pairings and exit statuses that the parser and the report code apply,
// so a change to either has to be made here too.
const char* const kCommandLineHelp =
    "QuilCleanerTool removes the editor Korvath Quillar and the viewer Korvath Perusa from\n"
    "this Mac, with what their installers spread over it.\n"
    "\n"
    "Usage:\n"
    "  QuilCleanerTool --cli --list   [--quillar] [--perusa] [--json]\n"
    "  QuilCleanerTool --cli --remove [--quillar] [--perusa] [--exclude PATH]... [--yes] [--json]\n"
    "  QuilCleanerTool --help\n"
    "\n"
    "  --list          Print the installed copies, one path per line, editor copies first.\n"
    "  --remove        List the copies, ask before removing them, and remove them through\n"
    "                  the privileged helper (this needs an administrator's authorization).\n"
    "  --quillar       The editor, Korvath Quillar (com.korvath.Quillar.Pro).\n"
    "  --perusa        The viewer, Korvath Perusa (com.korvath.Perusa).\n"
    "                  Give one of them or both.\n"
    "  --exclude PATH  Keep the copy at PATH, one of the copies listed; may be repeated.\n"
    "  --yes           Do not ask before removing.\n"
    "  --json          Print one JSON document for management tools instead of lines\n"
    "                  for a person.\n"
    "\n"
    "While a copy or a program that belongs with it runs, the tool says which and asks\n"
    "you to close it: answer 1 (OK) to look again, 2 (Cancel) to stop.\n"
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  the removal failed\n"
    "  2  usage error, no product chosen, or nothing found\n"
    "  3  a product is running\n"
    "  4  you declined\n"
    "  5  done, but the log records items that could not be removed\n"
    "\n"
    "The log of a removal ends up in ~/Library/Logs/Korvath/QuilCleanerTool.log when that\n"
    "folder exists, else it stays in /private/tmp/QuilCleanerTool.log.\n"
    "\n"
    "Without arguments QuilCleanerTool opens its window, the wizard that leads a person\n"
    "through the same steps.\n";

namespace {

platform::Error usageError(std::string message) {
  return platform::Error(platform::ErrorCode::InvalidArgument, "command line", "",
                         std::move(message));
}

// What macOS adds when the Finder opens an application.
bool isProcessSerialNumber(const std::string& argument) { return argument.starts_with("-psn_"); }

}  // namespace

platform::Result<CommandLineRequest> ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLineRequest request;
  // Searched for before anything is checked, so "--cli --bogus --help" answers with help and not
  // with an error.
  if (std::find_if(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument == "--help" || argument == "-h";
      }) != arguments.end()) {
    request.action = CommandLineRequest::Action::Help;
    return request;
  }
  // all_of is true for an empty range, so no arguments at all also means the window. It also
  // guarantees that front() below has an element to return.
  if (std::all_of(arguments.begin(), arguments.end(), isProcessSerialNumber)) return request;
  if (arguments.front() != "--cli")
    return usageError(
        platform::format("“%@” is not an option of the window; the command line "
                         "begins with --cli.",
                         arguments.front()));

  // Left empty until an action is given, as the request's own default, Window, could not tell
  // "none given" apart from a choice.
  std::optional<CommandLineRequest::Action> action;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--list" || argument == "--remove") {
      const auto chosen = argument == "--list" ? CommandLineRequest::Action::List
                                               : CommandLineRequest::Action::Remove;
      // Repeating the same action is accepted; a different second one is refused.
      if (action && *action != chosen)
        return usageError("Give either --list or --remove, not both.");
      action = chosen;
    } else if (argument == "--quillar") {
      request.quillar = true;
    } else if (argument == "--perusa") {
      request.perusa = true;
    } else if (argument == "--yes") {
      request.yes = true;
    } else if (argument == "--json") {
      request.json = true;
    } else if (argument == "--exclude") {
      // For "--cli --remove --exclude" the size is 3 and i is 2, so there is no next argument to
      // read.
      if (i + 1 == arguments.size()) return usageError("--exclude needs the path of a copy.");
      // Advancing i consumes the path, so the loop does not take it for an option. In "--exclude
      // --yes" the word "--yes" becomes the path and is refused as not absolute.
      const std::string& path = arguments[++i];
      if (!platform::path::isAbsolute(path))
        return usageError(platform::format(
            "--exclude needs the absolute path of a copy, as --list prints it, not “%@”.", path));
      request.excluded.push_back(path);
    } else if (argument == "--plan") {
      return usageError("--plan is not part of this build.");
    } else {
      return usageError(platform::format("Unknown option “%@”.", argument));
    }
  }
  if (!action) return usageError("Give --list or --remove.");
  request.action = *action;
  // Checked after the loop, so "--cli --yes --list" is refused just like "--cli --list --yes".
  if (request.action == CommandLineRequest::Action::List &&
      (request.yes || !request.excluded.empty()))
    return usageError("--exclude and --yes go with --remove only.");
  if (!request.quillar && !request.perusa)
    return usageError("Choose the product: --quillar, --perusa or both.");
  return request;
}
