#include "platform/journaling/journal_entry.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <type_traits>
#include <utility>

#include "platform/string_format.h"

namespace platform::journaling {
namespace {

using Kind = JournalEntry::Kind;
using files::FileType;

constexpr std::array<std::pair<Kind, std::string_view>, 12> kKindNames{{
    {Kind::Run, "run"},
    {Kind::Moved, "moved"},
    {Kind::Relocated, "relocated"},
    {Kind::Made, "made"},
    {Kind::Replaced, "replaced"},
    {Kind::Preferences, "preferences"},
    {Kind::Receipt, "receipt"},
    {Kind::Owner, "owner"},
    {Kind::Mode, "mode"},
    {Kind::Registration, "registration"},
    {Kind::Settled, "settled"},
    {Kind::Discarded, "discarded"},
}};

constexpr std::array<std::pair<FileType, std::string_view>, 4> kTypeNames{{
    {FileType::Regular, "file"},
    {FileType::Directory, "folder"},
    {FileType::SymbolicLink, "link"},
    {FileType::Other, "other"},
}};

template <typename Value, std::size_t N>
std::string_view nameIn(const std::array<std::pair<Value, std::string_view>, N>& names,
                        Value value) {
  for (const auto& [candidate, name] : names)
    if (candidate == value) return name;
  return {};
}

template <typename Value, std::size_t N>
std::optional<Value> valueNamed(const std::array<std::pair<Value, std::string_view>, N>& names,
                                std::string_view name) {
  for (const auto& [value, candidate] : names)
    if (candidate == name) return value;
  return std::nullopt;
}

// Every byte that could end a word or a line, or hide itself, goes as %XX.
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '%') {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", byte);
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> unescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    unsigned value = 0;
    if (i + 2 >= text.size()) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
    if (error != std::errc() || end != text.data() + i + 3) return std::nullopt;
    out += static_cast<char>(value);
    i += 2;
  }
  return out;
}

template <typename Number>
std::optional<Number> numberOf(std::string_view text, int base = 10) {
  Number number{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, base);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return number;
}

// Two numbers and the character between them: "seconds.nanoseconds",
// "volume:file".
template <typename First, typename Second>
std::optional<std::pair<First, Second>> numbersOf(std::string_view text, char separator) {
  const auto at = text.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  const auto first = numberOf<First>(text.substr(0, at));
  const auto second = numberOf<Second>(text.substr(at + 1));
  if (!first || !second) return std::nullopt;
  return std::pair(*first, *second);
}

std::string timeText(const files::Timestamp& time) {
  return std::to_string(time.seconds) + "." + std::to_string(time.nanoseconds);
}

std::optional<files::Timestamp> timeOf(std::string_view text) {
  const auto time = numbersOf<std::int64_t, std::int32_t>(text, '.');
  if (!time) return std::nullopt;
  return files::Timestamp{time->first, time->second};
}

// "volume:file@seconds.nanoseconds".
std::string identityText(const files::ItemIdentity& identity) {
  return std::to_string(identity.volume) + ":" + std::to_string(identity.fileId) + "@" +
         timeText(identity.born);
}

std::optional<files::ItemIdentity> identityOf(std::string_view text) {
  const auto at = text.find('@');
  if (at == std::string_view::npos) return std::nullopt;
  const auto numbers = numbersOf<std::uint64_t, std::uint64_t>(text.substr(0, at), ':');
  const auto born = timeOf(text.substr(at + 1));
  if (!numbers || !born) return std::nullopt;
  return files::ItemIdentity{numbers->first, numbers->second, *born};
}

std::string octal(std::uint32_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(mode & 07777));
  return text;
}

class LineWriter {
 public:
  explicit LineWriter(std::string_view kind) : line_(kind) {}
  void add(std::string_view key, std::string_view value) {
    line_ += ' ';
    line_ += key;
    line_ += '=';
    line_ += escaped(value);
  }
  void addUnlessEmpty(std::string_view key, std::string_view value) {
    if (!value.empty()) add(key, value);
  }
  std::string finish() { return std::move(line_) + '\n'; }

 private:
  std::string line_;
};

