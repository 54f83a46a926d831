// Launch services (LSCopyApplicationURLsForURL, lsregister): the
// applications that can open a document, from the bundles registered with
// the system, and their registering.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace platform {

// LSRolesMask.
using LaunchServicesRoles = std::uint32_t;
inline constexpr LaunchServicesRoles kLaunchServicesRoleViewer = 0x2;
inline constexpr LaunchServicesRoles kLaunchServicesRoleEditor = 0x4;
inline constexpr LaunchServicesRoles kLaunchServicesRolesAll = 0xFFFFFFFF;

class LaunchServices {
 public:
  virtual ~LaunchServices() = default;

  // The file URLs (file_url.h) of the registered applications that open the
  // document at the file URL `documentUrl` in one of `roles`, in the order
  // they were registered; empty when there are none. The editor role takes
  // applications that edit the document's type, the viewer role those that
  // view or edit it, all roles any application that lists the type. An
  // error when the registrations cannot be read: that is no answer of "none".
  virtual Result<std::vector<std::string>> applicationUrlsForUrl(std::string_view documentUrl,
                                                                 LaunchServicesRoles roles) = 0;

  // The bundle at the absolute `bundlePath` joins the registered ones, at
  // the end; one registered already keeps its place.
  virtual Status registerBundle(std::string_view bundlePath) = 0;
  // Unregistering a bundle that is not registered succeeds.
  virtual Status unregisterBundle(std::string_view bundlePath) = 0;
};

}  // namespace platform
