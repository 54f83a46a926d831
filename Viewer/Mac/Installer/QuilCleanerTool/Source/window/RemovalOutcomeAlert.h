// The alert that ends a removal in the window. The success text only when
// every copy went and nothing failed; when the helper reported done but
// copies stayed or items could not be removed, a message that says so,
// details that name them and a button that opens the log (kShowLogButton).
#pragma once

#include <cstddef>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/RemovalOutcome.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ToolText.h"
#include "platform/alerts.h"

// Past these the details only count them: the log has them all.
inline constexpr std::size_t kFailuresNamed = 5;

// In the words of `texts`.
platform::Alert RemovalOutcomeAlert(const RemovalOutcome& outcome, const Translator& texts);
