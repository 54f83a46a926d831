// One change of a journaled run, as its journal keeps it: a line of words
// "key=value" after the kind, each appended before the change is made, so
// that a run stopped at any point can be put back up to where it stopped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/journal_storage.h"
#include "platform/result.h"

namespace platform::journaling {

// How an item stood before the run changed it.
struct ItemState {
  files::FileType type;
  std::uint32_t ownerId;
  std::uint32_t groupId;
  std::uint32_t mode;  // the low twelve bits
  std::uint64_t size;
  files::ItemStamp stamp;
  bool operator==(const ItemState&) const = default;
};

struct JournalEntry {
  enum class Kind {
    Run,           // runId, started, copies: the journal's first entry
    Moved,         // path, taken into the quarantine as kept; before
    Relocated,     // source moved to path by the run; before (the source)
    Made,          // path made by the run, a copy of source when one is named
    Replaced,      // path written anew or appended to; its item was kept first; before
    Preferences,   // path edited by a child as user at key (none: the whole
                   // file); kept when the file was there; before
    Receipt,       // path, a receipt's file a child forgets; kept
    Owner,         // path given another owner; before
    Mode,          // path given another mode; before
    Registration,  // path: the bundle's launch-services registration dropped
    Settled,       // what the entry `settles` made stands at path as identity
    Discarded,     // path removed for good: the run's own, kept nowhere
  };

  Kind kind;
  std::uint64_t sequence = 0;
  std::string path;
  std::string source;
  std::string kept;
  std::string key;
  std::string user;
  std::optional<ItemState> before;
  std::uint64_t settles = 0;
  std::optional<files::ItemIdentity> identity;
  // One of the run's logs: what becomes of it is the run's record, which a
  // restore leaves as it is.
  bool log = false;
  // Kept on another volume than its own: copied, then removed.
  bool acrossVolumes = false;

  std::string runId;
  std::int64_t started = 0;  // seconds since 1970-01-01 00:00:00 UTC
  std::vector<std::string> copies;

  bool operator==(const JournalEntry&) const = default;
};

// The entry as one line, with its line feed.
std::string LineOf(const JournalEntry& entry);
// The entry a line (without its line feed) holds.
Result<JournalEntry> EntryOfLine(std::string_view line);

struct JournalText {
  std::vector<JournalEntry> entries;
  // The last line had no line feed: the run stopped while appending it, and
  // that entry's change was never made.
  bool cutShort = false;
};
// Every entry of a journal's text; a line in the middle that is no entry
// makes the journal unreadable.
Result<JournalText> EntriesOf(std::string_view text, std::string_view journalPath);

}  // namespace platform::journaling
