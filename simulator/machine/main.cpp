// quil-machine: creates and fills a simulated Mac.
//
//   quil-machine init ROOT [--user NAME[:UID]]... [--console-user NAME | --no-console-user]
//                          [--macos VERSION] [--trust-test-signing]
//   quil-machine receipt ROOT PKG-ID [--volume V] [--version X]
//   quil-machine volume ROOT NAME
//   quil-machine user-pref ROOT USER DOMAIN KEY (VALUE | --dict K V [K V]...) [--binary]
//   quil-machine console-user ROOT (NAME | --none)
//   quil-machine store ROOT --remove
//   quil-machine authorization ROOT RIGHT (allow | deny | cancel)
//   quil-machine quillar ROOT [--track T] --version V [--place FOLDER] [--volume NAME]
//                        [--unregistered] [--trashed-by USER] [--no-office-addins]
//                        [--unsealed | --edited-after-sealing] [--owned-by USER]
//                        [--unified [--single-client] [--editor-mode]]
//                        [--remover-tool macos|launch-services [--remover-tool-exit N]
//                         [--remover-tool-keeps-copy] [--remover-tool-never-ends]]
//   quil-machine perusa ROOT [--track T] --version V [--place FOLDER] [--volume NAME]
//                       [--unregistered] [--trashed-by USER]
//                       [--unsealed | --edited-after-sealing] [--owned-by USER]
//   quil-machine cleaner-tool ROOT [--folder FOLDER]
//   quil-machine office ROOT --version V [--app word|powerpoint|excel]... [--place FOLDER]
//                       [--unregistered]
//   quil-machine office-addins ROOT --track T
//   quil-machine behaviour ROOT updater [--exit N] [--keeps-files] [--never-ends]
//   quil-machine behaviour ROOT dpl [--uninstall-status N] [--validation-status N]
//   quil-machine scale ROOT --users N [--cache-entries N] [--trash-items N]
//                       [--other-applications N] [--trust-test-signing]
//
// office installs Word, PowerPoint and Excel, or the applications named,
// and prints each one's path; office-addins puts the add-ins of an editor
// copy of that track, installed before, into the Office installed before,
// as the copy's installer does.
// A product copy needs --track unless its major version is 11; it prints the
// application's path, as cleaner-tool prints the bundle's. It is registered
// with launch services unless --unregistered; --trashed-by moves the
// application into that user's trash. Its bundle is sealed as the maker's
// unless --unsealed; --edited-after-sealing changes it once sealed, and
// --owned-by gives every item of it to that user. An editor copy's remover tool, like
// the updater's uninstaller, removes what it stands for and exits 0 unless
// told otherwise; `behaviour` says what the stand-ins of the updater's
// uninstaller and of the deployment library do.
// scale lays a whole machine of N users (scale_scenario.h) into an empty
// ROOT and prints the copies' paths, editor copies first, then the tool's.
//
// Exit status: 0 done, 1 the machine could not be changed, 2 usage error.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "simulator/machine/machine_builder.h"
#include "simulator/machine/scale_scenario.h"

