// Names and paths as a terminal shows them to a person: whatever bytes a
// name holds, nothing in it can move the cursor, set a title or clear the
// screen.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `text` with every control character, C1 code and byte that is not UTF-8
// written as an escape: "\t", "\n" and "\r"; "\xHH" for the other C0
// controls, DEL and each byte that is not UTF-8 (which are 80 and above, so
// the two never meet); "\u00HH" for the C1 codes; and "\\" for a backslash,
// so that the escaped text reads back to the very bytes.
std::string TerminalText(std::string_view text);

// Text of several lines, each escaped as above and the line breaks kept.
std::string TerminalLines(std::string_view text);

}  // namespace platform
