// Reads RTF as word processors write it into a rich-text document: groups,
// control words and symbols, \'hh escapes (Windows-1252) and \uN escapes
// with their \ucN fallback skipped, the tables and \* destinations left out,
// paragraphs and line breaks, bold, italic, underline and font size,
// alignment, indents and spacing, and list items (\ls, \listtext, \pntext,
// or a hanging indent that starts with a bullet). Pictures, objects, fields'
// instructions, headers, footers and footnotes are left out.
//
// Damaged or hostile input never makes it fail beyond the first bytes:
// unbalanced braces, bad escapes and a truncated end give what could be
// read, and the nesting it follows is bounded.
#pragma once

#include <string_view>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/rtf/RichText.h"
#include "platform/result.h"

// Groups nested deeper than this, which no real file has, are left out whole.
inline constexpr int kRtfMaxGroupDepth = 64;

// An InvalidFormat error only when `rtf` does not begin with "{\rtf".
platform::Result<richtext::Document> ReadRtf(std::string_view rtf);
