// Package receipts as the installer leaves them on a volume.
#include <chrono>
#include <filesystem>

#include "simulator/machine/host_files.h"
#include "simulator/machine/machine_builder.h"

namespace simulator {
namespace {

using platform::ErrorCode;
namespace plist = platform::plist;

// Seconds from 1970 to the property-list epoch, 2001-01-01.
constexpr double kReferenceDateOffset = 978307200.0;

plist::Date now() {
  const std::chrono::duration<double> sinceUnixEpoch =
      std::chrono::system_clock::now().time_since_epoch();
  return {sinceUnixEpoch.count() - kReferenceDateOffset};
}

platform::Error receiptError(std::string_view path, std::string message) {
  return platform::Error(ErrorCode::InvalidArgument, "receipt", std::string(path),
                         std::move(message));
}

}  // namespace

platform::Status MachineBuilder::addReceipt(const ReceiptSpec& receipt) {
  if (receipt.identifier.empty() || receipt.identifier.find('/') != std::string::npos)
    return receiptError(receipt.identifier,
                        "A package identifier must not be empty or contain \"/\".");
  std::string volume = receipt.volume;
  while (volume.size() > 1 && volume.back() == '/') volume.pop_back();
  std::error_code error;
  if (volume.empty() || volume.front() != '/' ||
      !std::filesystem::is_directory(host(volume), error))
    return receiptError(receipt.volume, "No volume is mounted there.");

  const std::string folder = (volume == "/" ? "" : volume) + "/private/var/db/receipts";
  if (auto status = host::makeFolder(host(folder), 0755); !status) return status;
  const plist::Value record(plist::Dictionary{
      {"PackageIdentifier", receipt.identifier},
      {"PackageVersion", receipt.version},
      {"InstallDate", now()},
      {"VolumePath", receipt.volume},
  });
  auto bytes = plist::serialize(record, plist::Format::Binary);
  if (!bytes) return bytes.error();
  const std::string base = host(folder + "/" + receipt.identifier);
  if (auto status = host::writeFile(base + ".plist", *bytes, 0644); !status) return status;
  return host::writeFile(base + ".bom", "", 0644);
}

}  // namespace simulator
