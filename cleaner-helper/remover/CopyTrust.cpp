/*
 * Judges whether a standard user can change a folder and, if so, whether it is still a sealed copy
 * of the maker's. JudgeFolder opens the folder and asks firstWritable; only when that names
 * something does it turn to whyNotTheMakersSealedCopy, whose answer becomes the distrust text.
 * CopyTrust keeps the judgments by path, so judgeCopy, mayOwn and sourceOf share one per folder
 * until forget drops it.
 */
#include "cleaner-helper/remover/CopyTrust.h"

#include <map>
#include <vector>

#include "platform/path.h"
#include "platform/plist.h"
#include "platform/string_format.h"
#include "platform/users.h"
#include "protocol/MakersCode.h"

namespace {

namespace files = platform::files;
namespace path = platform::path;

// Mode bits in octal: 0775 sets the group's, 0777 sets both, 0755 neither.
constexpr std::uint32_t kWritableByGroup = 0020;
constexpr std::uint32_t kWritableByOthers = 0002;
constexpr std::string_view kAdminGroup = "admin";
constexpr std::string_view kInfoPath = "Contents/Info.plist";
// An Info.plist is a few kilobytes.
constexpr std::uint64_t kMaximumInfoSize = 1024 * 1024;
constexpr std::string_view kBundleExtension = "app";

// Root and administrators, each asked about once. A user who is neither
// can change an item they own, or one their group (any but wheel and admin
// may hold them) or everybody may write.
class Privileged {
 public:
  explicit Privileged(platform::UserDatabase& users)
      : users_(users), adminGroup_(users.groupIdNamed(kAdminGroup)) {}

  bool isPrivileged(std::uint32_t uid) {
    if (uid == 0) return true;
    const auto known = answers_.find(uid);
    if (known != answers_.end()) return known->second;
    // If the admin group is not found, nobody but root counts as privileged.
    const bool administrator = adminGroup_ && users_.isMemberOfGroup(uid, *adminGroup_);
    return answers_[uid] = administrator;
  }
  // A number never equals an empty optional, so without an admin group only group 0 passes.
  bool isPrivilegedGroup(std::uint32_t gid) const { return gid == 0 || gid == adminGroup_; }

  // Root's item of mode 0775 counts as writable when its group is neither wheel nor admin; one of
  // mode 0777 counts whatever its group. An item a standard user owns counts whatever its mode,
  // since an owner can change the mode.
  bool isWritableByStandardUser(const files::FileAttributes& item) {
    if (!isPrivileged(item.ownerId)) return true;
    if ((item.permissions & kWritableByGroup) && !isPrivilegedGroup(item.groupId)) return true;
    return (item.permissions & kWritableByOthers) != 0;
  }

