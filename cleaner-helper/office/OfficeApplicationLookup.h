// Which Office applications are installed, as launch services know them:
// the temporary-document lookup, for an Office document type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bundle.h"
#include "platform/services.h"

struct OfficeDocumentLookup {
  // The empty document made in the temporary folder, such as
  // "TempFileForWordAddIn.docx"; its extension decides the applications.
  std::string_view documentName;
  // Logged with the document's path.
  std::string_view documentLogFormat;
};

// The file URLs of the applications that can edit the document, in the order
// launch services gives them; empty when the document cannot be made or none
// can. The document is removed again.
std::vector<std::string> OfficeEditorUrls(const platform::Services& services,
                                          const OfficeDocumentLookup& lookup);

// The bundle at an application URL, none when none opens there.
std::optional<platform::Bundle> OfficeBundleAtUrl(platform::FileSystem& files,
                                                  std::string_view applicationUrl);

// The path of an application URL; empty for a URL that is not a file URL.
std::string OfficePathOfUrl(std::string_view applicationUrl);

// The version fields of the application at the URL; none without a bundle.
std::vector<std::int64_t> OfficeVersionFieldsAtUrl(platform::FileSystem& files,
                                                   std::string_view applicationUrl);

// Whether the application lies in the machine's Applications folder.
bool IsInApplicationsFolder(std::string_view applicationUrl);
