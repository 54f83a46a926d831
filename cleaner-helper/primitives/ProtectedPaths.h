// The places a removal never touches, whatever a request, a file list or a
// payload names: the root and the top-level folders, the system's own
// trees, the folders that hold every product's items (the direct children
// of the Library and Application Support folders, the machine's and each
// user's), the homes and volumes themselves, and any path that is not
// plainly absolute. Every removal of the helper and the remover asks here.
#pragma once

#include <string_view>

// The error description a refused removal logs.
inline constexpr std::string_view kProtectedPathDescription = "Protected path";

bool IsProtectedPath(std::string_view path);
