// Which other copies of the products are installed, from the applications
// launch services knows as editors of a PDF document: whether a shared
// component is still needed, and which copy is to own the shared ones.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cleaner-helper/remover/RemovalContext.h"
#include "platform/bundle.h"
#include "platform/plist.h"
#include "platform/services.h"

// True when another installed copy, not the copy being removed, still
// needs the production (beta) Chrome extension, whose files then stay.
bool IsAnotherValidProductInstalledForChromeExtension(const RemovalContext& context);
bool IsAnotherValidProductInstalledForBetaChromeExtension(const RemovalContext& context);
bool IsQuillarFromAnotherTrackInstalled(const RemovalContext& context);
// True when another installed editor copy, not the copy being removed, is
// of its track.
bool IsAnotherEditorCopyOfTrackInstalled(const RemovalContext& context);
// The installed copy that is to own the shared components; none when no
// copy of either product remains.
std::optional<std::string> GetNewOwnerAppForCommonComponents(const RemovalContext& context);

// The first of exactly three fields; 0 when the version cannot be read so.
int GetMajorVersionFrom(std::string_view version);
std::optional<std::string> GetVersionFor(const platform::plist::Dictionary& info);
// A bundle for an existing path, none otherwise.
std::optional<platform::Bundle> GetBundleFor(const platform::Services& services,
                                             std::string_view path);
