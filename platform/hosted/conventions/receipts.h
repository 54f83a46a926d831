// Package receipts as the installer leaves them on a volume: in the
// volume's receipts folder (paths.h), "<id>.plist", a binary dictionary of
// "PackageIdentifier", "PackageVersion", "InstallDate" and "VolumePath", and
// its bill of materials "<id>.bom".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/plist.h"
#include "platform/result.h"

namespace platform::hosted::conventions {

struct Receipt {
  std::string identifier;
  std::string version;
  std::optional<plist::Date> installDate;
  std::string volume;  // as the installer was given it
};

std::string receiptPath(std::string_view volume, std::string_view identifier);
std::string billOfMaterialsPath(std::string_view volume, std::string_view identifier);

// None unless the record is a dictionary with a string identifier; a
// missing version is empty.
std::optional<Receipt> receiptFromRecord(const plist::Value& record);
plist::Value receiptRecord(const Receipt& receipt);

// The identifiers of the receipts on `volume`, sorted; none when it has no
// receipts folder.
std::vector<std::string> receiptIdentifiers(FileSystem& files, std::string_view volume);
Result<Receipt> readReceipt(FileSystem& files, std::string_view volume,
                            std::string_view identifier);
// The record on `receipt.volume`, and an empty bill of materials; the
// receipts folder must be there.
Status writeReceipt(FileSystem& files, const Receipt& receipt);

}  // namespace platform::hosted::conventions