 private:
  platform::UserDatabase& users_;
  std::optional<std::uint32_t> adminGroup_;
  std::map<std::uint32_t, bool> answers_;
};

std::string itemName(std::string_view relativePath) {
  return relativePath.empty() ? std::string("the bundle itself")
                              : platform::format("“%@”", relativePath);
}

// The first thing on the way or in the folder that a standard user can
// change, named; none when there is nothing.
std::optional<std::string> firstWritable(Privileged& privileged,
                                         const files::OpenedFolder& folder) {
  const std::vector<std::string> pieces = path::splitAtSlashes(folder.path());
  // Names the steps of the way for the message: for "/a/b" they are "/", "/a" and "/a/b". Each
  // step is checked before `way` grows by the next piece that is not empty.
  std::string way = "/";
  std::size_t piece = 0;
  for (const files::FileAttributes& step : folder.way()) {
    if (privileged.isWritableByStandardUser(step)) return platform::format("“%@”", way);
    while (piece < pieces.size() && pieces[piece].empty()) ++piece;
    if (piece < pieces.size()) way = path::appendingComponent(way, pieces[piece++]);
  }
  for (const files::OpenedItem& item : folder.items())
    if (privileged.isWritableByStandardUser(item.attributes))
      return platform::format("“%@”", path::appendingComponent(folder.path(), item.relativePath));
  return std::nullopt;
}

std::optional<std::string> identifierIn(files::OpenedFolder& folder) {
  const auto bytes = folder.readBytes(kInfoPath, kMaximumInfoSize);
  if (!bytes) return std::nullopt;
  const auto parsed = platform::plist::parse(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  return parsed ? parsed->value.stringForKey("CFBundleIdentifier") : std::nullopt;
}

// Why a bundle that a standard user can change is not the maker's sealed
// copy; none when it is. Owners and modes first: they cost no reading.
std::optional<std::string> whyNotTheMakersSealedCopy(const platform::Services& services,
                                                     files::OpenedFolder& folder,
                                                     std::optional<std::string_view> sealedAs) {
  // Stricter than isWritableByStandardUser: an administrator's item fails here, and so does one
  // that the admin group may write.
  const auto rootsAndClosed = [](const files::FileAttributes& item) {
    return item.ownerId == 0 && (item.permissions & (kWritableByGroup | kWritableByOthers)) == 0;
  };
  const auto describe = [](std::string_view relativePath, const files::FileAttributes& item) {
    if (item.ownerId != 0)
      return platform::format("%@ is %@'s, not root's", itemName(relativePath), item.ownerName);
    return platform::format("%@ is open to writes by others", itemName(relativePath));
  };
  // The last step of the way is the bundle's own folder, hence the empty relative path, which
  // itemName puts into words.
  if (!rootsAndClosed(folder.way().back())) return describe("", folder.way().back());
  for (const files::OpenedItem& item : folder.items())
    if (!rootsAndClosed(item.attributes)) return describe(item.relativePath, item.attributes);

  // The seal is read from the folder already held open, the one whose items were just checked,
  // instead of being looked up again by path.
  const auto seal = services.codeSigning.sealOfOpenedBundle(folder);
  if (!seal) return seal.error().localizedDescription();
  // The caller's identifier takes precedence; without one the bundle's own claim is used, and the
  // signer is then held to that claim.
  const std::optional<std::string> identifier =
      sealedAs ? std::optional<std::string>(std::string(*sealedAs)) : identifierIn(folder);
  if (!identifier) return std::string("its Info.plist names no bundle identifier");
  const auto makers = MakersBundleRequirement(*identifier);
  // An identifier for which there is no requirement counts as not the maker's.
  if (!makers || !makers->isSatisfiedBy(seal->signer)) {
    return platform::format("its seal is signed as “%@” by “%@”, not as the maker's “%@”",
                            seal->signer.signingIdentifier, seal->signer.leafSubjectCommonName,
                            *identifier);
  }
  return std::nullopt;
}

}  // namespace

// A missing `distrust` is the favourable answer: either no standard user can change the folder, or
// it is the maker's sealed copy and `standardUserCanChange` still names what is writable.
FolderJudgment JudgeFolder(const platform::Services& services, std::string_view path,
                           std::optional<std::string_view> sealedAs) {
  auto opened = services.files.openFolder(path);
  if (!opened) {
    // The only judgment without a folder: `folder` is null here, so it must be checked before use.
    return {nullptr,
            platform::format("it could not be opened: %@", opened.error().localizedDescription()),
            std::nullopt};
  }
  FolderJudgment judgment{std::move(opened).value(), std::nullopt, std::nullopt};
  Privileged privileged(services.users);
  judgment.standardUserCanChange = firstWritable(privileged, *judgment.folder);
  if (!judgment.standardUserCanChange) return judgment;
  if (const auto why = whyNotTheMakersSealedCopy(services, *judgment.folder, sealedAs)) {
    judgment.distrust = platform::format(
        "%@ can be changed by a user who is neither root nor an administrator, "
        "and it is no sealed copy of the maker's: %@",
        *judgment.standardUserCanChange, *why);
  }
  return judgment;
}

// The path alone is the key, so `sealedAs` matters only when a folder is first judged; later calls
// get that answer whatever they pass. The reference points into judgments_ and must not be used
// after forget() drops the path.
const FolderJudgment& CopyTrust::judged(const std::string& path,
                                        std::optional<std::string_view> sealedAs) {
  const auto known = judgments_.find(path);
  if (known != judgments_.end()) return known->second;
  return judgments_.emplace(path, JudgeFolder(services_, path, sealedAs)).first->second;
}

const FolderJudgment& CopyTrust::judgeCopy(const std::string& appPath,
                                           std::string_view bundleIdentifier) {
  // Trailing slashes go, so that "/A/B.app/" and "/A/B.app" share one judgment.
  return judged(std::string(path::withoutTrailingSlashes(appPath)), bundleIdentifier);
}

bool CopyTrust::mayOwn(const std::string& appPath, std::string_view bundleIdentifier) {
  const FolderJudgment& judgment = judgeCopy(appPath, bundleIdentifier);
  if (!judgment.distrust) return true;
  // insert reports false for a path already there, so each spelling of a path is logged once
  // however often it is asked about.
  if (passedOver_.insert(appPath).second) {
    writeLog_(platform::format(
        "CleanerHelper: Passed over [%@] as the owner of the shared components: %@", appPath,
        *judgment.distrust));
  }
  return false;
}

const FolderJudgment& CopyTrust::sourceOf(std::string_view piece, std::string& relativePath) {
  // A folder already judged is reused if the piece lies inside it. A match on the piece itself
  // leaves the relative path empty and is passed over, as a piece is read from a folder that holds
  // it.
  if (const FolderJudgment* judgment = holding(piece, relativePath);
      judgment && !relativePath.empty())
    return *judgment;
  const std::string parent = path::deletingLastComponent(piece);
  std::string folder = "/";
  // Stops at the outermost bundle: "/A/B.app/Contents/C.app/x" gives the folder "/A/B.app" and the
  // relative path "Contents/C.app/x". With no bundle on the way, "/opt/t/x" gives its parent
  // "/opt/t" and "x".
  for (const std::string& component : path::splitAtSlashes(parent)) {
    if (component.empty()) continue;
    folder = path::appendingComponent(folder, component);
    if (path::extension(component) == kBundleExtension) break;
  }
  if (path::extension(folder) != kBundleExtension) folder = parent;
  // One more character skips the slash after the folder; the root is itself that slash, so "/x" is
  // cut at 1, not 2.
  relativePath = std::string(piece.substr(folder.size() + (folder == "/" ? 0 : 1)));
  return judged(folder, std::nullopt);
}

const FolderJudgment* CopyTrust::holding(std::string_view path, std::string& relativePath) const {
  const FolderJudgment* found = nullptr;
  std::size_t foundLength = 0;
  for (const auto& [folder, judgment] : judgments_) {
    const bool itself = path == folder;
    // The slash test keeps "/A/B.app" from claiming "/A/B.app2/x".
    const bool below = path.size() > folder.size() && path.starts_with(folder) &&
                       (folder == "/" || path[folder.size()] == '/');
    // The longest match wins, so a judged bundle nested in another answers for its own contents.
    // With no match, `relativePath` is left as it came.
    if ((!itself && !below) || (found && folder.size() <= foundLength)) continue;
    found = &judgment;
    foundLength = folder.size();
    relativePath =
        itself ? std::string() : std::string(path.substr(folder.size() + (folder == "/" ? 0 : 1)));
  }
  return found;
}

// Drops the judgments of `path` and of everything below it, so that the next question opens the
// folder anew; those of folders above it stay. `path` has to come without a trailing slash, or
// "/A/" would not match the key "/A".
void CopyTrust::forget(const std::string& path) {
  for (auto it = judgments_.begin(); it != judgments_.end();) {
    const bool below = it->first == path || it->first.starts_with(path + "/");
    // erase hands back the next entry, because the iterator to the erased one can no longer be
    // advanced.
    it = below ? judgments_.erase(it) : std::next(it);
  }
}
