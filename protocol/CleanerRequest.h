// What the cleaner tool and its privileged helper say to each other: the one
// request message and the notifications that report on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "products/ProductRegistry.h"

namespace cleaner {

// The bundle identifiers of the two products' copies.
inline constexpr std::string_view kEditorBundleIdentifier = products::kQuillar.bundleIdentifier;
inline constexpr std::string_view kViewerBundleIdentifier = products::kPerusa.bundleIdentifier;

// The privileged helper's label, as the service manager installs it.
inline constexpr std::string_view kHelperLabel = "com.korvath.Perusa.CleanerHelper";
inline constexpr std::string_view kRequestPortName = "com.korvath.Quillar.CleanerHelper";
inline constexpr std::int32_t kRequestMessageId = 100;
inline constexpr double kRequestSendTimeout = 5.0;
inline constexpr double kRequestReceiveTimeout = 5.0;
// The helper's own right. A request carries, beside its text, the external
// form of an authorization for it that was granted to the sending process;
// every later kind of message to the helper carries one the same way.
inline constexpr std::string_view kRemoveRight = "com.korvath.Perusa.CleanerHelper.remove";

inline constexpr std::string_view kProgressNotification = "ProgressNotification";
inline constexpr std::string_view kDoneNotification = "DoneNotification";
// The steps of a served run's end, between the last progress and done
// (RunStep.h).
inline constexpr std::string_view kStepNotification = "StepNotification";
inline constexpr std::string_view kAppPathKey = "appPath";

// The copies to remove, one list per product of the registry, and the
// tool's bundle.
class CleanerRequest {
 public:
  CleanerRequest(std::vector<std::string> quillarPaths = {},
                 std::vector<std::string> perusaPaths = {}, std::string cleanerAppPath = {});

  std::vector<std::string>& pathsOf(const products::Product& product);
  const std::vector<std::string>& pathsOf(const products::Product& product) const;
  // The editor's and the viewer's, which lead the text, by their described
  // names.
  std::vector<std::string>& quillarPaths() { return pathsOf(products::kQuillar); }
  const std::vector<std::string>& quillarPaths() const { return pathsOf(products::kQuillar); }
  std::vector<std::string>& perusaPaths() { return pathsOf(products::kPerusa); }
  const std::vector<std::string>& perusaPaths() const { return pathsOf(products::kPerusa); }

  std::string cleanerAppPath;

  friend bool operator==(const CleanerRequest&, const CleanerRequest&) = default;

 private:
  // In the registry's order.
  std::vector<std::vector<std::string>> paths_;
};

// "<editor paths joined by ','>;<viewer paths joined by ','>;<tool bundle>",
// and for each further product of the registry ";<its paths joined by ','>"
// after the tool's bundle, where a helper that knows only the two ignores
// it. Paths travel unquoted, so a path holding ',' or ';' does not survive.
std::string buildRequestText(const CleanerRequest& request);

// Cuts at every ';' (pieces past those of the registry's products and the
// tool's bundle are ignored) and the products' fields at every ','; empty
// items are dropped. A text of fewer than three fields gives none: the tool
// never sends one, so it is not a request.
std::optional<CleanerRequest> splitRequestText(std::string_view text);

}  // namespace cleaner
