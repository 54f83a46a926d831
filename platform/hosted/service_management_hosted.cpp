// SMJobBless on the simulated Mac.
//
// The helper is judged on the very copy that is installed and started: it is
// copied from one opened descriptor into a new file in the helper tools
// folder (which only root can write on a machine that root runs), checked
// there, and renamed into place. Neither a swap of the file in the tool's
// bundle nor a write to it after it was opened reaches what runs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "platform/bundle.h"
#include "platform/code_signing.h"
#include "platform/files.h"
#include "platform/hosted/code_identity.h"
#include "platform/hosted/embedded_plist.h"
#include "platform/hosted/hosted_services.h"
#include "platform/hosted/machine_root.h"
#include "platform/path.h"
#include "platform/plist.h"
#include "platform/posix/descriptor_io.h"
#include "platform/posix/random_name.h"
#include "platform/service_management.h"
#include "platform/string_format.h"
#include "platform/system_folders.h"

namespace platform::hosted {
namespace {

constexpr std::string_view kOperation = "bless helper";

// The BlessFailure goes along as an integer beside the general ErrorCode, so one error carries
// both the stage that failed and the kind of failure.
Error blessError(BlessFailure failure, ErrorCode code, std::string_view path,
                 std::string description) {
  return Error(code, std::string(kOperation), std::string(path), std::move(description),
               static_cast<int>(failure));
}

Error invalidPlist(std::string_view path, std::string description) {
  return blessError(BlessFailure::InvalidPlist, ErrorCode::InvalidFormat, path,
                    std::move(description));
}

// Wraps an error from a lower layer: its code and path are kept, and its message is appended to a
// sentence that names the helper.
Error internalFailure(std::string_view label, const Error& cause) {
  return blessError(
      BlessFailure::InternalFailure, cause.code(), cause.path(),
      format("The helper “%@” couldn’t be installed. %@", label, cause.localizedDescription()));
}

// A file on its way into an installation: written under a temporary name
// in its folder, and removed again unless it is put in place.
class PendingFile {
 public:
  // Opens the parent folder once and creates the file relative to that handle. The file starts
  // with mode 0600, so other users cannot read or run it before install() sets the final mode.
  static Result<std::unique_ptr<PendingFile>> create(const MachineRoot& root, std::string macPath) {
    QUIL_ASSIGN_OR_RETURN(parent, root.openParent(macPath, kOperation));
    // For the name "tool" this gives ".tool.XXXXXXXXXX", and the ten X's are overwritten with
    // random characters on each attempt. The temporary file sits in the same folder as its target,
    // so that the later rename stays within one file system and replaces the target in one step.
    std::string temporaryName = "." + parent.name + ".XXXXXXXXXX";
    for (int attempt = 0; attempt < 100; ++attempt) {
      posix::fillRandomly(temporaryName.data() + temporaryName.size() - 10, 10);
      // O_EXCL makes the call fail with EEXIST if the name is taken, even by a link, so a file
      // that someone else made is never reused.
      UniqueFd file(::openat(parent.directory.get(), temporaryName.c_str(),
                             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (file.valid()) {
        return std::unique_ptr<PendingFile>(new PendingFile(
            std::move(parent), std::move(temporaryName), std::move(file), std::move(macPath)));
      }
      // Only a name collision is worth another attempt; other errors, such as a missing
      // permission, would just repeat.
      if (errno != EEXIST) return systemError(errno, kOperation, macPath);
    }
    return systemError(EEXIST, kOperation, macPath);
  }

  // Covers each early return in blessHelper: a copy that fails a check or a write disappears with
  // its object. After a successful rename the temporary name no longer belongs to this file, hence
  // the flag.
  ~PendingFile() {
    if (!installed_) ::unlinkat(parent_.directory.get(), temporaryName_.c_str(), 0);
  }

  // Borrowed: the object keeps ownership, and the descriptor is closed once install() succeeds.
  int fd() const { return file_.get(); }

  // Root's when root installs, with `mode`, under its name: whatever was
  // there goes, a link as a link. Closed then, since a program that is open
  // for writing cannot be started.
  Status install(std::uint32_t mode) {
    // Owner and mode are set through the descriptor before the rename, so the final name never
    // shows a file with the wrong owner or mode. A failure here leaves the old installation
    // untouched, and the destructor removes the temporary file.
    if (::geteuid() == 0 && ::fchown(file_.get(), 0, 0) != 0)
      return systemError(errno, kOperation, macPath_);
    if (::fchmod(file_.get(), mode) != 0) return systemError(errno, kOperation, macPath_);
    // Both names are resolved against the same open folder handle, so replacing the folder's path
    // in the meantime does not redirect the rename.
    if (::renameat(parent_.directory.get(), temporaryName_.c_str(), parent_.directory.get(),
                   parent_.name.c_str()) != 0)
      return systemError(errno, kOperation, macPath_);
    installed_ = true;
    file_.reset();
    return Status::success();
  }

 private:
  PendingFile(ParentHandle parent, std::string temporaryName, UniqueFd file, std::string macPath)
      : parent_(std::move(parent)),
        temporaryName_(std::move(temporaryName)),
        file_(std::move(file)),
        macPath_(std::move(macPath)) {}

  ParentHandle parent_;
  std::string temporaryName_;
  UniqueFd file_;
  std::string macPath_;
  bool installed_ = false;
};

// What the tool's bundle says about itself and the helper it may bless.
struct BlessingTool {
  // The two halves of a mutual check: `helperRequirement` is tested against the helper, and
  // `identity` is tested against the clients that the helper admits.
  CodeIdentity identity;
  CodeRequirement helperRequirement;
};

// A name that stays one path component: labels and program names.
bool isSingleName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

class HostedServiceManagement final : public ServiceManagement {
 public:
  HostedServiceManagement(const MachineRoot& root, FileSystem& files, CodeSigning& codeSigning,
                          Processes& processes, std::function<void()> afterHelperOpened)
      : root_(root),
        files_(files),
        codeSigning_(codeSigning),
        processes_(processes),
        afterHelperOpened_(std::move(afterHelperOpened)) {}

  // Both files are completely written under temporary names before either is renamed, so a failed
  // check or write leaves the installed files as they were. The label is checked first because the
  // source path and both target paths are built from it.
  Result<std::unique_ptr<ChildProcess>> blessHelper(std::string_view toolBundle,
                                                    std::string_view label) override {
    if (!isSingleName(label)) {
      return blessError(BlessFailure::ToolNotValid, ErrorCode::InvalidArgument, label,
                        format("“%@” can’t be the label of a helper tool.", label));
    }
    QUIL_ASSIGN_OR_RETURN(tool, blessingTool(toolBundle, label));
    const std::string source = path::appendingComponent(
        path::appendingComponent(toolBundle, "Contents/Library/LaunchServices"), label);
    QUIL_ASSIGN_OR_RETURN(helper, openHelper(source));
    // An optional hook that runs between the opening and the copying, the moment at which a swap
    // of the file at the path must no longer matter.
    if (afterHelperOpened_) afterHelperOpened_();

    auto executable = PendingFile::create(root_, PrivilegedHelperPath(label));
    if (!executable) return internalFailure(label, executable.error());
    // copyAll returns 0 on success and otherwise an errno value, which becomes the cause of the
    // error. writeAll below is used in the same way.
    if (const int failure = posix::copyAll(helper.get(), (*executable)->fd()))
      return internalFailure(label, systemError(failure, kOperation, source));
    // From here on the copy's descriptor is what gets examined; `source` is passed along to name
    // the helper in messages.
    QUIL_RETURN_IF_ERROR(checkHelper((*executable)->fd(), source, tool));
    QUIL_ASSIGN_OR_RETURN(launchd, launchdDictionary((*executable)->fd(), source, label));

    // The dictionary is written out again as XML from its parsed form, so the installed plist need
    // not match the embedded bytes.
    auto serialized = plist::serialize(launchd, plist::Format::Xml);
    if (!serialized) return internalFailure(label, serialized.error());
    auto description = PendingFile::create(root_, LaunchdPlistPath(label));
    if (!description) return internalFailure(label, description.error());
    if (const int failure = posix::writeAll((*description)->fd(), *serialized))
      return internalFailure(label, systemError(failure, kOperation, LaunchdPlistPath(label)));
    // The program goes in before its description, so a new plist is not put in place ahead of the
    // program it belongs to. Mode 0544 lets the owner read and execute and everyone else only
    // read; the plist's 0644 lets everyone read and the owner write.
    if (auto installed = (*executable)->install(0544); !installed)
      return internalFailure(label, installed.error());
    // If the description cannot be put in place, the program just installed is removed again, so
    // that it does not stay behind without one. A failure of that removal is ignored in favour of
    // the original error.
    if (auto installed = (*description)->install(0644); !installed) {
      (void)files_.removeItem(PrivilegedHelperPath(label));
      return internalFailure(label, installed.error());
    }

    const plist::Value* runAtLoad = launchd.find("RunAtLoad");
    // A null child is a success here: the helper is installed, but its dictionary does not ask for
    // a start at load.
    if (!runAtLoad || runAtLoad->numberBoolValue() != true) return std::unique_ptr<ChildProcess>();
    return start(label);
  }

 private:
  // Collects what the tool brings to the check: the requirement its Info.plist sets for this
  // label, and the identity of its main program. A fault in the plist is reported before the
  // program's signature is looked at.
  Result<BlessingTool> blessingTool(std::string_view toolBundle, std::string_view label) {
    const std::optional<Bundle> bundle = Bundle::open(files_, toolBundle);
    if (!bundle) {
      return blessError(BlessFailure::ToolNotValid, ErrorCode::NotFound, toolBundle,
                        format("There is no tool bundle at “%@”.", toolBundle));
    }
    const std::string infoPath = path::appendingComponent(toolBundle, "Contents/Info.plist");
    const std::optional<std::string> program = bundle->infoString("CFBundleExecutable");
    if (!program || !isSingleName(*program)) {
      return invalidPlist(infoPath, format("The tool’s Info.plist “%@” names no program under "
                                           "CFBundleExecutable.",
                                           infoPath));
    }
    const plist::Dictionary& info = bundle->infoDictionary();
    const auto executables = info.find("SMPrivilegedExecutables");
    // A missing SMPrivilegedExecutables, a missing label and a value that is not a string all end
    // in the same error, because each leaves `text` null.
    const plist::Value* entry =
        executables == info.end() ? nullptr : executables->second.find(label);
    const std::string* text = entry ? entry->asString() : nullptr;
    if (!text) {
      return invalidPlist(infoPath, format("The tool’s Info.plist “%@” names no requirement for "
                                           "the helper “%@” under SMPrivilegedExecutables.",
                                           infoPath, label));
    }
    // An unreadable requirement stops the installation here, whereas an unreadable entry in the
    // helper's own client list is merely skipped.
    auto requirement = CodeRequirement::parse(*text);
    if (!requirement) return invalidPlist(infoPath, requirement.error().localizedDescription());

    const std::string toolProgram =
        path::appendingComponent(path::appendingComponent(toolBundle, "Contents/MacOS"), *program);
    auto identity = codeSigning_.identityOfFile(toolProgram);
    if (!identity) {
      return blessError(BlessFailure::InvalidSignature, identity.error().code(), toolProgram,
                        format("The tool’s program “%@” couldn’t be checked. %@", toolProgram,
                               identity.error().localizedDescription()));
    }
    return BlessingTool{std::move(identity).value(), std::move(requirement).value()};
  }

  // The helper as it is now, opened once; what is read later comes from
  // this opening.
  Result<UniqueFd> openHelper(const std::string& source) {
    // O_NONBLOCK: a FIFO planted at the path must not hang the caller.
    auto helper = root_.open(source, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0, kOperation);
    struct stat status;
    // The order matters: `status` is filled only if the opening succeeded, and it is read only if
    // fstat did. A second hard link is refused because it would give the same file another name
    // outside the bundle.
    if (!helper || ::fstat(helper->get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_nlink != 1) {
      // A file that opened but has the wrong form is Refused; one that did not open keeps the code
      // of the opening error.
      return blessError(BlessFailure::ToolNotValid,
                        helper ? ErrorCode::Refused : helper.error().code(), source,
                        format("The tool’s bundle holds no helper tool “%@” that is a regular "
                               "file with a single link.",
                               source));
    }
    // Tested before blessHelper copies anything, so an oversized file never reaches the helper
    // tools folder.
    if (std::uint64_t(status.st_size) > kMaximumProgramSize) {
      return blessError(BlessFailure::ToolNotValid, ErrorCode::TooLarge, source,
                        format("The helper tool “%@” is larger than any program the maker "
                               "ships.",
                               source));
    }
    return std::move(helper).value();
  }

  // Both requirements, on the copy that is to run.
  Status checkHelper(int copy, const std::string& source, const BlessingTool& tool) {
    // The helper must satisfy the tool, and then the tool must satisfy the helper. Both the
    // signature and the embedded Info dictionary are read from the copy's descriptor, so the two
    // answers concern the same file.
    auto identity = codeIdentityOfDescriptor(root_, copy, source);
    if (!identity) return internalFailure(path::lastComponent(source), identity.error());
    if (!tool.helperRequirement.isSatisfiedBy(*identity)) {
      return blessError(BlessFailure::InvalidSignature, ErrorCode::Refused, source,
                        format("The helper “%@” %@, and the tool requires “%@”.", source,
                               describeSignature(*identity), tool.helperRequirement.text()));
    }

    auto info = embeddedPlistOfDescriptor(copy, source, EmbeddedPlist::Info);
    // A missing dictionary, a missing key and a value that is not an array share one error.
    const plist::Value* clients = info ? info->find("SMAuthorizedClients") : nullptr;
    const plist::Array* list = clients ? clients->asArray() : nullptr;
    if (!list) {
      return invalidPlist(source, format("The helper “%@” carries no SMAuthorizedClients in its "
                                         "Info dictionary.",
                                         source));
    }
    // Gathers the requirements that did not match, for the message. Two failed entries A and B
    // become “A” or “B”; an empty list, or one without strings, is reported as "no requirement".
    std::string admitted;
    for (const plist::Value& entry : *list) {
      const std::string* text = entry.asString();
      if (!text) continue;
      // A requirement that does not parse admits nobody.
      auto requirement = CodeRequirement::parse(*text);
      // One matching entry is enough, so the order of the list affects only the message.
      if (requirement && requirement->isSatisfiedBy(tool.identity)) return Status::success();
      admitted += (admitted.empty() ? "“" : " or “") + *text + "”";
    }
    return blessError(BlessFailure::InvalidSignature, ErrorCode::Refused,
                      tool.identity.executablePath,
                      format("The tool’s program “%@” %@, and the helper “%@” admits only "
                             "clients that satisfy %@.",
                             tool.identity.executablePath, describeSignature(tool.identity), source,
                             admitted.empty() ? "no requirement" : admitted));
  }

  Result<plist::Value> launchdDictionary(int copy, const std::string& source,
                                         std::string_view label) {
    auto launchd = embeddedPlistOfDescriptor(copy, source, EmbeddedPlist::Launchd);
    if (!launchd || !launchd->isDictionary()) {
      return invalidPlist(source, format("The helper “%@” carries no launchd dictionary.", source));
    }
    // The plist is installed under a name made from `label`, so a dictionary that names another
    // service must not go there. A missing Label fails this comparison too, since `label` is not
    // empty.
    if (launchd->stringForKey("Label") != std::string(label)) {
      return invalidPlist(source, format("The launchd dictionary of the helper “%@” names "
                                         "another label than “%@”.",
                                         source, label));
    }
    return std::move(launchd).value();
  }

  // Called after both files are in place, and starts the program from its installed path without
  // arguments. HOME and PATH are fixed values instead of being taken from the calling process.
  Result<std::unique_ptr<ChildProcess>> start(std::string_view label) {
    LaunchOptions options;
    options.environment = {{"HOME", "/var/root"}, {"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"}};
    options.daemon = true;
    auto daemon = processes_.launch(PrivilegedHelperPath(label), {}, options);
    if (daemon) return daemon;
    // Nothing stays installed that did not start.
    (void)files_.removeItem(PrivilegedHelperPath(label));
    (void)files_.removeItem(LaunchdPlistPath(label));
    return internalFailure(label, daemon.error());
  }

  // Root, files, signing and processes are borrowed and must outlive this object; the hook is
  // owned.
  const MachineRoot& root_;
  FileSystem& files_;
  CodeSigning& codeSigning_;
  Processes& processes_;
  std::function<void()> afterHelperOpened_;
};

}  // namespace

// The caller owns the result and must keep the four referenced services alive as long as it. An
// empty function means no hook.
std::unique_ptr<ServiceManagement> makeHostedServiceManagement(
    const MachineRoot& root, FileSystem& files, CodeSigning& codeSigning, Processes& processes,
    std::function<void()> afterHelperOpened) {
  return std::make_unique<HostedServiceManagement>(root, files, codeSigning, processes,
                                                   std::move(afterHelperOpened));
}

}  // namespace platform::hosted
