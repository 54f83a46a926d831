/*
 * Builds the paths and the URL under which handed-over components are staged, put in place and
 * recorded.
 */
#include "protocol/HandedOverComponents.h"

#include "platform/file_url.h"

namespace handed_over {

std::string WebBrowserUsePathOf(std::string_view appPath) {
  constexpr std::string_view kScheme = "file://";
  const std::string url = platform::fileUrlForPath(appPath, true);
  return "file://localhost" + url.substr(kScheme.size());
}

std::string StagedPath(const FirefoxPiece& piece, std::string_view track) {
  // For "Trunk" the packed extension lies in ".Trunk", the native messaging host in "Trunk".
  const std::string_view hidden = piece.staging == Staging::Hidden ? "." : "";
  return std::string(piece.folder) + "/" + std::string(hidden) + std::string(track) + "/" +
         std::string(piece.name);
}

std::string ActivePath(const FirefoxPiece& piece) {
  return std::string(piece.folder) + "/" + std::string(piece.name);
}

std::string ViewerStagedHostPath(std::string_view track) {
  return std::string(kWebExtensionUtilitiesFolder) + "/" + std::string(track) + "_Perusa/" +
         std::string(kNativeMessagingHost.name);
}

}  // namespace handed_over
