// The agreement text's RTF reader, as a tool bundle that a user could have
// changed carries the file: it reads anything without failing beyond the
// first bytes, gives well-formed text within its bounds, and what it read,
// written back as RTF, reads as the same document.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/rtf/RtfReader.h"
#include "fuzz/code_points.h"
#include "fuzz/fuzz_check.h"
#include "platform/utf8.h"

namespace {

using richtext::Alignment;
using richtext::Document;
using richtext::Paragraph;

constexpr std::string_view kBullet = "\u2022";
constexpr int kMaxDistance = 31680;

bool beginsAsRtf(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const auto start = bytes.find_first_not_of(" \t\r\n");
  return start != std::string_view::npos && bytes.substr(start).starts_with("{\\rtf");
}

bool isWellFormedText(std::string_view text) {
  if (!platform::isValidUtf8(text)) return false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7F) return false;
  }
  return true;
}

// Text as RTF: ASCII as it stands, anything else as \uN (surrogate halves
// beyond the first plane), breaks and tabs as their words.
std::string escaped(std::string_view utf8) {
  std::string rtf;
  quilfuzz::forEachCodePoint(utf8, [&](std::uint32_t code) {
    if (code == '\\' || code == '{' || code == '}') {
      rtf += '\\';
      rtf += static_cast<char>(code);
    } else if (code == '\n') {
      rtf += "\\line ";
    } else if (code == '\t') {
      rtf += "\\tab ";
    } else if (code < 0x80) {
      rtf += static_cast<char>(code);
    } else if (code < 0x10000) {
      rtf += "\\u" + std::to_string(static_cast<std::int16_t>(code)) + " ";
    } else {
      const std::uint32_t high = 0xD800 + ((code - 0x10000) >> 10);
      const std::uint32_t low = 0xDC00 + ((code - 0x10000) & 0x3FF);
      rtf += "\\u" + std::to_string(static_cast<std::int16_t>(high)) + " \\u" +
             std::to_string(static_cast<std::int16_t>(low)) + " ";
    }
  });
  return rtf;
}

const char* alignmentWord(Alignment alignment) {
  switch (alignment) {
    case Alignment::Center:
      return "\\qc";
    case Alignment::Right:
      return "\\qr";
    case Alignment::Justified:
      return "\\qj";
    case Alignment::Left:
      break;
  }
  return "\\ql";
}

std::string written(const Document& document) {
  std::string rtf = "{\\rtf1\\ansi\\uc0 ";
  for (const Paragraph& paragraph : document.paragraphs) {
    rtf += "\\pard" + std::string(alignmentWord(paragraph.alignment)) + "\\li" +
           std::to_string(paragraph.leftIndent) + "\\fi" +
           std::to_string(paragraph.firstLineIndent) + "\\ri" +
           std::to_string(paragraph.rightIndent) + "\\sb" + std::to_string(paragraph.spaceBefore) +
           "\\sa" + std::to_string(paragraph.spaceAfter) + " ";
    if (!paragraph.listMarker.empty())
      rtf += "{\\listtext " + escaped(paragraph.listMarker) + "\\tab }";
    for (const auto& run : paragraph.runs) {
      rtf += std::string("\\plain") + (run.style.bold ? "\\b" : "") +
             (run.style.italic ? "\\i" : "") + (run.style.underline ? "\\ul" : "") + "\\fs" +
             std::to_string(run.style.fontSize) + " " + escaped(run.text);
    }
    rtf += "\\par\n";
  }
  return rtf + "}";
}

// A hanging paragraph that still begins with a bullet and a blank would be
// taken for a list item written by hand the second time.
bool readsBackTheSame(const Paragraph& paragraph) {
  if (!paragraph.listMarker.empty() || paragraph.leftIndent <= 0 || paragraph.firstLineIndent >= 0)
    return true;
  const std::string text = PlainText(paragraph);
  return !(text.starts_with(std::string(kBullet) + " ") ||
           text.starts_with(std::string(kBullet) + "\t"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto document = ReadRtf(bytes);
  QUIL_FUZZ_CHECK(document.ok() == beginsAsRtf(bytes));
  if (!document) {
    QUIL_FUZZ_CHECK(document.error().code() == platform::ErrorCode::InvalidFormat);
    return 0;
  }

  // No more than a paragraph a byte, and three bytes of text a byte (a
  // Windows-1252 byte for a character of three).
  QUIL_FUZZ_CHECK(document->paragraphs.size() <= size);
  std::size_t textSize = 0;
  bool sameWhenWrittenBack = true;
  for (const Paragraph& paragraph : document->paragraphs) {
    QUIL_FUZZ_CHECK(isWellFormedText(paragraph.listMarker));
    QUIL_FUZZ_CHECK(paragraph.listMarker.find_first_of("\t\n") == std::string::npos);
    for (std::size_t i = 0; i < paragraph.runs.size(); ++i) {
      const auto& run = paragraph.runs[i];
      QUIL_FUZZ_CHECK(!run.text.empty());
      QUIL_FUZZ_CHECK(isWellFormedText(run.text));
      QUIL_FUZZ_CHECK(run.style.fontSize >= 2 && run.style.fontSize <= 800);
      // Text of one style is one run.
      QUIL_FUZZ_CHECK(i == 0 || paragraph.runs[i - 1].style != run.style);
      textSize += run.text.size();
    }
    for (const int distance : {paragraph.leftIndent, paragraph.firstLineIndent,
                               paragraph.rightIndent, paragraph.spaceBefore, paragraph.spaceAfter})
      QUIL_FUZZ_CHECK(distance >= -kMaxDistance && distance <= kMaxDistance);
    QUIL_FUZZ_CHECK(paragraph.spaceBefore >= 0 && paragraph.spaceAfter >= 0);
    sameWhenWrittenBack = sameWhenWrittenBack && readsBackTheSame(paragraph);
  }
  QUIL_FUZZ_CHECK(textSize <= 3 * size);

  if (!sameWhenWrittenBack) return 0;
  const auto reread = ReadRtf(written(*document));
  QUIL_FUZZ_CHECK(reread.ok());
  QUIL_FUZZ_CHECK(reread->paragraphs == document->paragraphs);
  return 0;
}
