// What the command line prints of the runs kept and of a restore or purge:
// lines for a person, or the one JSON document of "journal-list",
// "restore" and "purge".
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineOptions.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/JournalSession.h"

void PrintJournalAnswer(std::ostream& out, const CommandLineRequest& request,
                        const JournalAnswer& answer);
// `answer` is none when the request stopped before the helper.
std::string JournalDocument(const CommandLineRequest& request,
                            const std::optional<JournalAnswer>& answer,
                            const std::optional<RunFailure>& failure);
