#include "simulator/products/stand_in_behaviour.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/hosted/hosted_platform.h"
#include "platform/hosted/machine_root.h"
#include "platform/path.h"
#include "platform/plist.h"
#include "platform/string_format.h"

namespace simulator::stand_ins {
namespace {

namespace plist = platform::plist;
namespace path = platform::path;

constexpr std::string_view kRunsRecordName = "runs.log";
constexpr std::string_view kDeploymentLibraryBehaviourName = "KorvathDPL";
constexpr std::uint64_t kMaximumRecordSize = 1024 * 1024;
// What "never" means for a stand-in nobody ends.
constexpr auto kLongestRun = std::chrono::minutes(10);

// For "RemoverTool" this is RemoverTool.plist in kBehaviourFolder.
std::string behaviourPath(std::string_view program) {
  return path::appendingExtension(path::appendingComponent(kBehaviourFolder, program), "plist");
}
std::string runsRecordPath() { return path::appendingComponent(kBehaviourFolder, kRunsRecordName); }

plist::Dictionary readBehaviours(platform::FileSystem& files, std::string_view program) {
  auto parsed = plist::readFile(files, behaviourPath(program));
  if (!parsed || !parsed->value.isDictionary()) return {};
  return *parsed->value.asDictionary();
}

// Replaces the whole list. The folder is created first because the first choice on a machine may
// find none.
platform::Status writeBehaviours(platform::FileSystem& files, std::string_view program,
                                 plist::Dictionary behaviours) {
  QUIL_RETURN_IF_ERROR(files.createDirectories(kBehaviourFolder));
  return plist::writeFile(files, behaviourPath(program), plist::Value(std::move(behaviours)),
                          plist::Format::Xml);
}

// The keys are those programFromRecord looks up. The value is a dictionary in every case, which
// setUpdaterUninstallerBehaviour relies on when it dereferences asDictionary().
plist::Value programRecord(const ProgramBehaviour& behaviour) {
  return plist::Dictionary{{"ExitStatus", behaviour.exitStatus},
                           {"Removes", behaviour.removes},
                           {"NeverEnds", behaviour.neverEnds},
                           {"Crashes", behaviour.crashes}};
}

// Starts from the defaults and lets each usable key override one field. The value_or fallbacks
// repeat the struct's defaults and must follow them: a "Removes" that has no truth value still
// means true.
ProgramBehaviour programFromRecord(const plist::Value* record) {
  ProgramBehaviour behaviour;
  if (!record) return behaviour;
  if (const auto* status = record->find("ExitStatus"); status && status->asInteger())
    behaviour.exitStatus = static_cast<int>(*status->asInteger());
  if (const auto* removes = record->find("Removes"))
    behaviour.removes = removes->numberBoolValue().value_or(true);
  if (const auto* neverEnds = record->find("NeverEnds"))
    behaviour.neverEnds = neverEnds->numberBoolValue().value_or(false);
  if (const auto* crashes = record->find("Crashes"))
    behaviour.crashes = crashes->numberBoolValue().value_or(false);
  return behaviour;
}

// A tab or newline inside an argument would otherwise read as a separator in recordedRuns, which
// hands the arguments back in this escaped form.
std::string escapedField(std::string_view text) {
  return platform::escapingControlCharacters(text);
}

}  // namespace

bool runsOnASimulatedMac(const platform::Platform& machine) {
  // A platform that has no machine root counts as not simulated, just like one on the real root.
  const platform::hosted::MachineRoot* root = platform::hosted::machineRootOf(machine);
  return root && !root->isRealRoot();
}

platform::Status setRemoverToolBehaviour(platform::FileSystem& files, std::string_view copyPath,
                                         const ProgramBehaviour& behaviour) {
  // Read, change, write: the choices for other copies stay, and a second choice for the same path
  // replaces the first.
  plist::Dictionary behaviours = readBehaviours(files, kRemoverTool);
  behaviours[std::string(copyPath)] = programRecord(behaviour);
  return writeBehaviours(files, kRemoverTool, std::move(behaviours));
}

platform::Status setUpdaterUninstallerBehaviour(platform::FileSystem& files,
                                                const ProgramBehaviour& behaviour) {
  // The record itself is the top level of this list, so each call replaces the earlier choice
  // entirely.
  return writeBehaviours(files, kUpdaterUninstaller, *programRecord(behaviour).asDictionary());
}

platform::Status setDeploymentLibraryBehaviour(platform::FileSystem& files,
                                               const DeploymentLibraryBehaviour& behaviour) {
  plist::Dictionary record{{"ValidationStatus", behaviour.validationStatus}};
  // The key is left out when nothing was chosen. That differs from a chosen 0: with two references
  // left, no key makes the library answer 1 and delete nothing, while 0 makes it delete the
  // folders all the same.
  if (behaviour.uninstallStatus) record["UninstallStatus"] = *behaviour.uninstallStatus;
  return writeBehaviours(files, kDeploymentLibraryBehaviourName, std::move(record));
}

ProgramBehaviour removerToolBehaviour(platform::FileSystem& files, std::string_view copyPath) {
  const plist::Dictionary behaviours = readBehaviours(files, kRemoverTool);
  // The lookup compares the path text exactly, so the test and the tool's argument must spell the
  // copy's path alike.
  const auto found = behaviours.find(std::string(copyPath));
  return programFromRecord(found == behaviours.end() ? nullptr : &found->second);
}

ProgramBehaviour updaterUninstallerBehaviour(platform::FileSystem& files) {
  const plist::Value record(readBehaviours(files, kUpdaterUninstaller));
  return programFromRecord(&record);
}

DeploymentLibraryBehaviour deploymentLibraryBehaviour(platform::FileSystem& files) {
  const plist::Value record(readBehaviours(files, kDeploymentLibraryBehaviourName));
  DeploymentLibraryBehaviour behaviour;
  if (const auto* status = record.find("UninstallStatus"); status && status->asInteger())
    behaviour.uninstallStatus = static_cast<std::int32_t>(*status->asInteger());
  if (const auto* status = record.find("ValidationStatus"); status && status->asInteger())
    behaviour.validationStatus = static_cast<std::int32_t>(*status->asInteger());
  return behaviour;
}

// One line a run: the program, each argument, the user and process ids,
// separated by tabs; control characters in arguments escaped.
void recordRun(platform::FileSystem& files, const Run& run) {
  std::string line = std::string(run.program);
  for (const std::string& argument : run.arguments) line += "\t" + escapedField(argument);
  // The ids come last, so the number of arguments can vary: two arguments make a line of five
  // fields.
  line += platform::format("\t%d\t%d\n", run.userId, run.processId);
  if (!files.createDirectories(kBehaviourFolder)) return;
  auto record = files.openForAppending(runsRecordPath(), 0644);
  if (record) static_cast<void>(record->stream->write(line));
}

std::vector<Run> recordedRuns(platform::FileSystem& files) {
  std::vector<Run> runs;
  const auto text = files.readText(runsRecordPath(), kMaximumRecordSize);
  if (!text) return runs;
  std::size_t start = 0;
  while (start < text->size()) {
    // A last line without a newline gives npos here, which the minimum turns into the end of the
    // text.
    const std::size_t end = std::min(text->find('\n', start), text->size());
    std::vector<std::string> fields;
    // `<=` keeps an empty field at the end of a line. In "P", tab, tab, "0", tab, "7" the fields
    // are "P", "", "0" and "7", which is one empty argument; after the last field `at` is end + 1
    // and the loop stops.
    for (std::size_t at = start; at <= end;) {
      const std::size_t tab = std::min(text->find('\t', at), end);
      fields.push_back(text->substr(at, tab - at));
      at = tab + 1;
    }
    start = end + 1;
    // Program, user id and process id are the least a line holds; the iterator arithmetic below
    // needs them too.
    if (fields.size() < 3) continue;
    Run run{
        fields.front(),
        {fields.begin() + 1, fields.end() - 2},
        static_cast<std::uint32_t>(std::strtoul(fields[fields.size() - 2].c_str(), nullptr, 10)),
        static_cast<std::int32_t>(std::strtol(fields.back().c_str(), nullptr, 10))};
    runs.push_back(std::move(run));
  }
  return runs;
}

void runUntilEnded() {
  std::this_thread::sleep_for(kLongestRun);
  // Reached only when nobody ended the process in time; the chosen exitStatus plays no part here.
  std::exit(0);
}

// Returns only when neither is asked for, and a crash wins over an endless run. Both tools call
// this after recordRun, so the run is in the log even when the process aborts.
void misbehaveAsAsked(const ProgramBehaviour& behaviour) {
  if (behaviour.crashes) std::abort();
  if (behaviour.neverEnds) runUntilEnded();
}

}  // namespace simulator::stand_ins
