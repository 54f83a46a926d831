/*
 * Provides the translator that hands back each text's English source and ignores its context; one
 * object, made at first use, serves all callers.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ToolText.h"

namespace {

class English final : public Translator {
 public:
  std::string translate(ToolText text) const override { return text.source; }
};

}  // namespace

const Translator& EnglishTexts() {
  static const English english;
  return english;
}
