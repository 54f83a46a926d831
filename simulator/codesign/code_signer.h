// Signs executables of the build: appends the signature block, replacing the
// one an earlier signing left. Works on host paths, outside any machine root.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/hosted/signature_block.h"
#include "platform/result.h"

namespace quilsim {

platform::Result<std::string> readHostFile(const std::string& path);

// Reads the key file that holds a signing key (signing_key.h) and answers its
// text.
platform::Result<std::string> readSigningKey(const std::string& keyPath);

// The signature that a file's bytes end in, if any.
std::optional<platform::hosted::SignatureBlock> signatureOf(std::string_view file);

// Rewrites `executablePath` signed with the signing key of the text
// `signingKey`; its permissions stay.
platform::Status signExecutable(const std::string& executablePath,
                                const platform::hosted::SignatureClaims& claims,
                                std::string_view signingKey);

// Seals the bundle at `hostBundlePath`: writes the manifest of every file
// under its Contents/ and signs it as the bundle's program is signed, with
// the signing key `keyOfAnchor` gives for that program's anchor. Sign the
// programs first.
using AnchorKeys = std::function<platform::Result<std::string>(std::string_view anchorName)>;
platform::Status sealBundle(const std::string& hostBundlePath, const AnchorKeys& keyOfAnchor);
// The same seal, signed with `claims` and `anchorKey` whatever the bundle's
// program is: for bundles whose signer is not their program's.
platform::Status sealBundleAs(const std::string& hostBundlePath,
                              const platform::hosted::SignatureClaims& claims,
                              std::string_view anchorKey);

}  // namespace quilsim
