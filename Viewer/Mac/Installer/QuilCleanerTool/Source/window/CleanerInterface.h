// The interface description of the wizard: the window, its five pages with
// their texts and controls, and the connections of the outlets and actions.
#pragma once

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/CleanerViewController.h"

// Builds the controller's window and pages into its outlets and connects its
// actions, as loading the description does.
void LoadCleanerInterface(CleanerViewController& controller);
