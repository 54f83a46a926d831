// What the window and the command line say alike, so that a person or a
// script sees the same words from either.
#pragma once

#include <string_view>

inline constexpr std::string_view kProductNotFoundMessage =
    "The selected product is not found installed on this machine.";
inline constexpr std::string_view kListEmptyMessage =
    "The application list is empty. Please select at least one application to continue.";
inline constexpr std::string_view kConfirmRemovalMessage =
    "Are you sure you want to remove the listed applications?";
inline constexpr std::string_view kRemovalSucceededMessage =
    "All selected applications were removed succssfully.";
inline constexpr std::string_view kRemovalFailedMessage =
    "An error occured in the uninstall process.";