namespace {

using Arguments = std::vector<std::string>;
namespace plist = platform::plist;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: quil-machine init ROOT [--user NAME[:UID]]... [--console-user NAME | "
    "--no-console-user]\n"
    "                          [--macos VERSION] [--trust-test-signing]\n"
    "       quil-machine receipt ROOT PKG-ID [--volume V] [--version X]\n"
    "       quil-machine volume ROOT NAME\n"
    "       quil-machine user-pref ROOT USER DOMAIN KEY (VALUE | --dict K V [K V]...) "
    "[--binary]\n"
    "       quil-machine console-user ROOT (NAME | --none)\n"
    "       quil-machine store ROOT --remove\n"
    "       quil-machine authorization ROOT RIGHT (allow | deny | cancel)\n"
    "       quil-machine quillar ROOT [--track T] --version V [--place FOLDER] [--volume NAME]\n"
    "                            [--unregistered] [--trashed-by USER] [--no-office-addins]\n"
    "                            [--unsealed | --edited-after-sealing] [--owned-by USER]\n"
    "                            [--unified [--single-client] [--editor-mode]]\n"
    "                            [--remover-tool macos|launch-services [--remover-tool-exit N]\n"
    "                             [--remover-tool-keeps-copy] [--remover-tool-never-ends]]\n"
    "       quil-machine perusa ROOT [--track T] --version V [--place FOLDER] [--volume NAME]\n"
    "                           [--unregistered] [--trashed-by USER]\n"
    "                           [--unsealed | --edited-after-sealing] [--owned-by USER]\n"
    "       quil-machine cleaner-tool ROOT [--folder FOLDER]\n"
    "       quil-machine office ROOT --version V [--app word|powerpoint|excel]... "
    "[--place FOLDER]\n"
    "                           [--unregistered]\n"
    "       quil-machine office-addins ROOT --track T\n"
    "       quil-machine behaviour ROOT updater [--exit N] [--keeps-files] [--never-ends]\n"
    "       quil-machine behaviour ROOT dpl [--uninstall-status N] [--validation-status N]\n"
    "       quil-machine scale ROOT --users N [--cache-entries N] [--trash-items N]\n"
    "                          [--other-applications N] [--trust-test-signing]\n";

int usage() {
  std::fputs(kUsageText, stderr);
  return kUsage;
}

int finish(const platform::Status& status) {
  if (status) return 0;
  const platform::Error& error = status.error();
  std::fprintf(stderr, "quil-machine: %s%s%s\n", error.path().c_str(),
               error.path().empty() ? "" : ": ", error.localizedDescription().c_str());
  return kFailed;
}

// Takes "--flag VALUE" pairs and bare flags out of the arguments after the
// positional ones.
class Options {
 public:
  Options(const Arguments& arguments, std::size_t first)
      : rest_(arguments.begin() + first, arguments.end()) {}

  // The value after every occurrence of `flag`; false when one lacks it.
  bool takeValues(const std::string& flag, std::vector<std::string>& values) {
    for (std::size_t i = 0; i < rest_.size();) {
      if (rest_[i] != flag) {
        ++i;
        continue;
      }
      if (i + 1 == rest_.size()) return false;
      values.push_back(rest_[i + 1]);
      rest_.erase(rest_.begin() + i, rest_.begin() + i + 2);
    }
    return true;
  }
  bool takeValue(const std::string& flag, std::optional<std::string>& value) {
    std::vector<std::string> values;
    if (!takeValues(flag, values) || values.size() > 1) return false;
    if (!values.empty()) value = values.front();
    return true;
  }
  bool takeFlag(const std::string& flag) {
    const auto found = std::find(rest_.begin(), rest_.end(), flag);
    if (found == rest_.end()) return false;
    rest_.erase(found);
    return true;
  }
  // Whatever no option claimed.
  const Arguments& remaining() const { return rest_; }

 private:
  Arguments rest_;
};

std::optional<simulator::UserSpec> parseUserSpec(const std::string& text) {
  const auto colon = text.find(':');
  simulator::UserSpec wanted{text.substr(0, colon), std::nullopt};
  if (colon == std::string::npos) return wanted;
  std::uint32_t uid = 0;
  const char* first = text.data() + colon + 1;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, uid);
  if (error != std::errc() || end != last || first == last) return {};
  wanted.uid = uid;
  return wanted;
}

int runInit(simulator::MachineBuilder& machine, const Arguments& arguments) {
  Options options(arguments, 1);
  simulator::InitOptions init;
  std::vector<std::string> users;
  std::optional<std::string> macos;
  if (!options.takeValues("--user", users) ||
      !options.takeValue("--console-user", init.consoleUser) ||
      !options.takeValue("--macos", macos))
    return usage();
  init.noConsoleUser = options.takeFlag("--no-console-user");
  init.trustTestSigning = options.takeFlag("--trust-test-signing");
  if (!options.remaining().empty()) return usage();
  for (const auto& text : users) {
    auto wanted = parseUserSpec(text);
    if (!wanted) return usage();
    init.users.push_back(std::move(*wanted));
  }
  if (macos) init.macosVersion = *macos;
  return finish(machine.init(init));
}

int runReceipt(simulator::MachineBuilder& machine, const Arguments& arguments) {
  if (arguments.size() < 2) return usage();
  simulator::ReceiptSpec receipt{arguments[1]};
  Options options(arguments, 2);
  std::optional<std::string> volume, version;
  if (!options.takeValue("--volume", volume) || !options.takeValue("--version", version) ||
      !options.remaining().empty())
    return usage();
  if (volume) receipt.volume = *volume;
  if (version) receipt.version = *version;
  return finish(machine.addReceipt(receipt));
}

int runVolume(simulator::MachineBuilder& machine, const Arguments& arguments) {
  if (arguments.size() != 2) return usage();
  auto volume = machine.addVolume(arguments[1]);
  if (!volume) return finish(volume.error());
  std::printf("%s\n", volume->c_str());
  return 0;
}

int runUserPref(simulator::MachineBuilder& machine, const Arguments& arguments) {
  if (arguments.size() < 5) return usage();
  Options options(arguments, 4);
  std::optional<plist::Format> format;
  if (options.takeFlag("--binary")) format = plist::Format::Binary;
  Arguments value = options.remaining();
  if (value.size() == 1 && value[0] != "--dict")
    return finish(machine.setUserPreference(arguments[1], arguments[2], arguments[3],
                                            plist::Value(value[0]), format));
  if (value.empty() || value[0] != "--dict" || value.size() % 2 == 0) return usage();
  plist::Dictionary members;
  for (std::size_t i = 1; i < value.size(); i += 2) members[value[i]] = plist::Value(value[i + 1]);
  return finish(machine.setUserPreference(arguments[1], arguments[2], arguments[3],
                                          plist::Value(std::move(members)), format));
}

int runConsoleUser(simulator::MachineBuilder& machine, const Arguments& arguments) {
  if (arguments.size() != 2) return usage();
  if (arguments[1] == "--none") return finish(machine.clearConsoleUser());
  return finish(machine.setConsoleUser(arguments[1]));
}

int runStore(simulator::MachineBuilder& machine, const Arguments& arguments) {
  if (arguments.size() != 2 || arguments[1] != "--remove") return usage();
  return finish(machine.removeDynamicStore());
}

int runAuthorization(simulator::MachineBuilder& machine, const Arguments& arguments) {
  if (arguments.size() != 3) return usage();
  const auto rule = platform::hosted::conventions::authorizationRuleNamed(arguments[2]);
  if (!rule) return usage();
  return finish(machine.setAuthorizationRule(arguments[1], *rule));
}

int printPath(const platform::Result<std::string>& installed) {
  if (!installed) return finish(installed.error());
  std::printf("%s\n", installed->c_str());
  return 0;
}

// A decimal integer, sign allowed, and nothing else.
bool parseInteger(const std::optional<std::string>& text, int& value) {
  if (!text) return true;
  const char* last = text->data() + text->size();
  const auto [end, error] = std::from_chars(text->data(), last, value);
  return error == std::errc() && end == last && !text->empty();
}

// The editor's --unified and --remover-tool options; false on a usage error.
bool takeEditorOptions(Options& options, simulator::ProductCopySpec& copy) {
  const bool unified = options.takeFlag("--unified");
  const bool singleClient = options.takeFlag("--single-client");
  const bool editorMode = options.takeFlag("--editor-mode");
  if (unified)
    copy.unified = simulator::UnifiedInstallSpec{singleClient, editorMode};
  else if (singleClient || editorMode)
    return false;

  std::optional<std::string> place, exitStatus;
  if (!options.takeValue("--remover-tool", place) ||
      !options.takeValue("--remover-tool-exit", exitStatus))
    return false;
  const bool keepsCopy = options.takeFlag("--remover-tool-keeps-copy");
  const bool neverEnds = options.takeFlag("--remover-tool-never-ends");
  if (!place) return !exitStatus && !keepsCopy && !neverEnds;
  simulator::RemoverToolSpec tool;
  if (*place == "launch-services")
    tool.place = simulator::RemoverToolSpec::Place::LaunchServices;
  else if (*place != "macos")
    return false;
  tool.behaviour.removes = !keepsCopy;
  tool.behaviour.neverEnds = neverEnds;
  if (!parseInteger(exitStatus, tool.behaviour.exitStatus)) return false;
  copy.removerTool = tool;
  return true;
}

std::optional<simulator::ProductCopySpec> parseCopySpec(const Arguments& arguments) {
  Options options(arguments, 1);
  std::optional<std::string> track, version;
  simulator::ProductCopySpec copy;
  if (!options.takeValue("--track", track) || !options.takeValue("--version", version) ||
      !options.takeValue("--place", copy.place) || !options.takeValue("--volume", copy.volume) ||
      !options.takeValue("--trashed-by", copy.trashedBy) || !version ||
      !takeEditorOptions(options, copy))
    return std::nullopt;
  copy.registered = !options.takeFlag("--unregistered");
  copy.officeAddIns = !options.takeFlag("--no-office-addins");
  const bool unsealed = options.takeFlag("--unsealed");
  const bool edited = options.takeFlag("--edited-after-sealing");
  if ((unsealed && edited) || !options.takeValue("--owned-by", copy.ownedBy) ||
      !options.remaining().empty())
    return std::nullopt;
  using Seal = simulator::ProductCopySpec::Seal;
  copy.seal = unsealed ? Seal::None : edited ? Seal::EditedAfterSealing : Seal::Makers;
  copy.track = track.value_or("");
  copy.version = *version;
  return copy;
}

int runQuillar(simulator::MachineBuilder& machine, const Arguments& arguments) {
  const auto copy = parseCopySpec(arguments);
  if (!copy) return usage();
  return printPath(machine.installQuillar(*copy));
}

int runPerusa(simulator::MachineBuilder& machine, const Arguments& arguments) {
  const auto copy = parseCopySpec(arguments);
  if (!copy) return usage();
  return printPath(machine.installPerusa(*copy));
}

int runCleanerTool(simulator::MachineBuilder& machine, const Arguments& arguments) {
  Options options(arguments, 1);
  std::optional<std::string> folder;
  if (!options.takeValue("--folder", folder) || !options.remaining().empty()) return usage();
  return printPath(machine.installCleanerTool(folder.value_or("/Applications")));
}

std::optional<simulator::OfficeApplication> officeApplicationNamed(const std::string& name) {
  if (name == "word") return simulator::OfficeApplication::Word;
  if (name == "powerpoint") return simulator::OfficeApplication::PowerPoint;
  if (name == "excel") return simulator::OfficeApplication::Excel;
  return std::nullopt;
}

int runOffice(simulator::MachineBuilder& machine, const Arguments& arguments) {
  Options options(arguments, 1);
  std::optional<std::string> version, place;
  std::vector<std::string> names;
  if (!options.takeValue("--version", version) || !options.takeValues("--app", names) ||
      !options.takeValue("--place", place) || !version)
    return usage();
  const bool registered = !options.takeFlag("--unregistered");
  if (!options.remaining().empty()) return usage();
  if (names.empty()) names = {"word", "powerpoint", "excel"};
  for (const std::string& name : names) {
    const auto application = officeApplicationNamed(name);
    if (!application) return usage();
    const int status =
        printPath(machine.installOfficeApplication({*application, *version, place, registered}));
    if (status != 0) return status;
  }
  return 0;
}

int runOfficeAddIns(simulator::MachineBuilder& machine, const Arguments& arguments) {
  Options options(arguments, 1);
  std::optional<std::string> track;
  if (!options.takeValue("--track", track) || !track || !options.remaining().empty())
    return usage();
  return finish(machine.installOfficeAddIns(*track));
}

int runBehaviour(simulator::MachineBuilder& machine, const Arguments& arguments) {
  if (arguments.size() < 2) return usage();
  Options options(arguments, 2);
  if (arguments[1] == "updater") {
    std::optional<std::string> exitStatus;
    simulator::stand_ins::ProgramBehaviour behaviour;
    if (!options.takeValue("--exit", exitStatus) || !parseInteger(exitStatus, behaviour.exitStatus))
      return usage();
    behaviour.removes = !options.takeFlag("--keeps-files");
    behaviour.neverEnds = options.takeFlag("--never-ends");
    if (!options.remaining().empty()) return usage();
    return finish(machine.setUpdaterUninstallerBehaviour(behaviour));
  }
  if (arguments[1] == "dpl") {
    std::optional<std::string> uninstall, validation;
    simulator::stand_ins::DeploymentLibraryBehaviour behaviour;
    int uninstallStatus = 0;
    if (!options.takeValue("--uninstall-status", uninstall) ||
        !options.takeValue("--validation-status", validation) ||
        !parseInteger(uninstall, uninstallStatus) ||
        !parseInteger(validation, behaviour.validationStatus) || !options.remaining().empty())
      return usage();
    if (uninstall) behaviour.uninstallStatus = uninstallStatus;
    return finish(machine.setDeploymentLibraryBehaviour(behaviour));
  }
  return usage();
}

// A count: decimal digits only.
bool parseCount(const std::optional<std::string>& text, std::size_t& count) {
  if (!text) return true;
  const char* last = text->data() + text->size();
  const auto [end, error] = std::from_chars(text->data(), last, count);
  return error == std::errc() && end == last && !text->empty();
}

int runScale(simulator::MachineBuilder& machine, const Arguments& arguments) {
  Options options(arguments, 1);
  std::optional<std::string> users, cacheEntries, trashItems, otherApplications;
  simulator::ScaleScenario scenario;
  if (!options.takeValue("--users", users) || !options.takeValue("--cache-entries", cacheEntries) ||
      !options.takeValue("--trash-items", trashItems) ||
      !options.takeValue("--other-applications", otherApplications) || !users ||
      !parseCount(users, scenario.users) ||
      !parseCount(cacheEntries, scenario.cacheEntriesPerUser) ||
      !parseCount(trashItems, scenario.trashItemsPerUser) ||
      !parseCount(otherApplications, scenario.otherApplications))
    return usage();
  scenario.trustTestSigning = options.takeFlag("--trust-test-signing");
  if (!options.remaining().empty()) return usage();
  const auto laid = simulator::layScaleScenario(machine, scenario);
  if (!laid) return finish(laid.error());
  for (const auto* copies : {&laid->editorCopies, &laid->viewerCopies})
    for (const std::string& copy : *copies) std::printf("%s\n", copy.c_str());
  std::printf("%s\n", laid->cleanerTool.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string verb = argv[1];
  // The arguments from ROOT on.
  const Arguments arguments(argv + 2, argv + argc);
  std::error_code error;
  const std::filesystem::path root = std::filesystem::absolute(arguments[0], error);
  if (error) return usage();
  simulator::MachineBuilder machine(root.lexically_normal().string());

  const std::map<std::string, std::function<int(simulator::MachineBuilder&, const Arguments&)>>
      verbs{
          {"init", runInit},
          {"receipt", runReceipt},
          {"volume", runVolume},
          {"user-pref", runUserPref},
          {"console-user", runConsoleUser},
          {"store", runStore},
          {"authorization", runAuthorization},
          {"quillar", runQuillar},
          {"perusa", runPerusa},
          {"cleaner-tool", runCleanerTool},
          {"office", runOffice},
          {"office-addins", runOfficeAddIns},
          {"behaviour", runBehaviour},
          {"scale", runScale},
      };
  const auto found = verbs.find(verb);
  if (found == verbs.end()) return usage();
  return found->second(machine, arguments);
}
