// The texts of the alerts and of the progress the window shows and the
// command line prints: one table, translated for the window through the
// translator files (see ToolText.h), printed as written by the command
// line, so that a person or a script sees the same words from either.
// Placeholders are platform::format()'s; a translation keeps their order.
#pragma once

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ToolText.h"

// Alerts of the wizard and of the command line's question.
inline constexpr ToolText kChooseProductMessage =
    translatable("CleanerMessages", "Please choose the product you want to remove.");
inline constexpr ToolText kProductNotFoundMessage =
    translatable("CleanerMessages", "The selected product is not found installed on this machine.");
inline constexpr ToolText kListEmptyMessage = translatable(
    "CleanerMessages",
    "The application list is empty. Please select at least one application to continue.");
inline constexpr ToolText kConfirmRemovalMessage =
    translatable("CleanerMessages", "Are you sure you want to remove the listed applications?");
inline constexpr ToolText kCheckingRunningMessage =
    translatable("CleanerMessages", "Checking that the products are not running...");

// The running check's alerts.
inline constexpr ToolText kEditorRunningMessage = translatable(
    "CleanerMessages",
    "Korvath Quillar is running. Please close the application for all users and retry.");
inline constexpr ToolText kRefinexRunningMessage = translatable(
    "CleanerMessages",
    "Quillar Refinex is running. Please close the application for all users and retry.");
inline constexpr ToolText kRunningInSafariMessage = translatable(
    "CleanerMessages",
    "Korvath Quillar or Perusa is running within a Safari window. Please quit Safari and retry.");
inline constexpr ToolText kApplicationManagerRunningMessage =
    translatable("CleanerMessages",
                 "Korvath Application Manager is running. Please close the application and retry.");
inline constexpr ToolText kViewerRunningMessage = translatable(
    "CleanerMessages",
    "Korvath Quillar Perusa is running. Please close the application for all users and retry.");

// How a removal ended.
inline constexpr ToolText kRemovalSucceededMessage =
    translatable("CleanerMessages", "All selected applications were removed succssfully.");
inline constexpr ToolText kRemovalFailedMessage =
    translatable("CleanerMessages", "An error occured in the uninstall process.");
inline constexpr ToolText kNotEverythingRemovedMessage = translatable(
    "CleanerMessages", "The removal has finished, but not everything could be removed.");
inline constexpr ToolText kStillInstalledDetail =
    translatable("CleanerMessages", "Still installed: %@");
inline constexpr ToolText kNotRemovedDetail = translatable("CleanerMessages", "Not removed: %@");
inline constexpr ToolText kNotRemovedBecauseDetail =
    translatable("CleanerMessages", "Not removed: %@ (%@)");
inline constexpr ToolText kOneMoreNotRemovedDetail =
    translatable("CleanerMessages", "and 1 more item not removed");
inline constexpr ToolText kMoreNotRemovedDetail =
    translatable("CleanerMessages", "and %d more items not removed");
inline constexpr ToolText kLogListsEverythingDetail =
    translatable("CleanerMessages", "The log lists every item.");

// Buttons. An alert's button titled kCancelButton is the one Escape chooses.
inline constexpr ToolText kOKButton = translatable("CleanerMessages", "OK");
inline constexpr ToolText kCancelButton = translatable("CleanerMessages", "Cancel");
inline constexpr ToolText kShowLogButton = translatable("CleanerMessages", "Show Log");

// The progress of a removal, as the helper reports it.
inline constexpr ToolText kProcessingLine =
    translatable("CleanerMessages", "Processing (%d/%d)...");
inline constexpr ToolText kRemovingLine = translatable("CleanerMessages", "Removing: %@...");
inline constexpr ToolText kProcessedLine = translatable("CleanerMessages", "Processed (%d/%d)");
inline constexpr ToolText kDoneLine = translatable("CleanerMessages", "Done!");

// The steps of the run's end, and the shared components they name.
inline constexpr ToolText kChoosingOwnerStep =
    translatable("CleanerMessages", "Looking for the copy that keeps the shared components...");
inline constexpr ToolText kHandOverStep =
    translatable("CleanerMessages", "Handing %@ over to %@...");
inline constexpr ToolText kSharedLeftoversStep =
    translatable("CleanerMessages", "Removing the shared folders that no copy needs any more...");
inline constexpr ToolText kPersonCleanUpStep =
    translatable("CleanerMessages", "Cleaning up after each person: %d of %d (%@)...");
inline constexpr ToolText kSelfRemovalStep =
    translatable("CleanerMessages", "Removing the helper...");
inline constexpr ToolText kBrowserPluginsComponent =
    translatable("CleanerMessages", "the browser plug-ins");
inline constexpr ToolText kFirefoxExtensionComponent =
    translatable("CleanerMessages", "the Firefox extension");
inline constexpr ToolText kPrintComponentsComponent =
    translatable("CleanerMessages", "the print components");
inline constexpr ToolText kWordAddInComponent = translatable("CleanerMessages", "the Word add-in");
inline constexpr ToolText kPowerPointAddInComponent =
    translatable("CleanerMessages", "the PowerPoint add-in");
inline constexpr ToolText kExcelAddInComponent =
    translatable("CleanerMessages", "the Excel add-in");
inline constexpr ToolText kSharedComponentsComponent =
    translatable("CleanerMessages", "the shared components");
