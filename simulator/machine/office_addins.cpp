// The editor's Office add-ins where its installer puts them: copied from the
// track's payload into the places of the Office applications launch services
// knows, so that a removal has add-ins to take out.
#include <charconv>

#include "platform/bundle.h"
#include "platform/hosted/conventions/console_user_record.h"
#include "platform/hosted/conventions/launch_services_database.h"
#include "platform/hosted/conventions/paths.h"
#include "platform/path.h"
#include "platform/string_format.h"
#include "simulator/machine/machine_builder.h"

namespace simulator {
namespace {

using platform::Status;
namespace conventions = platform::hosted::conventions;
namespace path = platform::path;

// Holds one folder per track. installOfficeAddIns takes a missing folder to mean that no editor
// copy brought that track's add-ins.
constexpr std::string_view kPayloadRoot = "/Library/Application Support/Korvath/MACPGSM";
constexpr std::string_view kScriptName = "QuillarUtils.scpt";
constexpr std::string_view kStartupFolder =
    "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup";
constexpr std::uint64_t kLargestPayloadFile = 1 << 20;
constexpr std::uint64_t kLargestConsoleRecord = 64 * 1024;

// Pairs an Office application with the one add-in meant for it. The bundle identifier picks the
// registered applications, and the file keeps its payload name in each place it is copied to.
struct AddInTarget {
  std::string_view bundleIdentifier;
  std::string_view addIn;
  // In the machine's start-up folder of Office 2016 and later.
  std::string_view startupFolder;
  // Office 2011 loads it from the start-up folder beside the application.
  bool intoOffice2011 = false;
};

constexpr AddInTarget kTargets[] = {
    {"com.microsoft.Word", "linkCreation.dotm", "Word", true},
    {"com.microsoft.Powerpoint", "SaveAsKorvathPDF.ppam", "Powerpoint"},
    {"com.microsoft.Excel", "QuillarExcelAddin.xlam", "Excel"},
};

// from_chars reads digits up to the first other character, so "16.78.23100802" gives 16. A missing
// or non-numeric version leaves 0, which installOfficeAddIns treats as too old for either start-up
// folder.
int majorVersionOf(const platform::Bundle& bundle) {
  const std::string version = bundle.infoString("CFBundleVersion").value_or("");
  int major = 0;
  std::from_chars(version.data(), version.data() + version.size(), major);
  return major;
}

// Gives nothing when the record can't be read or parsed, names nobody, or names someone outside
// `people`. The caller takes that as "no one is logged in" and not as a failure.
std::optional<MachineUser> consoleUserOf(MachineFiles& machine,
                                         const std::vector<MachineUser>& people) {
  const auto bytes =
      machine.files().readBytes(conventions::consoleUserKeyPath(), kLargestConsoleRecord);
  if (!bytes) return std::nullopt;
  const auto record = platform::plist::parse(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!record) return std::nullopt;
  const auto console = conventions::consoleUserFromRecord(record->value);
  return console ? findUser(people, console->name) : std::nullopt;
}

// An installer overwrites what an earlier one left.
Status copyPayloadFile(MachineFiles& machine, const std::string& source,
                       const std::string& destination, std::uint32_t mode,
                       std::optional<Owner> owner = {}) {
  // The source is read in full before the destination is touched, so a missing payload file ends
  // in an error and leaves the destination as it was.
  QUIL_ASSIGN_OR_RETURN(bytes, machine.files().readBytes(source, kLargestPayloadFile));
  return machine.writeFile(
      destination, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
      mode, owner);
}

}  // namespace

Status MachineBuilder::installOfficeAddIns(std::string_view track) {
  QUIL_ASSIGN_OR_RETURN(machine, this->machine());
  const std::string payload = path::appendingComponent(kPayloadRoot, track);
  // An empty track is refused on its own, because the path built from it would not single out one
  // track's folder.
  if (track.empty() || !machine->files().isDirectory(payload))
    return platform::Error(platform::ErrorCode::NotFound, "office-addins", payload,
                           "No editor copy of that track brought its Office add-ins.");
  QUIL_ASSIGN_OR_RETURN(registered, conventions::readRegistrations(machine->files()));
  // Looked up once for the whole run. Without a console user the add-ins are still copied and only
  // the script is left out.
  const std::optional<MachineUser> console = consoleUserOf(*machine, users());

  for (const AddInTarget& target : kTargets) {
    const std::string addIn = path::appendingComponent(payload, target.addIn);
    // Every registered copy of the application counts. Two copies of Office 2011 in different
    // folders each get the add-in, while two later copies share one machine-wide folder and the
    // file is simply written twice.
    for (const std::string& appPath : registered) {
      const auto bundle = platform::Bundle::open(machine->files(), appPath);
      // A registered path may no longer lead to a bundle that opens; such an entry is passed over
      // and does not fail the run.
      if (!bundle || bundle->bundleIdentifier() != target.bundleIdentifier) continue;
      const int major = majorVersionOf(*bundle);
      // For "/Applications/Microsoft Office 2011/Microsoft Word.app" the folder becomes
      // "/Applications/Microsoft Office 2011/Office/Startup/Word". Only Word has intoOffice2011
      // set, so PowerPoint and Excel of version 14 get nothing.
      if (major == 14 && target.intoOffice2011) {
        const std::string folder =
            path::appendingComponent(path::deletingLastComponent(appPath), "Office/Startup/Word");
        QUIL_RETURN_IF_ERROR(machine->makeMissingFolders(folder));
        QUIL_RETURN_IF_ERROR(
            copyPayloadFile(*machine, addIn, path::appendingComponent(folder, target.addIn), 0644));
      }
      // Version 14 also ends here, after its own copy above; the machine-wide folder and the
      // script are for 15 and later.
      if (major < 15) continue;
      const std::string folder = path::appendingComponent(kStartupFolder, target.startupFolder);
      QUIL_RETURN_IF_ERROR(machine->makeMissingFolders(folder));
      QUIL_RETURN_IF_ERROR(
          copyPayloadFile(*machine, addIn, path::appendingComponent(folder, target.addIn), 0644));
      if (!console) continue;
      const std::string scripts = platform::format("%@/Library/Application Scripts/%@",
                                                   console->home, target.bundleIdentifier);
      // This folder is never made here. installOfficeApplication makes it in each home for later
      // Offices, so Office has to be installed before the add-ins for the script to arrive.
      if (!machine->files().isDirectory(scripts)) continue;
      // The same script goes to each of the three applications. It lies in the user's home, so it
      // is owned by the console user and not by the installer's default owner.
      QUIL_RETURN_IF_ERROR(copyPayloadFile(*machine, path::appendingComponent(payload, kScriptName),
                                           path::appendingComponent(scripts, kScriptName), 0755,
                                           Owner{console->uid, kStaffGroupId}));
    }
  }
  return Status::success();
}

}  // namespace simulator
