// Sends one message to the helper's request port, as the cleaner tool does:
// with the proof of an authorization for the helper's right that it obtains
// for itself. Test machines trust the test identity this program is signed
// with; a copy of it is what tests install as the "tool".
//
//   request-sender [OPTIONS] --quillar PATH... --perusa PATH... --cleaner PATH
//                  (each product's command-line flag names its copies)
//   request-sender [OPTIONS] --raw TEXT [--id N]
//   request-sender [OPTIONS] --raw-hex HEX [--id N]    (bytes no argument can hold)
//   request-sender [OPTIONS] --no-data [--id N]
//
// OPTIONS: --delay SECONDS; --when-told (sends once a line comes on standard
// input); --no-authorization (no proof); --authorization HEX (this external
// form as the proof, whoever it was granted to); --dumpable (its memory open
// to its user's other processes again).
#include <sys/prctl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerRequestSender.h"
#include "platform/hosted/conventions/authorization_records.h"
#include "platform/message_port.h"
#include "platform/platform.h"
#include "products/ProductRegistry.h"

namespace {

std::string fromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// The product whose flag (the command line's, products::Product) `option` is.
const products::Product* productFlagged(const std::string& option) {
  for (const products::Product* product : products::AllProducts())
    if (product->flag == option) return product;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  double delaySeconds = 0;
  std::int32_t messageId = cleaner::kRequestMessageId;
  std::optional<std::string> raw;
  cleaner::CleanerRequest request;
  bool authorize = true;
  bool dumpable = false;
  bool whenTold = false;
  std::optional<platform::AuthorizationExternalForm> givenProof;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--no-data") {
      raw = std::string();
      continue;
    }
    if (option == "--no-authorization") {
      authorize = false;
      continue;
    }
    if (option == "--dumpable") {
      dumpable = true;
      continue;
    }
    if (option == "--when-told") {
      whenTold = true;
      continue;
    }
    if (i + 1 == argc) {
      std::fprintf(stderr, "request-sender: %s needs a value\n", option.c_str());
      return 2;
    }
    const std::string value = argv[++i];
    if (option == "--delay") delaySeconds = std::atof(value.c_str());
    else if (option == "--id") messageId = std::atoi(value.c_str());
    else if (option == "--raw") raw = value;
    else if (option == "--raw-hex")
      raw = fromHex(value);
    else if (const products::Product* product = productFlagged(option))
      request.pathsOf(*product).push_back(value);
    else if (option == "--cleaner") request.cleanerAppPath = value;
    else if (option == "--authorization")
      givenProof = platform::hosted::conventions::externalFormOfHex(value);
    else {
      std::fprintf(stderr, "request-sender: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(delaySeconds));
  if (whenTold) {
    std::string line;
    std::getline(std::cin, line);
  }

  auto machine = platform::openPlatformOnItsOwnRunLoop();
  if (!machine) {
    std::fprintf(stderr, "request-sender: %s\n", machine.error().localizedDescription().c_str());
    return 1;
  }
  const platform::Services& services = (*machine)->services();

  if (dumpable) ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);

  std::optional<platform::AuthorizationExternalForm> proof = givenProof;
  bool mine = false;
  if (authorize && !proof) {
    const auto obtained = services.authorization.createExternalForm(cleaner::kRemoveRight);
    if (obtained.status == platform::kAuthorizationSuccess) {
      proof = obtained.externalForm;
      mine = true;
    } else {
      std::fprintf(stderr, "request-sender: not authorized (status %d), sending without a proof\n",
                   obtained.status);
    }
  }
  using Seconds = std::chrono::duration<double>;
  const auto sent =
      raw ? services.messagePorts.send(
                cleaner::kRequestPortName, messageId, *raw,
                {Seconds(cleaner::kRequestSendTimeout), Seconds(cleaner::kRequestReceiveTimeout)},
                services.runLoop, authorize ? proof : std::nullopt)
          : SendCleanerRequest(services, request, authorize ? proof : std::nullopt);
  if (mine) services.authorization.destroyExternalForm(*proof);
  if (!sent) {
    std::fprintf(stderr, "request-sender: %s\n", sent.error().localizedDescription().c_str());
    return 1;
  }
  return 0;
}
