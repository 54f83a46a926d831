// Package receipts as the installer leaves them on a volume.
#include "platform/hosted/conventions/receipts.h"

#include <chrono>

#include "platform/hosted/conventions/paths.h"
#include "platform/path.h"
#include "simulator/machine/machine_builder.h"

namespace simulator {
namespace {

using platform::ErrorCode;
namespace conventions = platform::hosted::conventions;
namespace plist = platform::plist;

// Property-list dates count from a later reference date than Unix time, so the seconds between the
// two are taken off. The duration is a double, which keeps fractions of a second.
plist::Date now() {
  const std::chrono::duration<double> sinceUnixEpoch =
      std::chrono::system_clock::now().time_since_epoch();
  return {sinceUnixEpoch.count() - plist::kSecondsFrom1970ToReferenceDate};
}

platform::Error receiptError(std::string_view path, std::string message) {
  return platform::Error(ErrorCode::InvalidArgument, "receipt", std::string(path),
                         std::move(message));
}

}  // namespace

platform::Status MachineBuilder::addReceipt(const ReceiptSpec& receipt) {
  // A slash would turn the identifier into a path, so it is refused before anything is written.
  if (receipt.identifier.empty() || receipt.identifier.find('/') != std::string::npos)
    return receiptError(receipt.identifier,
                        "A package identifier must not be empty or contain \"/\".");
  QUIL_ASSIGN_OR_RETURN(machine, this->machine());
  // The volume must already be there as a folder; installProductCopy therefore calls addVolume
  // before it adds receipts.
  if (!platform::path::isAbsolute(receipt.volume) || !machine->files().isDirectory(receipt.volume))
    return receiptError(receipt.volume, "No volume is mounted there.");
  // Made before the receipt is written, so a fresh volume without a receipts folder works too.
  QUIL_RETURN_IF_ERROR(machine->makeFolder(conventions::receiptsFolder(receipt.volume), 0755));
  return conventions::writeReceipt(machine->files(),
                                   {receipt.identifier, receipt.version, now(), receipt.volume});
}

}  // namespace simulator
