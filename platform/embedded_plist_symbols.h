// The property lists that quil_embed_plists() (cmake/EmbedPlist.cmake) put
// in this program's own "__info_plist" and "__launchd_plist" sections.
// Only a program that embeds a list defines its symbols; using one that was
// not embedded fails at link time.
#pragma once

#include <cstddef>
#include <string_view>

extern "C" {
extern const unsigned char quil_embedded_info_plist[];
extern const std::size_t quil_embedded_info_plist_size;
extern const unsigned char quil_embedded_launchd_plist[];
extern const std::size_t quil_embedded_launchd_plist_size;
}

namespace platform {

// The raw bytes, ready for plist::parse.
inline std::string_view embeddedInfoPlistBytes() {
  return {reinterpret_cast<const char*>(quil_embedded_info_plist), quil_embedded_info_plist_size};
}
inline std::string_view embeddedLaunchdPlistBytes() {
  return {reinterpret_cast<const char*>(quil_embedded_launchd_plist),
          quil_embedded_launchd_plist_size};
}

}  // namespace platform
