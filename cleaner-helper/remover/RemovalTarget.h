// The editor copy a removal is about: its application, the folder that
// holds it, and the volume it lies on.
#pragma once

#include <string>

struct RemovalTarget {
  std::string appPath;
  // `appPath` without its last component.
  std::string parentPath;

  // "/" for the start-up volume, else "/Volumes/<name>" of `appPath`.
  std::string volume() const;
};
