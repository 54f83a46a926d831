/*
 * Turns the arguments into a request or a usage error, and builds the help text. ParseCommandLine
 * first looks through all arguments for --json and the first command word, so that even a failed
 * parse carries them, then settles help and the window before parseOptions reads the rest. That
 * function applies each option as it meets it, through kOptions or a product's flag, and checks
 * afterwards whether the options fit the action. Product flags and their help lines both come from
 * products::AllProducts(), so they follow the registry.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineOptions.h"

#include <algorithm>

#include "platform/path.h"
#include "platform/string_format.h"

namespace {

// The help is split here so that helpText can put one line for each product of the registry, and
// the one for --all, between the halves.
constexpr std::string_view kHelpBeforeProducts =
    "QuilCleanerTool removes the editor Korvath Quillar and the viewer Korvath Perusa from\n"
    "this Mac, with what their installers spread over it.\n"
    "\n"
    "Usage:\n"
    "  QuilCleanerTool --cli --list   PRODUCTS [--json]\n"
    "  QuilCleanerTool --cli --plan   PRODUCTS [--exclude PATH]... [--json]\n"
    "  QuilCleanerTool --cli --remove PRODUCTS [--exclude PATH]... [-y|--yes] [--json]\n"
    "                                 [--log PATH] [--journal]\n"
    "  QuilCleanerTool --cli --journal-list [--json]\n"
    "  QuilCleanerTool --cli --restore RUN-ID [--json]\n"
    "  QuilCleanerTool --cli --purge RUN-ID | --purge --older-than DAYS [-y|--yes] [--json]\n"
    "  QuilCleanerTool --version [--json]\n"
    "  QuilCleanerTool -h | --help\n"
    "\n"
    "  --list          Print the installed copies, one path per line, editor copies first.\n"
    "  --plan          Print every item a removal of the copies would remove, forget,\n"
    "                  change, hand over or run, under each copy, marked present or\n"
    "                  missing. Needs no privileges and changes nothing.\n"
    "  --remove        List the copies, ask before removing them, and remove them through\n"
    "                  the privileged helper (this needs an administrator's authorization).\n"
    "  PRODUCTS        One or more of:\n";
constexpr std::string_view kHelpAfterProducts =
    "  --exclude PATH  Keep the copy at PATH, one of the copies listed; may be repeated.\n"
    "  -y, --yes       Do not ask before removing or purging.\n"
    "  --log PATH      Also copy the log of the removal to PATH (a file, replaced when\n"
    "                  there is one), for a management tool that collects it.\n"
    "  --journal       With --remove: keep everything the removal takes in a root-only\n"
    "                  quarantine, with a journal, so that --restore can put it back;\n"
    "                  the removal does not start when the quarantine lacks room. With\n"
    "                  --plan: also say how much room the quarantine takes.\n"
    "  --journal-list  List the runs kept: id, when, the copies and the bytes kept.\n"
    "  --restore RUN-ID  Put back what the run RUN-ID removed; a place where something\n"
    "                  else stands now is left alone and reported.\n"
    "  --purge RUN-ID  Let the run go for good; --older-than DAYS: every run older.\n"
    "                  The list, restore and purge need the same authorization as a\n"
    "                  removal.\n"
    "  --json          Print exactly one JSON document on standard output, whatever\n"
    "                  happens; questions and progress go to standard error.\n"
    "  --version       Print the tool's version and build.\n"
    "\n"
    "While a copy or a program that belongs with it runs, the tool says which and asks\n"
    "you to close it: answer 1 (OK) to look again, 2 (Cancel) to stop. Without an\n"
    "answer (standard input closed or at its end) the tool cancels.\n"
    "\n"
    "Names and paths are printed with control characters and bytes that are not UTF-8\n"
    "escaped (\\xHH, \\u00HH, \\n, \\t, \\r, and \\\\ for a backslash).\n"
    "\n"
    "Exit status:\n"
    "  0  done: every listed copy removed, or none of the chosen products installed\n"
    "  1  the removal failed: the helper could not be installed or started, or did\n"
    "     not report done; a journaled run did not start; a list, restore or purge\n"
    "     was refused or failed\n"
    "  2  usage error: an unknown option, no product chosen, or an --exclude that is\n"
    "     none of the copies\n"
    "  3  a product is running\n"
    "  4  declined: you answered no, or cancelled the authorization\n"
    "  5  done with failures: items could not be removed or copies stayed, or a\n"
    "     restore left places alone\n"
    "  6  not authorized: the authorization was denied\n"
    "  7  the machine could not be read\n"
    "\n"
    "The log of a removal ends up in ~/Library/Logs/Korvath/QuilCleanerTool.log when that\n"
    "folder exists, else it stays in /private/tmp/QuilCleanerTool.log.\n"
    "\n"
    "Without arguments QuilCleanerTool opens its window, the wizard that leads a person\n"
    "through the same steps.\n";

// "both" for two products.
std::string_view allOfThem() { return products::AllProducts().size() == 2 ? "both" : "all"; }

std::string helpText() {
  std::string text(kHelpBeforeProducts);
  constexpr std::size_t kFlagColumn = 14;
  for (const products::Product* product : products::AllProducts()) {
    std::string flag(product->flag);
    // Pads the flag to 14 columns, but leaves at least one space after a longer one: a flag of 9
    // characters gets 5 spaces, one of 16 gets 1.
    flag.resize(std::max(kFlagColumn, flag.size() + 1), ' ');
    text += platform::format("    %@%@ (%@);\n", flag, product->flagDescription,
                             product->bundleIdentifier);
  }
  return text + platform::format("    --all         %@.\n", allOfThem()) +
         std::string(kHelpAfterProducts);
}

using Action = CommandLineRequest::Action;

// The actions an option goes with.
using Actions = unsigned;
// Each action is the bit numbered by its enumerator, so List, Remove and Plan (3, 4 and 5)
// together make 0x38. The set is an unsigned, so an enumerator's value has to stay below its width
// in bits.
constexpr Actions actions(std::initializer_list<Action> list) {
  Actions set = 0;
  for (const Action action : list) set |= 1u << static_cast<unsigned>(action);
  return set;
}
constexpr bool goesWith(Actions set, Action action) {
  return (set & (1u << static_cast<unsigned>(action))) != 0;
}

struct ActionWord {
  std::string_view name;
  Action action;
};
// The words that choose an action after --cli. --version is not among them because it counts only
// as the first argument, which ParseCommandLine tests itself. The order here is also the order in
// which actionNames lists them in a message.
constexpr ActionWord kActionWords[] = {
    {"--list", Action::List},       {"--plan", Action::Plan},
    {"--remove", Action::Remove},   {"--journal-list", Action::JournalList},
    {"--restore", Action::Restore}, {"--purge", Action::Purge},
};

// Any kind but None makes parseOptions take the next argument as the value, whatever it looks
// like, and check it before the option is applied. So "--log --json" is refused, since --json is
// not an absolute path.
enum class Value { None, AbsolutePath, Days };

// One row of the option table. A row with a product has a null apply, so product must be tested
// before apply is called.
struct Option {
  std::string_view name;
  std::string_view shortName;
  Actions goesWith;
  void (*apply)(CommandLineRequest& request, const std::string& value);
  Value value = Value::None;
  // What the value is, for a person.
  std::string_view valueIs = {};
  // The product a product's flag chooses, instead of `apply`.
  const products::Product* product = nullptr;
};
// Used twice: for the actions that product flags and --all go with, and for the actions that are
// refused when no product was chosen.
constexpr Actions kChoosingProducts = actions({Action::List, Action::Plan, Action::Remove});

// Skips a product already chosen, so --all after a product's own flag adds just the others. The
// products stay in the order in which they were first chosen.
void choose(CommandLineRequest& request, const products::Product& product) {
  if (!request.chooses(product)) request.products.push_back(&product);
}

// Lambdas without captures convert to the plain function pointers in apply, which lets the whole
// table be constexpr. Rows that name no Value take no argument. A repeated --exclude adds a path,
// while a repeated --log or --older-than replaces the earlier value.
constexpr Option kOptions[] = {
    {"--all", "", kChoosingProducts,
     [](CommandLineRequest& request, const std::string&) {
       for (const products::Product* product : products::AllProducts()) choose(request, *product);
     }},
    {"--exclude", "", actions({Action::Plan, Action::Remove}),
     [](CommandLineRequest& request, const std::string& path) { request.excluded.push_back(path); },
     Value::AbsolutePath, "the path of a copy, as --list prints it"},
    {"--yes", "-y", actions({Action::Remove, Action::Purge}),
     [](CommandLineRequest& request, const std::string&) { request.yes = true; }},
    {"--log", "", actions({Action::Remove}),
     [](CommandLineRequest& request, const std::string& path) { request.logCopy = path; },
     Value::AbsolutePath, "the path to copy the log to"},
    {"--json", "",
     actions({Action::List, Action::Plan, Action::Remove, Action::Version, Action::JournalList,
              Action::Restore, Action::Purge}),
     [](CommandLineRequest& request, const std::string&) { request.json = true; }},
    {"--journal", "", actions({Action::Plan, Action::Remove}),
     [](CommandLineRequest& request, const std::string&) { request.journal = true; }},
    {"--older-than", "", actions({Action::Purge}),
     [](CommandLineRequest& request, const std::string& days) {
       // std::stoi throws on text without a number and on overflow; neither can happen, as
       // parseOptions lets a value through to here only after isDays accepted it.
       request.olderThanDays = std::stoi(days);
     },
     Value::Days, "a number of days"},
};

// A run id is judged by the helper, which keeps the runs; here it only
// has to be there.
bool takesRunId(Action action) { return action == Action::Restore || action == Action::Purge; }

// Accepts one to five digits, so a sign, a space or an empty text is refused and the largest
// value, 99999, fits an int. Leading zeros pass: 007 means 7.
bool isDays(const std::string& text) {
  return !text.empty() && text.size() <= 5 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

platform::Error usageError(std::string message) {
  return platform::Error(platform::ErrorCode::InvalidArgument, "command line", "",
                         std::move(message));
}

// What macOS adds when the Finder opens an application.
bool isProcessSerialNumber(const std::string& argument) { return argument.starts_with("-psn_"); }

std::optional<Action> actionNamed(std::string_view argument) {
  for (const ActionWord& word : kActionWords)
    if (word.name == argument) return word.action;
  return std::nullopt;
}

// One for each product, its flag choosing it.
const std::vector<Option>& productOptions() {
  // Static because optionNamed returns pointers into this vector and parseOptions keeps them until
  // its last check; a vector built anew for each call would leave them dangling.
  static const std::vector<Option> options = [] {
    std::vector<Option> made;
    for (const products::Product* product : products::AllProducts())
      made.push_back({product->flag, "", kChoosingProducts, nullptr, Value::None, {}, product});
    return made;
  }();
  return options;
}

// Product flags are searched first and would win over a row of kOptions with the same name. The
// test for an empty short name keeps an empty argument from matching the rows that have none.
const Option* optionNamed(std::string_view argument) {
  for (const Option& option : productOptions())
    if (option.name == argument) return &option;
  for (const Option& option : kOptions)
    if (option.name == argument || (!option.shortName.empty() && option.shortName == argument))
      return &option;
  return nullptr;
}

// A comma follows each flag, the last one too: with flags --a and --b the text is "--a, --b, or
// --all for both".
std::string productChoices() {
  std::string text;
  for (const products::Product* product : products::AllProducts())
    text += std::string(product->flag) + ", ";
  return platform::format("%@or --all for %@", text, allOfThem());
}

// Joins the names with commas and a final "and", for example "--list, --plan and --remove".
// Version is added by hand, as kActionWords does not hold it.
std::string actionNames(Actions set) {
  std::vector<std::string> names;
  for (const ActionWord& word : kActionWords)
    if (goesWith(set, word.action)) names.emplace_back(word.name);
  if (goesWith(set, Action::Version)) names.emplace_back("--version");
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return text;
}

// The arguments after "--cli", or after "--version".
std::optional<platform::Error> parseOptions(const std::vector<std::string>& arguments,
                                            CommandLineRequest& request) {
  // Kept apart from request.action, which ParseCommandLine may already have filled with the first
  // command word it saw, and which cannot tell "none given" from Window.
  std::optional<Action> action;
  if (request.action == Action::Version) action = Action::Version;
  std::vector<const Option*> given;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (const auto chosen = actionNamed(argument)) {
      if (action == Action::Version) return usageError("--version takes no option but --json.");
      // The same command given twice is accepted; a second, different one is refused.
      if (action && *action != *chosen)
        return usageError(
            "Give one of --list, --remove, --plan, --journal-list, --restore and --purge.");
      action = *chosen;
      // The id is optional at this point because --purge can go with --older-than instead. In
      // "--purge --older-than 30" the next argument begins with two dashes, so runId stays empty
      // and the loop reads the option. A missing id is judged after the loop.
      const bool idFollows = i + 1 < arguments.size() && !arguments[i + 1].starts_with("--");
      if (takesRunId(*chosen) && idFollows) request.runId = arguments[++i];
      continue;
    }
    const Option* option = optionNamed(argument);
    if (!option) return usageError(platform::format("Unknown option “%@”.", argument));
    std::string value;
    if (option->value != Value::None) {
      if (i + 1 == arguments.size())
        return usageError(platform::format("%@ needs %@.", option->name, option->valueIs));
      // Advancing i here keeps the loop from reading the value as an option of its own.
      value = arguments[++i];
      if (option->value == Value::AbsolutePath && !platform::path::isAbsolute(value))
        return usageError(platform::format("%@ needs an absolute path, %@, not “%@”.",
                                           option->name, option->valueIs, value));
      if (option->value == Value::Days && !isDays(value))
        return usageError(
            platform::format("%@ needs %@, not “%@”.", option->name, option->valueIs, value));
    }
    if (option->product)
      choose(request, *option->product);
    else
      option->apply(request, value);
    // Kept for the check below, because the action may come after its options, as in "--cli --json
    // --list".
    given.push_back(option);
  }
  if (!action)
    return usageError("Give --list, --remove, --plan, --journal-list, --restore or --purge.");
  request.action = *action;
  // For "--list --journal" this reports that --journal goes with --plan and --remove only. The
  // option has changed the request by then, which does no harm as the caller gets the error with
  // it.
  for (const Option* option : given) {
    if (!goesWith(option->goesWith, *action))
      return usageError(platform::format("%@ goes with %@ only.", option->name,
                                         actionNames(option->goesWith)));
  }
  if (goesWith(kChoosingProducts, *action) && request.products.empty())
    return usageError(platform::format("Choose the product: %@.", productChoices()));
  if (*action == Action::Restore && request.runId.empty())
    return usageError("--restore needs the id of a run, as --journal-list prints it.");
  // Both sides are true when neither an id nor an age was given, and both false when the two were
  // given together; just one of them passes.
  if (*action == Action::Purge && request.runId.empty() == !request.olderThanDays)
    return usageError("Give --purge the id of a run, or --older-than DAYS, not both.");
  return std::nullopt;
}

}  // namespace

const std::string& CommandLineHelp() {
  static const std::string text = helpText();
  return text;
}

// Compares addresses and not contents, so the product must be the registry's own object and not a
// copy.
bool CommandLineRequest::chooses(const products::Product& product) const {
  return std::find(products.begin(), products.end(), &product) != products.end();
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  CommandLineRequest& request = parsed.request;
  const auto given = [&](std::initializer_list<std::string_view> names) {
    return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& argument) {
      return std::find(names.begin(), names.end(), argument) != names.end();
    });
  };
  // What a usage error is told as: in JSON when asked for, and for the
  // first command named.
  request.json = given({"--json"});
  for (const std::string& argument : arguments) {
    if (const auto action = actionNamed(argument)) {
      request.action = *action;
      break;
    }
  }
  // Help wins wherever it stands, even beside arguments that would be a usage error, and does not
  // need --cli.
  if (given({"--help", "-h"})) {
    request.action = Action::Help;
    return parsed;
  }
  // Also true for an empty list, which is how a start without arguments opens the window. It also
  // ensures that front() below has an element to return.
  if (std::all_of(arguments.begin(), arguments.end(), isProcessSerialNumber)) {
    request.action = Action::Window;
    return parsed;
  }
  if (arguments.front() == "--version") {
    // Set before parseOptions runs, which reads it to refuse a command word after --version.
    request.action = Action::Version;
  } else if (arguments.front() != "--cli") {
    parsed.usageError = usageError(
        platform::format("“%@” is not an option of the window; the command line "
                         "begins with --cli.",
                         arguments.front()));
    return parsed;
  }
  parsed.usageError = parseOptions(arguments, request);
  return parsed;
}

std::optional<std::string_view> CommandNameOf(Action action) {
  // Without a default label, compiler warnings about switches can point out an action added to the
  // enum but not named here.
  switch (action) {
    case Action::List:
      return "list";
    case Action::Plan:
      return "plan";
    case Action::Remove:
      return "remove";
    case Action::JournalList:
      return "journal-list";
    case Action::Restore:
      return "restore";
    case Action::Purge:
      return "purge";
    case Action::Version:
      return "version";
    case Action::Help:
      return "help";
    case Action::Window:
      break;
  }
  return std::nullopt;
}
