#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/WindowTranslation.h"

#include <QCoreApplication>
#include <QLocale>

#include "platform/bundle.h"

namespace {

// A translator file holds the texts of one window; more is not one.
constexpr std::uint64_t kMaximumTranslationSize = 4 * 1024 * 1024;

}  // namespace

std::unique_ptr<WindowTranslation> WindowTranslation::install(
    platform::FileSystem& files, const std::optional<std::string>& toolBundle,
    const std::vector<std::string>& languages) {
  std::unique_ptr<WindowTranslation> translation(new WindowTranslation);
  const auto bundle =
      toolBundle ? platform::Bundle::open(files, *toolBundle, languages) : std::nullopt;
  const auto file = bundle ? bundle->localizedResourcePath(kTranslationFileName) : std::nullopt;
  if (!file) return translation;
  const auto bytes = files.readBytes(*file, kMaximumTranslationSize);
  if (!bytes) return translation;
  translation->data_ = QByteArray(reinterpret_cast<const char*>(bytes->data()),
                                  static_cast<qsizetype>(bytes->size()));
  // An unreadable file leaves the window in English.
  if (!translation->translator_.load(reinterpret_cast<const uchar*>(translation->data_.constData()),
                                     static_cast<int>(translation->data_.size())))
    return translation;
  QCoreApplication::installTranslator(&translation->translator_);
  translation->file_ = file;
  return translation;
}

WindowTranslation::~WindowTranslation() {
  if (file_) QCoreApplication::removeTranslator(&translator_);
}

std::string WindowTranslation::translate(ToolText text) const {
  // The source itself when no translation has the text.
  return QCoreApplication::translate(text.context, text.source).toStdString();
}

std::vector<std::string> PreferredLanguages() {
  std::vector<std::string> languages;
  for (const QString& language : QLocale::system().uiLanguages())
    languages.push_back(language.toStdString());
  return languages;
}
