// What a child program the helper starts would change, read from its
// argument list: the receipts "pkgutil --forget" forgets, the preference
// file "defaults" edits (as root, under "sudo -u" or under "su -c"), the
// owners "chown" gives, the registration "lsregister -u" drops. A journaled
// run keeps what each would lose before it starts; a program whose changes
// it cannot tell is not started at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/result.h"
#include "platform/users.h"

namespace platform::journaling {

struct ChildChange {
  enum class Kind {
    None,          // it changes no file (killall, a read)
    Receipts,      // volume, pattern: an extended regular expression over whole identifiers
    Preferences,   // file, key (empty: the whole file), user
    Owners,        // paths; followsLinks
    Registration,  // bundle
    Unknown,       // nothing it would change can be told
  };
  Kind kind = Kind::Unknown;
  std::string volume;
  std::string pattern;
  std::string file;
  std::string key;
  std::string user;
  std::vector<std::string> paths;
  bool followsLinks = false;
  std::string bundle;

  bool operator==(const ChildChange&) const = default;
};

// `userName` is who the child runs as.
ChildChange ChildChangeOf(std::string_view executable, const std::vector<std::string>& arguments,
                          const std::string& userName, UserDatabase& users);

// The files of the receipts on `volume` whose identifiers `pattern` matches
// whole, as "pkgutil --regexp --forget" finds them: "<id>.plist" and
// "<id>.bom" in the volume's receipts folder.
Result<std::vector<std::string>> ReceiptFilesMatching(FileSystem& files, std::string_view volume,
                                                      const std::string& pattern);

}  // namespace platform::journaling
