// The window's alerts: a QMessageBox for each, application-modal, with the
// alert's style as its icon, its message, and its buttons in order, the
// first being the default one. The alerts come in the person's language;
// `texts` tells which title is Cancel's, and what an alert without buttons
// says on its one.
#pragma once

#include <memory>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ToolText.h"
#include "platform/alerts.h"

std::unique_ptr<platform::AlertPresenter> makeMessageBoxAlertPresenter(const Translator& texts);
