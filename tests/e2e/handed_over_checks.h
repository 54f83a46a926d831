// Whose shared components lie in place after a run: each a copy of the
// piece the owner keeps, compared by what it holds.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "protocol/HandedOverComponents.h"
#include "simulator/testing/test_machine.h"

namespace quiltest {

// The item at `active` is the very one at `source`: a folder by its
// Info.plist, a file by itself.
inline void ExpectCopyOf(const TestMachine& machine, const std::string& source,
                         std::string_view active, handed_over::PieceKind kind) {
  const std::string marker = kind == handed_over::PieceKind::Folder ? "/Contents/Info.plist" : "";
  ASSERT_TRUE(machine.exists(std::string(active) + marker)) << active;
  EXPECT_EQ(machine.readFile(std::string(active) + marker), machine.readFile(source + marker))
      << active;
}

// Both plug-ins are the copy's at `app`, and their preference names it.
inline void ExpectPluginsFrom(const TestMachine& machine, const std::string& app) {
  using namespace handed_over;
  for (const Relocation& plugin : kBrowserPluginSources)
    ExpectCopyOf(machine, app + "/" + std::string(plugin.source), plugin.destination,
                 PieceKind::Folder);
  EXPECT_EQ(machine.readPlist(kPluginPreferences)
                .value.stringForKey(std::string(kWebBrowserUsePathKey)),
            WebBrowserUsePathOf(app));
}

// An editor copy's own in place: its plug-ins, the Firefox pieces its track
// staged with the packed extension, the print components beside it.
inline void ExpectEditorsComponentsFrom(const TestMachine& machine, const std::string& app,
                                        std::string_view stagingTrack) {
  using namespace handed_over;
  ExpectPluginsFrom(machine, app);
  ExpectCopyOf(machine, StagedPath(kPackedExtension, stagingTrack), ActivePath(kPackedExtension),
               PieceKind::File);
  for (const FirefoxPiece& piece : kPackedExtensionCompanions)
    ExpectCopyOf(machine, StagedPath(piece, stagingTrack), ActivePath(piece), piece.kind);
  const std::string folder = app.substr(0, app.rfind('/'));
  for (const Relocation& component : kPrintComponentSources)
    ExpectCopyOf(machine, folder + "/" + std::string(component.source), component.destination,
                 PieceKind::Folder);
}

}  // namespace quiltest
