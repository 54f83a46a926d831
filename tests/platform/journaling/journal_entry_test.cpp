// The journal's lines: every kind of entry reads back as it was written,
// whatever its paths hold, and a journal cut short by a stopped run is read
// up to its last whole line.
#include "platform/journaling/journal_entry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quiltest {
namespace {

using platform::journaling::EntriesOf;
using platform::journaling::EntryOfLine;
using platform::files::ItemIdentity;
using platform::journaling::ItemState;
using platform::journaling::JournalEntry;
using platform::journaling::LineOf;
using Kind = JournalEntry::Kind;

// The values are picked to break a careless number format: octal 04755 has a bit above the nine
// permission bits, 123456789012 and 9876543210 do not fit in 32 bits, one time has the largest
// nanosecond part and another is negative.
ItemState state() {
  return {platform::files::FileType::Directory,
          501,
          20,
          04755,
          123456789012,
          {16777220, 9876543210, {1700000000, 1}, {1700000001, 999999999}, {-5, 0},
           {1600000000, 7}, 0x8002}};
}

// Paths hold whatever a user can name a file.
const std::string kAwkward = "/Users/alice/My Files/100% =done=\n\tIcon\r/caf\xC3\xA9 %41";

// Each entry gets sequence 42, while the settled entry below refers to 41, so a reader that mixed
// up the two numbers would be noticed.
JournalEntry entry(Kind kind) {
  JournalEntry made{kind};
  made.sequence = 42;
  return made;
}

// Gives the first six entries the fields that go with their kind, with the awkward path in a
// different field from one to the next. The six kinds in the loop carry a path alone. Order
// matters to the cut-short test, which drops the last entry. A kind added to the enum has to be
// added here too, or it goes untested.
std::vector<JournalEntry> everyKind() {
  std::vector<JournalEntry> entries;
  JournalEntry run = entry(Kind::Run);
  run.runId = "20240102-030405-0a1b2c";
  run.started = 1704164645;
  run.copies = {"/Applications/A.app", kAwkward};
  entries.push_back(run);
  JournalEntry moved = entry(Kind::Moved);
  moved.path = kAwkward;
  moved.kept = "/Library/Application Support/Q/r/items/7";
  moved.before = state();
  moved.acrossVolumes = true;
  entries.push_back(moved);
  JournalEntry relocated = entry(Kind::Relocated);
  relocated.path = "/b";
  relocated.source = kAwkward;
  relocated.before = state();
  relocated.log = true;
  entries.push_back(relocated);
  JournalEntry made = entry(Kind::Made);
  made.path = kAwkward;
  made.source = "/x";
  entries.push_back(made);
  JournalEntry preferences = entry(Kind::Preferences);
  preferences.path = "/Users/alice/Library/Preferences/com.x.plist";
  preferences.key = "14\\AddIns key";
  preferences.user = "alice";
  preferences.kept = "/k/1";
  preferences.before = state();
  entries.push_back(preferences);
  JournalEntry settled = entry(Kind::Settled);
  settled.path = kAwkward;
  settled.settles = 41;
  // Four different numbers, so that two swapped parts cannot compare equal.
  settled.identity = ItemIdentity{1, 2, {3, 4}};
  entries.push_back(settled);
  for (const Kind kind : {Kind::Replaced, Kind::Receipt, Kind::Owner, Kind::Mode,
                          Kind::Registration, Kind::Discarded}) {
    JournalEntry other = entry(kind);
    other.path = kAwkward;
    entries.push_back(other);
  }
  return entries;
}

// One entry must take one line although kAwkward holds a newline, a carriage return, spaces, "="
// and "%", which also mean something in the line format. "%41" checks that a literal percent sign
// is escaped too; otherwise it would read back as "A".
TEST(JournalEntryTest, EveryKindReadsBackAsWrittenOnOneLine) {
  for (const JournalEntry& written : everyKind()) {
    const std::string line = LineOf(written);
    // find gives the first newline; if that is also the last character, there is no other one
    // inside the line.
    ASSERT_EQ(line.find('\n'), line.size() - 1) << line;
    // EntryOfLine takes the line without its newline.
    const auto read = EntryOfLine(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(read.ok()) << line;
    EXPECT_EQ(read.value(), written) << line;
  }
}

// Each line has one defect: no kind, an unknown kind, a field without "=", an escape cut short or
// not hexadecimal, a bad number, an unknown field, a value its field does not allow, an identity
// with parts left out, or a doubled space. Nothing is skipped or guessed, so a damaged entry
// cannot pass for a different one.
TEST(JournalEntryTest, ALineThatIsNoEntryIsRefused) {
  for (const std::string_view line :
       {"", "vanished n=1", "moved n=1 path", "moved n=1 path=/a%4", "moved n=1 path=/a%G1",
        "moved n=one", "moved n=1 colour=red", "moved n=1 mode=9", "moved n=1 type=fifo",
        "moved n=1 log=yes", "settled n=2 identity=1:2", "settled n=2 identity=1:2@3",
        "moved n=1  path=/a"}) {
    EXPECT_FALSE(EntryOfLine(line).ok()) << line;
  }
}

TEST(JournalEntryTest, AJournalIsReadUpToItsLastWholeLine) {
  const std::vector<JournalEntry> written = everyKind();
  std::string text;
  for (const JournalEntry& one : written) text += LineOf(one);

  const auto whole = EntriesOf(text, "/j");
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(whole->entries, written);
  EXPECT_FALSE(whole->cutShort);

  const std::string last = LineOf(written.back());
  // Takes away half of the last line together with its newline, as when a run stops while writing.
  // The entries before it must still be read, and the loss is reported through cutShort and not as
  // an error.
  const auto cut = EntriesOf(text.substr(0, text.size() - last.size() / 2), "/j");
  ASSERT_TRUE(cut.ok());
  EXPECT_EQ(cut->entries, std::vector(written.begin(), written.end() - 1));
  EXPECT_TRUE(cut->cutShort);

  // A bad line that does end in a newline was not cut short, so it fails the whole journal, even
  // with good entries after it.
  const auto broken = EntriesOf("garbage\n" + text, "/j");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().code(), platform::ErrorCode::InvalidFormat);
}

}  // namespace
}  // namespace quiltest
