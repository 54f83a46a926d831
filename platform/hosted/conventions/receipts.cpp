/*
 * Maps a package receipt to its property list record and back, and lists, reads and writes
 * receipts in a volume's receipts folder. The two files of a receipt share a base path built from
 * volume and identifier and differ in extension. Listing goes by file names alone, so an
 * identifier it returns may still fail to read.
 */
#include "platform/hosted/conventions/receipts.h"

#include <algorithm>

#include "platform/hosted/conventions/paths.h"
#include "platform/path.h"

namespace platform::hosted::conventions {
namespace {

constexpr std::string_view kRecordExtension = "plist";

// The identifier's own dots stay, since an extension is appended and not swapped:
// "com.example.tool" leads to "com.example.tool.plist".
std::string receiptBase(std::string_view volume, std::string_view identifier) {
  return path::appendingComponent(receiptsFolder(volume), identifier);
}

}  // namespace

std::string receiptPath(std::string_view volume, std::string_view identifier) {
  return path::appendingExtension(receiptBase(volume, identifier), kRecordExtension);
}

std::string billOfMaterialsPath(std::string_view volume, std::string_view identifier) {
  return path::appendingExtension(receiptBase(volume, identifier), "bom");
}

std::optional<Receipt> receiptFromRecord(const plist::Value& record) {
  std::optional<std::string> identifier = record.stringForKey("PackageIdentifier");
  if (!identifier) return std::nullopt;
  const plist::Value* installed = record.find("InstallDate");
  std::optional<plist::Date> date;
  // A date of another type counts as missing and does not reject the receipt.
  if (installed && installed->asDate()) date = *installed->asDate();
  return Receipt{std::move(*identifier), record.stringForKey("PackageVersion").value_or(""), date,
                 record.stringForKey("VolumePath").value_or("")};
}

plist::Value receiptRecord(const Receipt& receipt) {
  plist::Dictionary record{
      {"PackageIdentifier", receipt.identifier},
      {"PackageVersion", receipt.version},
      {"VolumePath", receipt.volume},
  };
  // Without a date the key is left out, which reads back as no date.
  if (receipt.installDate) record["InstallDate"] = *receipt.installDate;
  return record;
}

std::vector<std::string> receiptIdentifiers(FileSystem& files, std::string_view volume) {
  auto names = files.listDirectory(receiptsFolder(volume));
  // A listing that fails for whatever reason gives an empty list, not an error.
  if (!names) return {};
  std::vector<std::string> identifiers;
  // Only the record counts, so a receipt with both files is listed once: "com.example.tool.plist"
  // gives "com.example.tool", and "com.example.tool.bom" is passed over.
  for (const auto& name : *names)
    if (path::extension(name) == kRecordExtension)
      identifiers.push_back(path::deletingExtension(name));
  std::sort(identifiers.begin(), identifiers.end());
  return identifiers;
}

Result<Receipt> readReceipt(FileSystem& files, std::string_view volume,
                            std::string_view identifier) {
  const std::string file = receiptPath(volume, identifier);
  auto parsed = plist::readFile(files, file);
  if (!parsed) return parsed.error();
  auto receipt = receiptFromRecord(parsed->value);
  if (!receipt)
    return Error(ErrorCode::InvalidFormat, "read receipt", file,
                 "The receipt does not name its package.");
  return *receipt;
}

Status writeReceipt(FileSystem& files, const Receipt& receipt) {
  // The record goes first, and if it fails no bill of materials is written. If the second write
  // fails, the record stays behind and the receipt is already listed.
  QUIL_RETURN_IF_ERROR(plist::writeFile(files, receiptPath(receipt.volume, receipt.identifier),
                                        receiptRecord(receipt), plist::Format::Binary));
  return files.writeAtomically(billOfMaterialsPath(receipt.volume, receipt.identifier), "");
}

}  // namespace platform::hosted::conventions
