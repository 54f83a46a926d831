// The agreement text's RTF reader: files as word processors write them, the
// escapes and destinations they use, and damaged or hostile input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/rtf/RtfReader.h"

namespace {

using richtext::Alignment;
using richtext::Document;
using richtext::Paragraph;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

Document read(std::string_view rtf) {
  auto document = ReadRtf(rtf);
  EXPECT_TRUE(document.ok()) << rtf;
  return document.ok() ? std::move(document).value() : Document{};
}

std::vector<std::string> textsOf(const Document& document) {
  std::vector<std::string> texts;
  for (const Paragraph& paragraph : document.paragraphs) texts.push_back(PlainText(paragraph));
  return texts;
}

// Runs as "text" when plain, "{biu40:text}" with their styles otherwise.
std::string styledText(const Paragraph& paragraph) {
  std::string described;
  for (const auto& run : paragraph.runs) {
    std::string flags;
    if (run.style.bold) flags += 'b';
    if (run.style.italic) flags += 'i';
    if (run.style.underline) flags += 'u';
    if (run.style.fontSize != richtext::kDefaultFontSize)
      flags += std::to_string(run.style.fontSize);
    described += flags.empty() ? run.text : "{" + flags + ":" + run.text + "}";
  }
  return described;
}

std::string readFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

TEST(RtfReaderTest, ReadsAFileAsTextEditWritesIt) {
  const Document document = read(R"({\rtf1\ansi\ansicpg1252\cocoartf2761
\cocoatextscaling0\cocoaplatform0{\fonttbl\f0\fswiss\fcharset0 Helvetica;\f1\fswiss\fcharset0 Helvetica-Bold;}
{\colortbl;\red255\green255\blue255;}
{\*\expandedcolortbl;;}
{\*\listtable{\list\listtemplateid1\listhybrid{\listlevel\levelnfc23{\*\levelmarker \{disc\}}{\leveltext\leveltemplateid1\'01\uc0\u8226 ;}{\levelnumbers;}\fi-360\li720\lin720 }{\listname ;}\listid1}}
{\*\listoverridetable{\listoverride\listid1\listoverridecount0\ls1}}
\paperw11900\paperh16840\margl1440\margr1440\vieww11520\viewh8400\viewkind0
\pard\tx566\pardirnatural\qc\partightenfactor0

\f1\b\fs36 \cf0 Title\
\pard\sa160\partightenfactor0

\f0\b0\fs24 \cf0 A \f1\b bold\f0\b0  word, caf\'e9 and Korvath\uc0\u8217 s.\
\pard\tx220\tx720\li720\fi-720\pardirnatural\partightenfactor0
\ls1\ilvl0\cf0 {\listtext	\uc0\u8226 	}first item\
\ls1\ilvl0{\listtext	\uc0\u8226 	}second item\
\pard\pardirnatural\partightenfactor0
\cf0 Last line}
)");
  ASSERT_THAT(document.paragraphs, SizeIs(5));
  EXPECT_EQ(styledText(document.paragraphs[0]), "{b36:Title}");
  EXPECT_EQ(document.paragraphs[0].alignment, Alignment::Center);
  EXPECT_EQ(styledText(document.paragraphs[1]), "A {b:bold} word, caf\u00E9 and Korvath\u2019s.");
  EXPECT_EQ(document.paragraphs[1].spaceAfter, 160);
  for (const int item : {2, 3}) {
    EXPECT_EQ(document.paragraphs[item].listMarker, "\u2022");
    EXPECT_EQ(document.paragraphs[item].leftIndent, 720);
    EXPECT_EQ(document.paragraphs[item].firstLineIndent, -720);
  }
  EXPECT_THAT(textsOf(document), ElementsAre("Title", "A bold word, caf\u00E9 and Korvath\u2019s.",
                                             "first item", "second item", "Last line"));
  EXPECT_EQ(document.paragraphs[4].listMarker, "");
  EXPECT_EQ(document.paragraphs[4].alignment, Alignment::Left);
}

TEST(RtfReaderTest, EscapesGiveTheirCharactersAndUnicodeOnesSkipTheirFallback) {
  const struct Case {
    const char* body;
    const char* text;
  } cases[] = {
      {R"(\u8220?quoted\u8221?)", "\u201Cquoted\u201D"},
      {R"(\uc2\u8364\'80\'80 euro)", "\u20AC euro"},
      {R"(\uc0\u233 t\u233 )", "\u00E9t\u00E9"},
      {R"(\u-10179?\u-8704?)", "\U0001F600"},
      {R"(\u-10179?x)", "\uFFFDx"},
      {R"(\u-8704?)", "\uFFFD"},
      // The end of a group ends the fallback; a control word is one of it.
      {R"({\uc3\u233 ab}cd)", "\u00E9cd"},
      {R"(\u233\b x)", "\u00E9x"},
      {R"(caf\'e9 \'93q\'94 \'80)", "caf\u00E9 \u201Cq\u201D \u20AC"},
      {R"(a\~b\_c\-d)", "a\u00A0b\u2011cd"},
      {R"(\{braces\} \\)", "{braces} \\"},
      {R"(x\tab y\line z)", "x\ty\nz"},
      {R"(\ldblquote q\rdblquote \emdash )", "\u201Cq\u201D\u2014"},
      // A damaged escape stands for nothing; what follows it is text.
      {R"(\'zz)", "zz"},
      {R"(\'4g)", "g"},
  };
  for (const Case& test : cases) {
    const Document document = read(std::string("{\\rtf1 ") + test.body + "}");
    EXPECT_THAT(textsOf(document), ElementsAre(test.text)) << test.body;
  }
  EXPECT_EQ(styledText(read(R"({\rtf1 \u233\b x})").paragraphs.at(0)), "\u00E9x")
      << "the \\b was the fallback";
}

TEST(RtfReaderTest, CharacterStylesFollowGroupsPlainAndTheirOffForms) {
  const Document document =
      read(R"({\rtf1 a\b b\b0 c{\i d}e\ul f\ulnone g\ul0 \b\i h\plain i\fs40 j\fs k\ulw l\ul0 m})");
  ASSERT_THAT(document.paragraphs, SizeIs(1));
  EXPECT_EQ(styledText(document.paragraphs[0]), "a{b:b}c{i:d}e{u:f}g{bi:h}i{40:j}k{u:l}m");
}

TEST(RtfReaderTest, ParagraphsKeepTheirAlignmentIndentsSpacingAndListMarkers) {
  const Document document = read(R"({\rtf1
\pard\qc centred\par
\pard\qj\li200\ri300\fi100\sb120\sa240 justified\par
\pard\li720\fi-360 \bullet\tab by hand\par
\pard\li720\fi-360 {\pntext\f1\'b7\tab}old style\par
\pard\li720\fi-360 {\listtext 2.\tab}numbered\par
\pard\li720\fi-360 1.\tab hanging\par
\pard\ls1 list override\par
\pard\li-99999999\sb-5 clamped\par
\pard {\listtext\bullet\tab 0}label ends at its tab\par
})");
  EXPECT_THAT(textsOf(document),
              ElementsAre("centred", "justified", "by hand", "old style", "numbered", "1.\thanging",
                          "list override", "clamped", "label ends at its tab"));
  const auto& paragraphs = document.paragraphs;
  ASSERT_THAT(paragraphs, SizeIs(9));
  EXPECT_EQ(paragraphs[0].alignment, Alignment::Center);
  EXPECT_EQ(paragraphs[1].alignment, Alignment::Justified);
  EXPECT_EQ(paragraphs[1].leftIndent, 200);
  EXPECT_EQ(paragraphs[1].rightIndent, 300);
  EXPECT_EQ(paragraphs[1].firstLineIndent, 100);
  EXPECT_EQ(paragraphs[1].spaceBefore, 120);
  EXPECT_EQ(paragraphs[1].spaceAfter, 240);
  const std::vector<std::string> markers = {paragraphs[2].listMarker, paragraphs[3].listMarker,
                                            paragraphs[4].listMarker, paragraphs[5].listMarker,
                                            paragraphs[6].listMarker, paragraphs[0].listMarker,
                                            paragraphs[8].listMarker};
  EXPECT_THAT(markers, ElementsAre("\u2022", "\u2022", "2.", "", "\u2022", "", "\u2022"));
  EXPECT_EQ(paragraphs[7].leftIndent, -31680);
  EXPECT_EQ(paragraphs[7].spaceBefore, 0);
}

TEST(RtfReaderTest, TablesDestinationsFieldInstructionsAndBinaryDataAreLeftOut) {
  const Document document = read(
      R"({\rtf1{\fonttbl{\f0 Helvetica;}}{\colortbl;\red0;}{\stylesheet{\s1 Heading;}})"
      R"({\*\unknown hidden{\b deeper}}{\info{\title T}{\author A}}{\pict\bin6 {}}}{x}A)"
      R"({\header head}{\footnote note}{\field{\*\fldinst HYPERLINK "u"}{\fldrslt link}}\par})");
  EXPECT_THAT(textsOf(document), ElementsAre("Alink"));
}

TEST(RtfReaderTest, DamagedInputGivesWhatCouldBeRead) {
  const std::string longWord(1000, 'q');
  const struct Case {
    std::string rtf;
    std::vector<std::string> texts;
  } cases[] = {
      {R"({\rtf1 {\b truncated)", {"truncated"}},
      {R"({\rtf1 one\par}}}} after the end)", {"one"}},
      {R"({\rtf1 a}b})", {"a"}},
      {R"({\rtf1 \)", {}},
      {R"({\rtf1 x\u)", {"x"}},
      {R"({\rtf1 x\')", {"x"}},
      {R"({\rtf1 x\uc999999\u233 yz})", {"x\u00E9"}},
      {R"({\rtf1 x\u99999999?y})", {"x\uFFFDy"}},
      {"{\\rtf1 \\" + longWord + " word}", {"word"}},
      {R"({\rtf1 a\bin99999999 b})", {"a"}},
      {R"({\rtf1 a\bin-5 b})", {"ab"}},
      {"{\\rtf1 a\x01\x7f\x1b"
       "b}",
       {"ab"}},
      {"\xEF\xBB\xBF \n{\\rtf1 after a mark}", {"after a mark"}},
  };
  for (const Case& test : cases) EXPECT_EQ(textsOf(read(test.rtf)), test.texts) << test.rtf;
  EXPECT_EQ(
      read(R"({\rtf1 \fs99999999999999999999 big})").paragraphs.at(0).runs.at(0).style.fontSize,
      800);
}

TEST(RtfReaderTest, NestingIsBoundedAndTooDeepGroupsAreLeftOutWhole) {
  const auto nested = [](int depth, const std::string& text) {
    return std::string(depth, '{') + text + std::string(depth, '}');
  };
  // The document's own group is the first level.
  const std::string rtf = "{\\rtf1 " + nested(kRtfMaxGroupDepth - 1, "kept") +
                          nested(kRtfMaxGroupDepth + 200, "deep\\{") + "after}";
  EXPECT_THAT(textsOf(read(rtf)), ElementsAre("keptafter"));

  for (const char brace : {'{', '}'}) {
    const std::string hostile = "{\\rtf1 x" + std::string(1'000'000, brace);
    EXPECT_THAT(textsOf(read(hostile)), ElementsAre("x"));
  }
}

TEST(RtfReaderTest, TextThatIsNotRtfIsRefused) {
  for (const char* text : {"", "   ", "plain text", "{\\rtx1}", "\\rtf1 {}", "{ \\rtf1}"}) {
    const auto document = ReadRtf(text);
    ASSERT_FALSE(document.ok()) << text;
    EXPECT_EQ(document.error().code(), platform::ErrorCode::InvalidFormat);
  }
}

TEST(RtfReaderTest, TheAgreementTextReadsAsHeadingsParagraphsAndLists) {
  const Document document = read(readFile(QUIL_EULA));
  ASSERT_THAT(document.paragraphs, Not(IsEmpty()));
  const auto texts = textsOf(document);
  EXPECT_EQ(styledText(document.paragraphs[0]), "{b36:QuilCleanerTool}");
  EXPECT_EQ(document.paragraphs[0].alignment, Alignment::Center);
  EXPECT_EQ(texts[1], "End-User Licence Agreement");
  std::vector<std::string> headings, items;
  for (const Paragraph& paragraph : document.paragraphs) {
    if (paragraph.runs.size() == 1 && paragraph.runs[0].style.bold &&
        paragraph.runs[0].style.fontSize == 26)
      headings.push_back(PlainText(paragraph));
    if (!paragraph.listMarker.empty()) items.push_back(paragraph.listMarker);
  }
  EXPECT_THAT(headings,
              AllOf(SizeIs(9), Contains("1. What QuilCleanerTool does"), Contains("9. General")));
  EXPECT_THAT(items, AllOf(SizeIs(7), Each("\u2022")));
  EXPECT_THAT(texts, Contains(::testing::HasSubstr("a user\u2019s Trash")));
  for (const auto& text : texts) {
    EXPECT_THAT(text, Not(::testing::HasSubstr("Helvetica")));
    EXPECT_THAT(text, Not(::testing::ContainsRegex("[\\\\{}]")));
  }
}

// Whatever byte a copy of the file ends at, the reader reads it.
TEST(RtfReaderTest, EveryTruncationOfARealFileIsRead) {
  const std::string whole = readFile(QUIL_EULA);
  const std::size_t paragraphs = read(whole).paragraphs.size();
  for (std::size_t end = 5; end < whole.size(); ++end) {
    const auto document = ReadRtf(std::string_view(whole).substr(0, end));
    ASSERT_TRUE(document.ok()) << end;
    ASSERT_LE(document->paragraphs.size(), paragraphs) << end;
  }
}

}  // namespace
