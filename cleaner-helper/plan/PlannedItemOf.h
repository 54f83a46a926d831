// How one recorded change reads in a removal plan, taken as it is recorded:
// `files` tells how the items it names stand at that point of the run.
#pragma once

#include <optional>

#include "cleaner-helper/plan/PlannedItem.h"
#include "platform/recording/recorded_change.h"
#include "platform/recording/recording_files.h"

// None for what is no item of the machine: notifications, system log lines,
// the drop of rights, refused looks.
std::optional<PlannedItem> PlannedItemOf(const platform::recording::RecordedChange& change,
                                         platform::recording::RecordingFileSystem& files);
