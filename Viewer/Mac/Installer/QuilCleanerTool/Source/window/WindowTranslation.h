// The window in the person's language: Qt's translator, loaded from the
// tool's bundle, serves the window's own texts (tr()) and the table's
// (CleanerMessages.h), which reach the core's alerts and progress lines
// through this Translator.
#pragma once

#include <QByteArray>
#include <QTranslator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ToolText.h"
#include "platform/files.h"

// The translator file of a language in the tool's bundle.
inline constexpr std::string_view kTranslationFileName = "QuilCleanerTool.qm";

class WindowTranslation final : public Translator {
 public:
  // Installs in the application the translation of the first of
  // `languages` (most preferred first) that the bundle at `toolBundle`
  // carries ("Contents/Resources/<language>.lproj/QuilCleanerTool.qm",
  // looked up as the bundle looks up what it localizes); with none, the
  // window speaks English, its texts' own language. Before the window is
  // made, whose texts are translated as it is built. Removed again when
  // this goes.
  static std::unique_ptr<WindowTranslation> install(platform::FileSystem& files,
                                                    const std::optional<std::string>& toolBundle,
                                                    const std::vector<std::string>& languages);
  ~WindowTranslation() override;

  std::string translate(ToolText text) const override;
  // The translator file installed; none when the window speaks English.
  const std::optional<std::string>& translationFile() const { return file_; }

 private:
  WindowTranslation() = default;

  std::optional<std::string> file_;
  // What the translator reads from, for as long as it is installed.
  QByteArray data_;
  QTranslator translator_;
};

// The person's languages, most preferred first, as the system tells Qt.
std::vector<std::string> PreferredLanguages();
