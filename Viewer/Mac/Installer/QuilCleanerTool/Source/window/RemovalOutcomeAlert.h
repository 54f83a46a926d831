// The alert that ends a removal in the window. The success text only when
// every copy went and nothing failed; when the helper reported done but
// copies stayed or items could not be removed, a message that says so,
// details that name them and a button that opens the log.
#pragma once

#include <string_view>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineReport.h"
#include "platform/alerts.h"

inline constexpr std::string_view kShowLogButtonTitle = "Show Log";
// Past these the details only count them: the log has them all.
inline constexpr std::size_t kFailuresNamed = 5;

platform::Alert RemovalOutcomeAlert(const RemovalOutcome& outcome);