// Reads one "key=value" word into the entry; false when it is none of the
// entry's.
bool read(JournalEntry& entry, ItemState& state, bool& hasState, std::string_view key,
          const std::string& value) {
  const auto setNumber = [&](auto& field, int base = 10) {
    const auto number = numberOf<std::remove_reference_t<decltype(field)>>(value, base);
    if (number) field = *number;
    return number.has_value();
  };
  const auto setTime = [&](files::Timestamp& field) {
    const auto time = timeOf(value);
    if (time) field = *time;
    return time.has_value();
  };
  const auto setFlag = [&](bool& field) {
    field = value == "1";
    return value == "1" || value == "0";
  };
  for (const auto& [name, field] :
       {std::pair<std::string_view, std::string*>{"path", &entry.path},
        {"source", &entry.source},
        {"kept", &entry.kept},
        {"key", &entry.key},
        {"user", &entry.user},
        {"id", &entry.runId}}) {
    if (key != name) continue;
    *field = value;
    return true;
  }
  if (key == "copy") {
    entry.copies.push_back(value);
    return true;
  }
  if (key == "n") return setNumber(entry.sequence);
  if (key == "settles") return setNumber(entry.settles);
  if (key == "identity") {
    entry.identity = identityOf(value);
    return entry.identity.has_value();
  }
  if (key == "log") return setFlag(entry.log);
  if (key == "across") return setFlag(entry.acrossVolumes);
  if (key == "started") return setNumber(entry.started);
  hasState = true;
  if (key == "type") {
    const auto type = valueNamed(kTypeNames, value);
    if (type) state.type = *type;
    return type.has_value();
  }
  if (key == "owner") return setNumber(state.ownerId);
  if (key == "group") return setNumber(state.groupId);
  if (key == "mode") return setNumber(state.mode, 8);
  if (key == "size") return setNumber(state.size);
  if (key == "stamp") {
    const auto identity = identityOf(value);
    if (!identity) return false;
    state.stamp.volume = identity->volume;
    state.stamp.fileId = identity->fileId;
    state.stamp.born = identity->born;
    return true;
  }
  if (key == "accessed") return setTime(state.stamp.accessed);
  if (key == "modified") return setTime(state.stamp.modified);
  if (key == "changed") return setTime(state.stamp.statusChanged);
  if (key == "flags") return setNumber(state.stamp.flags, 16);
  return false;
}

Error malformed(std::string_view journalPath, std::size_t lineNumber) {
  return Error(ErrorCode::InvalidFormat, "read journal", std::string(journalPath),
               format("Line %@ of the journal “%@” is not an entry.", lineNumber, journalPath));
}

}  // namespace

std::string LineOf(const JournalEntry& entry) {
  LineWriter line(nameIn(kKindNames, entry.kind));
  line.add("n", std::to_string(entry.sequence));
  line.addUnlessEmpty("id", entry.runId);
  if (entry.kind == Kind::Run) line.add("started", std::to_string(entry.started));
  for (const std::string& copy : entry.copies) line.add("copy", copy);
  line.addUnlessEmpty("path", entry.path);
  line.addUnlessEmpty("source", entry.source);
  line.addUnlessEmpty("kept", entry.kept);
  line.addUnlessEmpty("key", entry.key);
  line.addUnlessEmpty("user", entry.user);
  if (entry.settles != 0) line.add("settles", std::to_string(entry.settles));
  if (entry.identity) line.add("identity", identityText(*entry.identity));
  if (entry.log) line.add("log", "1");
  if (entry.acrossVolumes) line.add("across", "1");
  if (const auto& state = entry.before) {
    line.add("type", nameIn(kTypeNames, state->type));
    line.add("owner", std::to_string(state->ownerId));
    line.add("group", std::to_string(state->groupId));
    line.add("mode", octal(state->mode));
    line.add("size", std::to_string(state->size));
    line.add("stamp", identityText(state->stamp.identity()));
    line.add("accessed", timeText(state->stamp.accessed));
    line.add("modified", timeText(state->stamp.modified));
    line.add("changed", timeText(state->stamp.statusChanged));
    char flags[12];
    std::snprintf(flags, sizeof flags, "%x", static_cast<unsigned>(state->stamp.flags));
    line.add("flags", flags);
  }
  return line.finish();
}

Result<JournalEntry> EntryOfLine(std::string_view line) {
  const Error invalid(ErrorCode::InvalidFormat, "read journal entry", {},
                      "The line is not a journal entry.");
  const auto space = line.find(' ');
  const auto kind = valueNamed(kKindNames, line.substr(0, space));
  if (!kind) return invalid;
  JournalEntry entry{*kind};
  ItemState state{};
  bool hasState = false;
  std::string_view words = space == std::string_view::npos ? "" : line.substr(space + 1);
  while (!words.empty()) {
    const auto end = words.find(' ');
    const std::string_view word = words.substr(0, end);
    words = end == std::string_view::npos ? "" : words.substr(end + 1);
    const auto equals = word.find('=');
    if (equals == std::string_view::npos) return invalid;
    const auto value = unescaped(word.substr(equals + 1));
    if (!value || !read(entry, state, hasState, word.substr(0, equals), *value)) return invalid;
  }
  if (hasState) entry.before = state;
  return entry;
}

Result<JournalText> EntriesOf(std::string_view text, std::string_view journalPath) {
  JournalText journal;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const auto end = text.find('\n');
    if (end == std::string_view::npos) {
      journal.cutShort = true;
      break;
    }
    auto entry = EntryOfLine(text.substr(0, end));
    if (!entry) return malformed(journalPath, lineNumber);
    journal.entries.push_back(std::move(*entry));
    text.remove_prefix(end + 1);
  }
  return journal;
}

}  // namespace platform::journaling
