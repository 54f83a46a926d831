// The editor's Office add-ins as its installer leaves them: a folder per
// track that the helper copies from, and the add-in framework's shared place.
#include "platform/path.h"
#include "platform/string_format.h"
#include "simulator/machine/machine_builder.h"

namespace simulator {
namespace {

// Each track gets its own folder under this root, and the shared framework sits beside those
// folders.
constexpr std::string_view kPayloadRoot = "/Library/Application Support/Korvath/MACPGSM";
constexpr std::string_view kFrameworkName = "MacPGSM.framework";

constexpr const char* kPayloadFiles[] = {"linkCreation.dotm", "QuillarUtils.scpt",
                                         "SaveAsKorvathPDF.ppam", "QuillarExcelAddin.xlam"};
// The first two names also appear in the list above; these copies go into the BlankAddin
// subfolder, so neither set overwrites the other.
constexpr const char* kBlankAddIns[] = {"SaveAsKorvathPDF.ppam", "QuillarExcelAddin.xlam",
                                        "SaveAsKorvathPDF.xlam"};

// Used for both the track's own framework and the shared one. TrackName in the property list and
// the text of the MacPGSM file record which track laid it.
platform::Status layFramework(MachineFiles& machine, const std::string& framework,
                              std::string_view track) {
  const std::string version = framework + "/Versions/A";
  // Creating Resources also creates Versions/A above it, which the MacPGSM file written next
  // needs, since writeFile expects its folder to be there.
  QUIL_RETURN_IF_ERROR(machine.makeFolder(version + "/Resources", 0755));
  QUIL_RETURN_IF_ERROR(machine.writeFile(version + "/MacPGSM",
                                         platform::format("MacPGSM of track %@\n", track), 0755));
  return machine.writePlist(version + "/Resources/Info.plist",
                            platform::plist::Value(platform::plist::Dictionary{
                                {"CFBundleIdentifier", "com.korvath.MacPGSM"},
                                {"CFBundlePackageType", "FMWK"},
                                {"TrackName", std::string(track)},
                            }),
                            platform::plist::Format::Xml);
}

}  // namespace

// Stops at the first failure and keeps what was written before it. No owners are passed, so every
// item stays with the running user.
platform::Status MachineBuilder::layOfficeAddInPayload(MachineFiles& machine,
                                                       std::string_view track) {
  const std::string folder = platform::path::appendingComponent(kPayloadRoot, track);
  // Making the subfolder first also makes the track's folder, where the payload files go.
  QUIL_RETURN_IF_ERROR(machine.makeFolder(folder + "/BlankAddin", 0755));
  for (const char* name : kPayloadFiles)
    QUIL_RETURN_IF_ERROR(machine.writeFile(platform::path::appendingComponent(folder, name),
                                           platform::format("%@ of track %@\n", name, track),
                                           0644));
  for (const char* name : kBlankAddIns)
    QUIL_RETURN_IF_ERROR(
        machine.writeFile(platform::path::appendingComponent(folder + "/BlankAddin", name),
                          platform::format("Blank %@\n", name), 0644));
  QUIL_RETURN_IF_ERROR(
      layFramework(machine, platform::path::appendingComponent(folder, kFrameworkName), track));

  // Every track's installer places the framework; the first one stays.
  const std::string shared = platform::path::appendingComponent(kPayloadRoot, kFrameworkName);
  // If track A is laid and then track B, the shared framework still names A, while B's own folder
  // holds a framework naming B. Laying A again rewrites its own folder but not the shared one.
  if (machine.files().exists(shared)) return platform::Status::success();
  return layFramework(machine, shared, track);
}

}  // namespace simulator
