#include "cleaner-helper/remover/RemovalTarget.h"

#include "platform/path.h"

std::string RemovalTarget::volume() const {
  const auto pieces = platform::path::splitAtSlashes(appPath);
  if (pieces.size() < 3 || pieces[1] != "Volumes") return "/";
  return "/Volumes/" + pieces[2];
}
