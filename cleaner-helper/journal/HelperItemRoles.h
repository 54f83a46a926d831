// What the helper's items are to a journal: its logs (the shared log and
// each uninstall log), which a restore leaves as the run left them, and its
// own installation, which every run removes for good.
#pragma once

#include "platform/journaling/change_journal.h"

namespace journal {

platform::journaling::ItemRoles HelperItemRoles();

}  // namespace journal
