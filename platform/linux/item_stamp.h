// What tells one item from the next that takes its number: statx's birth
// time, which only Linux reports through a path-only descriptor.
#pragma once

#include "platform/journal_storage.h"

namespace platform::linuxos {

// The stamp of the item `item` holds, itself (a link included); the birth
// time is 0 where the file system keeps none. Answers 0, else the errno.
int stampOfItem(int item, files::ItemStamp& stamp);

}  // namespace platform::linuxos
