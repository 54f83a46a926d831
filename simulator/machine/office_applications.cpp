// Office applications and the folders Office keeps for them, machine-wide and
// in each home, as Office 2011 or a later Office leaves them.
#include "platform/path.h"
#include "platform/string_format.h"
#include "simulator/machine/machine_builder.h"

namespace simulator {
namespace {

using platform::Status;
namespace plist = platform::plist;
namespace path = platform::path;

// What sets one Office application apart from the others. installOfficeApplication and its helpers
// work from these values alone and never ask again which application it is.
struct OfficeTraits {
  const char* bundleIdentifier;
  const char* bundleName;
  // The document types it edits.
  std::vector<const char*> extensions;
  // Its folder in the start-up folders of Office 2011 and of later Offices.
  const char* startupFolder2011;
  // Must match the startupFolder in the add-ins' kTargets, including the spelling "Powerpoint",
  // which differs from the "PowerPoint" of Office 2011.
  const char* startupFolder;
  // PowerPoint's older "Add-Ins" folder in the group container.
  bool hasOldAddInsFolder = false;
  // Word's sandbox container.
  bool hasContainer = false;
};

// The traits are function-local statics, built on first use and alive until the program ends, so
// callers may keep the reference. Excel leaves the switch and is returned below it, which gives
// the function a result on every path.
const OfficeTraits& traitsOf(OfficeApplication application) {
  static const OfficeTraits kWord{
      .bundleIdentifier = "com.microsoft.Word",
      .bundleName = "Microsoft Word",
      .extensions = {"docx", "doc", "docm", "dotx", "dotm"},
      .startupFolder2011 = "Word",
      .startupFolder = "Word",
      .hasContainer = true,
  };
  static const OfficeTraits kPowerPoint{
      .bundleIdentifier = "com.microsoft.Powerpoint",
      .bundleName = "Microsoft PowerPoint",
      .extensions = {"pptx", "ppt", "pptm", "potx", "ppam"},
      .startupFolder2011 = "PowerPoint",
      .startupFolder = "Powerpoint",
      .hasOldAddInsFolder = true,
  };
  static const OfficeTraits kExcel{
      .bundleIdentifier = "com.microsoft.Excel",
      .bundleName = "Microsoft Excel",
      .extensions = {"xlsx", "xls", "xlsm", "xltx", "xlam"},
      .startupFolder2011 = "Excel",
      .startupFolder = "Excel",
  };
  switch (application) {
    case OfficeApplication::Word:
      return kWord;
    case OfficeApplication::PowerPoint:
      return kPowerPoint;
    case OfficeApplication::Excel:
      break;
  }
  return kExcel;
}

constexpr std::string_view kOffice2011Place = "/Applications/Microsoft Office 2011";
// The same path the add-in installer copies into, so the folders made here are the ones it later
// fills.
constexpr std::string_view kStartupFolder =
    "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup";
constexpr std::string_view kUserContent =
    "Library/Group Containers/UBF8T346G9.Office/User Content.localized";

// Compares the whole first component: "14.7.7" and a bare "14" match, "140.1" does not. Without a
// dot, find gives npos and substr takes the entire string.
bool isOffice2011(std::string_view version) { return version.substr(0, version.find('.')) == "14"; }

// "16.16.18091001" shows itself as "16.16".
std::string shortVersion(const std::string& version) {
  // The cut is at the second dot. "16" has no dot and "16.16" has no second one, so both come back
  // unchanged.
  const auto first = version.find('.');
  if (first == std::string::npos) return version;
  return version.substr(0, version.find('.', first + 1));
}

// The bundle identifier and CFBundleVersion written here are what installOfficeAddIns later reads
// to match the application and choose its start-up folder.
plist::Dictionary infoDictionary(const OfficeTraits& traits, const std::string& version) {
  plist::Array extensions;
  for (const char* extension : traits.extensions) extensions.emplace_back(extension);
  return {
      {"CFBundleIdentifier", traits.bundleIdentifier},
      {"CFBundleName", traits.bundleName},
      {"CFBundleExecutable", traits.bundleName},
      {"CFBundlePackageType", "APPL"},
      {"CFBundleVersion", version},
      {"CFBundleShortVersionString", shortVersion(version)},
      {"CFBundleDocumentTypes",
       plist::Array{plist::Dictionary{
           {"CFBundleTypeName", std::string(traits.bundleName) + " document"},
           {"CFBundleTypeExtensions", std::move(extensions)},
           {"CFBundleTypeRole", "Editor"},
       }}},
  };
}

platform::Error officeError(std::string_view what, std::string message) {
  return platform::Error(platform::ErrorCode::InvalidArgument, "install", std::string(what),
                         std::move(message));
}

// A folder relative to the home, with the mode it gets if it has to be made.
struct UserFolder {
  std::string inHome;
  std::uint32_t mode;
};

// Each folder of the chain, parents first, made when missing: Office running
// as the user makes them, so they are the user's.
Status makeMissingUserFolders(MachineFiles& machine, const MachineUser& person,
                              const std::vector<UserFolder>& chain) {
  for (const UserFolder& folder : chain) {
    const std::string macPath = path::appendingComponent(person.home, folder.inHome);
    // A folder already there keeps its mode and owner. That lets applications share parents: Excel
    // installed after Word finds "Library/Group Containers" and adds only its own folders below.
    if (machine.files().exists(macPath)) continue;
    // Each level is made by its own call, so each gets its own mode and the person as owner. A
    // failure stops the chain and leaves the parents made so far.
    QUIL_RETURN_IF_ERROR(machine.makeFolder(macPath, folder.mode, Owner{person.uid, person.gid}));
  }
  return Status::success();
}

// Builds the chain for makeMissingUserFolders, which makes the folders in exactly this order, so a
// parent must stand before its children. Excel gets the seven common folders, PowerPoint eight
// with "Add-Ins", and Word twelve with its container.
std::vector<UserFolder> userFoldersOf(const OfficeTraits& traits) {
  const std::string userContent(kUserContent);
  std::vector<UserFolder> chain{
      {"Library/Group Containers", 0700},
      {"Library/Group Containers/UBF8T346G9.Office", 0700},
      {userContent, 0755},
      {userContent + "/Startup.localized", 0755},
      {userContent + "/Startup.localized/" + traits.startupFolder, 0755},
      {"Library/Application Scripts", 0700},
      {std::string("Library/Application Scripts/") + traits.bundleIdentifier, 0755},
  };
  if (traits.hasOldAddInsFolder) chain.push_back({userContent + "/Add-Ins", 0755});
  if (traits.hasContainer) {
    const std::string container = std::string("Library/Containers/") + traits.bundleIdentifier;
    chain.insert(chain.end(), {{"Library/Containers", 0700},
                               {container, 0700},
                               {container + "/Data", 0700},
                               {container + "/Data/Library", 0700},
                               {container + "/Data/Library/Preferences", 0700}});
  }
  return chain;
}

}  // namespace

// Checks the request first, then lays the bundle, then the folders of the Office generation that
// the version names, and registers the application last. An error midway returns at once and
// leaves what was already made.
platform::Result<std::string> MachineBuilder::installOfficeApplication(
    const OfficeApplicationSpec& wanted) {
  const OfficeTraits& traits = traitsOf(wanted.application);
  if (wanted.version.empty()) return officeError(traits.bundleName, "Office needs a version.");
  // Decides both the default place and which start-up folders are made: "14.7.7" takes the 2011
  // branch, "16.78.23100802" the later one.
  const bool office2011 = isOffice2011(wanted.version);
  const std::string place =
      wanted.place.value_or(std::string(office2011 ? kOffice2011Place : "/Applications"));
  if (!path::isAbsolute(place))
    return officeError(place, "The place of an application must be an absolute path.");
  QUIL_ASSIGN_OR_RETURN(machine, this->machine());

  // Only a new place gets the admin group and mode 0775; an existing one, such as "/Applications",
  // is left as it is.
  if (!machine->files().exists(place))
    QUIL_RETURN_IF_ERROR(machine->makeFolder(place, 0775, Owner{0, kAdminGroupId}));
  const std::string appPath =
      path::appendingComponent(place, std::string(traits.bundleName) + ".app");
  // Makes the Contents folder available before Info.plist is written into it.
  QUIL_RETURN_IF_ERROR(machine->makeFolder(appPath + "/Contents/MacOS", 0755));
  QUIL_RETURN_IF_ERROR(machine->writePlist(appPath + "/Contents/Info.plist",
                                           infoDictionary(traits, wanted.version),
                                           plist::Format::Xml));

  if (office2011) {
    // The Office folder lies beside the application and not inside its bundle, so it follows
    // `place`. With the default place this gives "/Applications/Microsoft Office
    // 2011/Office/Startup".
    const std::string startup = path::appendingComponent(place, "Office/Startup");
    QUIL_RETURN_IF_ERROR(machine->makeMissingFolders(startup));
    const std::string folder = path::appendingComponent(startup, traits.startupFolder2011);
    // Made apart from its parents because this last folder takes mode 0775 and the admin group,
    // while makeMissingFolders is given neither.
    if (!machine->files().exists(folder))
      QUIL_RETURN_IF_ERROR(machine->makeFolder(folder, 0775, Owner{0, kAdminGroupId}));
  } else {
    QUIL_RETURN_IF_ERROR(machine->makeMissingFolders(
        path::appendingComponent(kStartupFolder, traits.startupFolder)));
    for (const MachineUser& person : users()) {
      // Root gets no Office folders in its home; only the other users do.
      if (person.uid == 0) continue;
      QUIL_RETURN_IF_ERROR(makeMissingUserFolders(*machine, person, userFoldersOf(traits)));
    }
  }
  // Comes last, so that launch services is given a bundle whose Info.plist is in place. An
  // application left unregistered is not found by installOfficeAddIns, which goes by the
  // registrations.
  if (wanted.registered) QUIL_RETURN_IF_ERROR(machine->launchServices().registerBundle(appPath));
  // The path of the bundle itself, not of the folder that holds it.
  return appPath;
}

}  // namespace simulator
