/*
 * Hands the components that copies share to the copy that stays, by copying them from inside that
 * copy, from beside it or from a staging place to where they are used. Each public function first
 * checks the owner and returns without a log line when it does not fit. After that, results and
 * failures go to the system log only; the caller gets nothing back. Nothing here clears a
 * destination before copying to it.
 */
#include "cleaner-helper/remover/OwnershipTransfer.h"

#include "cleaner-helper/remover/ProductDetection.h"
#include "cleaner-helper/remover/TrackName.h"
#include "platform/bundle.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/system_log.h"
#include "protocol/CleanerRequest.h"
#include "protocol/HandedOverComponents.h"

namespace {

namespace path = platform::path;
using namespace handed_over;

// The owner as a copy of the product `identifier` names, none when it is
// no such copy.
std::optional<platform::Bundle> copyAt(platform::FileSystem& files,
                                       const std::optional<std::string>& owner,
                                       std::string_view identifier) {
  // A missing path, a bundle that does not open and another product's identifier all give none, so
  // callers cannot tell these cases apart.
  if (!owner || !files.exists(*owner)) return std::nullopt;
  auto bundle = platform::Bundle::open(files, *owner);
  if (!bundle || bundle->bundleIdentifier() != identifier) return std::nullopt;
  return bundle;
}
std::optional<platform::Bundle> editorCopyAt(platform::FileSystem& files,
                                             const std::optional<std::string>& owner) {
  return copyAt(files, owner, cleaner::kEditorBundleIdentifier);
}

// A failure is logged but not returned, so a caller with several pieces goes on to the next one.
void copyFirefoxPiece(const platform::Services& services, const std::string& staged,
                      const std::string& active, const std::string& owner) {
  platform::SystemLog& log = services.systemLog;
  if (auto copied = services.files.copyItem(staged, active); !copied) {
    log.writeFormat("Error in copying the plugin %@ to %@. Error = [%@]", staged, active,
                    copied.error().localizedDescription());
    return;
  }
  log.writeFormat("RemoverTool: Successfully transfered the firefox extension ownership to [%@]",
                  owner);
}

void logFirefoxPieceNotStaged(const platform::Services& services, const std::string& staged) {
  services.systemLog.writeFormat(
      "RemoverTool: Not able to transfer ownership of firefox extension as the extension is not "
      "present at [%@]",
      staged);
}

// A viewer copy stages only its native messaging host, under the track its
// file list names; the removal of the last editor copy took the one in
// place, so the viewer's own goes there.
void transferViewersNativeMessagingHost(const platform::Services& services,
                                        const std::string& owner, const platform::Bundle& bundle) {
  const auto version = bundle.infoString("CFBundleVersion");
  // Version 11 gets a fixed track, whatever its bundle names. Without a CFBundleVersion the test
  // for 11 is false and the bundle's own track is used.
  const std::optional<std::string> track = version && GetMajorVersionFrom(*version) == 11
                                               ? std::string(kVersion11ViewerListTrack)
                                               : PlainTrackNameOf(bundle);
  if (!track) {
    services.systemLog.writeFormat(
        "RemoverTool: Not able to transfer ownership of firefox extension as the track info is "
        "not available for [%@]",
        owner);
    return;
  }
  const std::string staged = ViewerStagedHostPath(*track);
  if (!services.files.exists(staged)) return logFirefoxPieceNotStaged(services, staged);
  // Only the source depends on the track; the destination is the same for every track.
  copyFirefoxPiece(services, staged, ActivePath(kNativeMessagingHost), owner);
}

}  // namespace

// The steps form a chain: first plugin, second plugin, then the preference, each reached only when
// the one before succeeded. The preference therefore names the new owner only after both plugins
// were copied. A failure at the second plugin leaves the first one copied, as no step is undone.
void TransferOwnershipOfBrowserPlugins(const platform::Services& services,
                                       const std::optional<std::string>& owner) {
  // Any existing path is accepted, whatever its bundle identifier, so choosing a fitting copy is
  // up to the caller.
  if (!owner || !services.files.exists(*owner)) return;
  platform::SystemLog& log = services.systemLog;
  const std::string firstSource = path::appendingComponent(*owner, kBrowserPluginSources[0].source);
  if (!services.files.exists(firstSource)) {
    log.writeFormat(
        "RemoverTool: Not able to transfer owenership of pdfviewer browser plugin as plugin's not "
        "present at [%@]",
        firstSource);
    return;
  }
  if (auto copied = services.files.copyItem(firstSource, kBrowserPluginSources[0].destination);
      !copied) {
    log.writeFormat(
        "RemoverTool: Error in copying the plugin [%@] to /Library/Internet Plug-Ins/ Error = [%@]",
        firstSource, copied.error().localizedDescription());
    return;
  }
  const std::string secondSource =
      path::appendingComponent(*owner, kBrowserPluginSources[1].source);
  if (!services.files.exists(secondSource)) {
    log.writeFormat(
        "RemoverTool: Not able to transfer owenership of pdfviewer browser plugin as plugin is not "
        "present at [%@]",
        secondSource);
    return;
  }
  if (auto copied = services.files.copyItem(secondSource, kBrowserPluginSources[1].destination);
      !copied) {
    log.writeFormat(
        "RemoverTool: Error in copying the plugin %@ to /Library/Internet Plug-Ins/ Error = [%@]",
        secondSource, copied.error().localizedDescription());
    return;
  }
  const auto written = services.processes.run(
      "/usr/bin/defaults", {"write", std::string(kPluginPreferences),
                            std::string(kWebBrowserUsePathKey), WebBrowserUsePathOf(*owner)});
  // The write counts only when the tool could be run, ended by exiting and returned 0; a status of
  // 0 alone is not enough, since the reason may be other than an exit.
  if (!written || written->reason != platform::TerminationReason::Exit || written->status != 0) {
    log.writeFormat("RemoverTool: Could not update the WebBrowserUsePath in [%@]",
                    kPluginPreferences);
    return;
  }
  log.writeFormat(
      "RemoverTool: Successfully transfered the ownership of pdfviewer browser pluings to [%@]",
      *owner);
}

