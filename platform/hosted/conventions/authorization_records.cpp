/*
 * Turns authorization records into property lists and back, and external forms into hex and back.
 * The record's path is made from the SHA-256 of the form, so whoever holds a form can find its
 * file, but the file's name does not give the form back. Reading checks types and ranges before it
 * narrows the integers.
 */
#include "platform/hosted/conventions/authorization_records.h"

#include "platform/hosted/conventions/paths.h"
#include "platform/hosted/digest.h"
#include "platform/path.h"

namespace platform::hosted::conventions {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

std::string hexOf(const std::uint8_t* bytes, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    // The high half of the byte goes first, which externalFormOfHex relies on: 0x3f becomes "3f".
    text += kHexDigits[bytes[i] >> 4];
    text += kHexDigits[bytes[i] & 0xf];
  }
  return text;
}

// A missing member and one of another type both give none, so the caller needs a single test for
// either.
std::optional<std::int64_t> integerFor(const plist::Value& value, std::string_view key) {
  const plist::Value* member = value.find(key);
  return member && member->type() == plist::Type::Integer ? member->asInteger() : std::nullopt;
}

}  // namespace

std::string authorizationRecordPath(const AuthorizationExternalForm& externalForm) {
  const Sha256Digest digest = sha256(
      std::string_view(reinterpret_cast<const char*>(externalForm.data()), externalForm.size()));
  return path::appendingComponent(kAuthorizationsFolder, hexOf(digest.data(), digest.size()));
}

plist::Value authorizationRecordValue(const AuthorizationRecord& record) {
  return plist::Dictionary{
      {"right", record.right},
      {"uid", std::int64_t{record.userId}},
      {"pid", std::int64_t{record.processId}},
      {"processStart", static_cast<std::int64_t>(record.processStart)},
      {"expires", record.expires},
  };
}

Result<AuthorizationRecord> authorizationRecordOf(const plist::Value& value) {
  const auto right = value.stringForKey("right");
  const auto uid = integerFor(value, "uid");
  const auto pid = integerFor(value, "pid");
  const auto start = integerFor(value, "processStart");
  const auto expires = integerFor(value, "expires");
  // The ranges make the casts below lossless: a uid from 0 to 4294967295, a pid from 1 to
  // 2147483647. The expiry is taken as it stands; comparing it with the clock is left to the
  // caller.
  if (!right || !uid || !pid || !start || !expires || *uid < 0 || *uid > 0xFFFFFFFF ||
      *pid <= 0 || *pid > 0x7FFFFFFF || *start < 0) {
    return Error(ErrorCode::InvalidFormat, "read authorization", std::string(kAuthorizationsFolder),
                 "The authorization’s record is damaged.");
  }
  return AuthorizationRecord{*right, static_cast<std::uint32_t>(*uid),
                             static_cast<ProcessId>(*pid), static_cast<std::uint64_t>(*start),
                             *expires};
}

std::string hexOfExternalForm(const AuthorizationExternalForm& externalForm) {
  return hexOf(externalForm.data(), externalForm.size());
}

std::optional<AuthorizationExternalForm> externalFormOfHex(std::string_view hex) {
  // With the length settled first, the loop can read two digits a byte without running past the
  // end.
  if (hex.size() != 2 * kAuthorizationExternalFormLength) return std::nullopt;
  AuthorizationExternalForm form{};
  for (std::size_t i = 0; i < form.size(); ++i) {
    // A digit's position in the table is its value, so 'a' gives 10. Upper-case digits are not in
    // the table and make the whole text invalid.
    const auto high = kHexDigits.find(hex[2 * i]);
    const auto low = kHexDigits.find(hex[2 * i + 1]);
    if (high == std::string_view::npos || low == std::string_view::npos) return std::nullopt;
    // For "3f" this is 3 << 4 | 15, which is 63.
    form[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return form;
}

}  // namespace platform::hosted::conventions
