// su: runs one fixed command text as another user of the machine.
//
//   su USER -c 'defaults delete "DOMAIN" "KEY"'
//
// A Mac's su hands the text to the user's shell; nothing here runs a shell.
// The one text the helper sends is parsed instead: "defaults delete" with a
// double-quoted domain and key, in which nothing a shell would expand or
// unescape may stand. Any other text is refused and nothing runs. Only root
// may use it: nobody here knows a password. The command gets the user's ids
// and a clean environment with the user's HOME, USER and LOGNAME.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "platform/users.h"
#include "simulator/tools/tools.h"

namespace simulator::tools {
namespace {

constexpr const char* kSecurePath = "/usr/bin:/bin:/usr/sbin:/sbin";
constexpr std::string_view kCommandStart = "defaults delete ";

struct Deletion {
  std::string domain;
  std::string key;
};

int usage() {
  std::fputs("usage: su user -c 'defaults delete \"domain\" \"key\"'\n", stderr);
  return 1;
}

// Inside double quotes a shell expands "$" and "`" and unescapes a
// backslash before "$", "`", "\"", "\\" or a line feed; such a text would
// not say what it seems to.
bool isLiteralInDoubleQuotes(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f || c == '$' || c == '`') return false;
    if (c == '\\' && i + 1 < text.size() &&
        std::string_view("$`\"\\").find(text[i + 1]) != std::string_view::npos)
      return false;
  }
  return !text.empty() && text.back() != '\\';
}

// `"TEXT"` at the start of `rest`, taken off it.
std::optional<std::string> takeQuoted(std::string_view& rest) {
  if (!rest.starts_with('"')) return std::nullopt;
  const auto end = rest.find('"', 1);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view text = rest.substr(1, end - 1);
  if (!isLiteralInDoubleQuotes(text)) return std::nullopt;
  rest.remove_prefix(end + 1);
  return std::string(text);
}

std::optional<Deletion> parseCommand(std::string_view command) {
  if (!command.starts_with(kCommandStart)) return std::nullopt;
  command.remove_prefix(kCommandStart.size());
  auto domain = takeQuoted(command);
  if (!domain || !command.starts_with(' ')) return std::nullopt;
  command.remove_prefix(1);
  auto key = takeQuoted(command);
  if (!key || !command.empty()) return std::nullopt;
  return Deletion{std::move(*domain), std::move(*key)};
}

}  // namespace

int su(const platform::Services& services, const Arguments& arguments) {
  if (arguments.size() != 3 || arguments[1] != "-c") return usage();
  const auto deletion = parseCommand(arguments[2]);
  if (!deletion) {
    std::fprintf(stderr, "su: refusing the command text: %s\n", arguments[2].c_str());
    return 1;
  }
  const auto user = services.users.userNamed(arguments[0]);
  if (!user) {
    std::fprintf(stderr, "su: unknown login: %s\n", arguments[0].c_str());
    return 1;
  }
  const std::uint32_t caller = services.processes.currentUserId();
  if (caller != 0) {
    std::fputs("su: Sorry\n", stderr);
    return 1;
  }

  platform::LaunchOptions options;
  options.environment = {
      {"HOME", user->home},
      {"USER", user->name},
      {"LOGNAME", user->name},
      {"PATH", kSecurePath},
  };
  options.userId = user->uid;
  options.groupId = user->gid;
  const auto termination = services.processes.run(
      "/usr/bin/defaults", {"delete", deletion->domain, deletion->key}, options);
  if (!termination) {
    std::fprintf(stderr, "su: defaults: %s\n", termination.error().localizedDescription().c_str());
    return 1;
  }
  if (termination->reason == platform::TerminationReason::UncaughtSignal)
    return 128 + termination->status;
  return termination->status;
}

}  // namespace simulator::tools
