// A text a person reads in the window or one of its alerts: its English
// source, which is also what finds its translation, and the context the
// translators' files keep it under. The table of such texts marks each with
// translatable(), which Qt's extraction reads as QT_TRANSLATE_NOOP (the
// window's build says so), so that every one reaches the translator files
// without the core knowing Qt.
#pragma once

#include <string>

struct ToolText {
  const char* context;
  const char* source;
};

constexpr ToolText translatable(const char* context, const char* source) {
  return {context, source};
}

// Gives the texts in the person's language. Each program has one, wired
// where it starts: the window's reads the translator files, the command
// line's is EnglishTexts().
class Translator {
 public:
  virtual ~Translator() = default;
  // The English source when there is no translation.
  virtual std::string translate(ToolText text) const = 0;
};

// The texts as written: what the command line prints, which scripts read.
const Translator& EnglishTexts();
