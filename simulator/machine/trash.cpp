/*
 * Finds a user's trash, the ".Trash" folder in the home, and makes it on first use with mode 0700
 * and that user as owner. An existing trash is returned unchanged; an unknown user is a NotFound
 * error.
 */
#include "platform/path.h"
#include "simulator/machine/machine_builder.h"

namespace simulator {

platform::Result<std::string> MachineBuilder::trashFolderOf(MachineFiles& machine,
                                                            std::string_view userName) {
  const auto person = user(userName);
  if (!person)
    return platform::Error(platform::ErrorCode::NotFound, "trash", std::string(userName),
                           "No such user on this machine.");
  const std::string trash = platform::path::appendingComponent(person->home, ".Trash");
  if (!machine.files().exists(trash))
    QUIL_RETURN_IF_ERROR(machine.makeFolder(trash, 0700, Owner{person->uid, person->gid}));
  return trash;
}

}  // namespace simulator