// The owner's bundle identifier picks the way: a viewer hands over its native messaging host
// alone, an editor the packed extension with its companions or else the unpacked one. An owner
// that is neither changes nothing.
void TransferOwnershipOfFirefoxExtension(const platform::Services& services,
                                         const std::optional<std::string>& owner) {
  if (const auto viewer = copyAt(services.files, owner, cleaner::kViewerBundleIdentifier))
    return transferViewersNativeMessagingHost(services, *owner, *viewer);
  const auto bundle = editorCopyAt(services.files, owner);
  if (!bundle) return;
  const auto version = bundle->infoString("CFBundleVersion");
  // The same choice as for a viewer, but with the editor's own fixed track for version 11. The
  // staged paths are built from it, so without a track there is nothing to look up.
  const std::optional<std::string> track = version && GetMajorVersionFrom(*version) == 11
                                               ? std::string(kVersion11StagingTrack)
                                               : PlainTrackNameOf(*bundle);
  if (!track) {
    services.systemLog.writeFormat(
        "RemoverTool: Not able to transfer ownership of firefox extension as the track info is "
        "not available for [%@]",
        *owner);
    return;
  }
  // A piece that is not staged is logged and skipped, so one missing companion does not keep the
  // others from being copied.
  const auto copyWhenStaged = [&](const FirefoxPiece& piece) {
    const std::string staged = StagedPath(piece, *track);
    if (services.files.exists(staged))
      copyFirefoxPiece(services, staged, ActivePath(piece), *owner);
    else
      logFirefoxPieceNotStaged(services, staged);
  };

  // The packed extension's presence decides the set. Its companions follow even when copying it
  // fails, since copyFirefoxPiece() reports nothing back.
  if (services.files.exists(StagedPath(kPackedExtension, *track))) {
    copyFirefoxPiece(services, StagedPath(kPackedExtension, *track), ActivePath(kPackedExtension),
                     *owner);
    for (const FirefoxPiece& piece : kPackedExtensionCompanions) copyWhenStaged(piece);
    return;
  }
  // Without a packed extension the unpacked one is tried alone, and the companions are left out.
  logFirefoxPieceNotStaged(services, StagedPath(kPackedExtension, *track));
  copyWhenStaged(kUnpackedExtension);
}

void TransferOwnershipOfPrintComponents(const platform::Services& services,
                                        const std::optional<std::string>& owner) {
  // The opened bundle is not needed further, but the check also proves that the owner holds a
  // path, which every dereference below relies on.
  if (!editorCopyAt(services.files, owner)) return;
  platform::SystemLog& log = services.systemLog;
  // The components lie beside the owner, not in it: for /Applications/A.app they are looked up
  // below /Applications.
  const std::string folder = path::deletingLastComponent(*owner);
  // Both texts are format strings: `success` is given the owner, `failure` the owner and then the
  // error, so a changed text must keep its placeholders in that order.
  const auto transfer = [&](const Relocation& component, std::string_view success,
                            std::string_view failure) {
    const std::string source = path::appendingComponent(folder, component.source);
    if (!services.files.exists(source)) {
      log.writeFormat(
          "RemoverTool: Not able to transfer owenership of print components as plugin is not "
          "present at [%@]",
          source);
      return;
    }
    if (auto copied = services.files.copyItem(source, component.destination); !copied) {
      log.writeFormat(failure, *owner, copied.error().localizedDescription());
      return;
    }
    log.writeFormat(success, *owner);
  };
  transfer(kPrintComponentSources[0],
           "RemoverTool: Successfully transfered the ownership of printer component(Automator) to "
           "[%@]",
           "RemoverTool: Error in copying the Save as Korvath PDF.action from %@ to "
           "/Library/Automator/, err = %@");
  // Tried whatever became of the first component, because a return inside the lambda ends only
  // that one transfer.
  transfer(kPrintComponentSources[1],
           "RemoverTool: Successfully transfered the ownership of printer component(PDF Services) "
           "to [%@]",
           "RemoverTool: Error in copying the Save as Korvath PDF.app from %@ to /Library/PDF "
           "Services/, err = %@");
}
