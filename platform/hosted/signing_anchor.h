// Trust anchors of the simulated Mac. An anchor is a public key, Ed25519,
// in a file of the machine that everybody may read, as on a Mac: code whose
// signature it verifies is trusted there. Its signing key never enters the
// machine, so reading every anchor does not let anybody sign.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::hosted {

class MachineRoot;

using AnchorKey = std::array<std::uint8_t, 32>;

// An anchor file holds one key as PEM text, a few hundred bytes.
inline constexpr std::size_t kMaximumAnchorFileSize = 4096;

// An anchor name becomes a file name: letters, digits, spaces and ". _ - ( )",
// at most 128 bytes, not starting with a dot or a space.
bool isValidAnchorName(std::string_view name);

// "<anchors folder>/<name>.pem", in the folder of conventions/paths.h;
// `anchorName` must be valid.
std::string anchorPath(std::string_view anchorName);

// An anchor file's text: the key as a PEM "PUBLIC KEY", which libcrypto and
// the openssl tool read; none for anything but one Ed25519 key.
std::string anchorFileText(const AnchorKey& key);
std::optional<AnchorKey> anchorKeyOfFileText(std::string_view text);

// The key of the named anchor in the machine root, or none when the name
// is invalid, the file is missing or unreadable or holds no key, or it is
// not fit to be trusted: it must be a regular file itself (no link), owned
// by root or by this process's user, and writable by nobody else.
std::optional<AnchorKey> readTrustedAnchorKey(const MachineRoot& root, std::string_view anchorName);

}  // namespace platform::hosted
