// Bounds on untrusted property lists, checked before libplist sees them:
// its parsers recurse once per nesting level and would overflow the stack.
//
// Depth counts arrays and dictionaries on the deepest path: a scalar is 0,
// an empty array 1. Both checks refuse depths above
// plist::kMaximumNestingDepth with ErrorCode::TooDeep.
#pragma once

#include <string_view>

#include "platform/result.h"

namespace platform::plist {

// Walks the object graph of a "bplist00" document without recursion: the
// trailer, the offset table and every object reference must be in range,
// no container may contain itself, shared containers may not unfold into
// more objects than the document could hold without sharing, and every
// dictionary key must be a string without NUL.
Status checkBinaryPlistStructure(std::string_view bytes);

// Counts element nesting in XML text. Deliberately conservative: anything
// that might be parsed as a tag is counted.
Status checkXmlPlistNesting(std::string_view text);

}  // namespace platform::plist
