// The window's alerts: a QMessageBox for each, application-modal, with the
// alert's style as its icon, its message, and its buttons in order, the
// first being the default one.
#pragma once

#include <memory>

#include "platform/alerts.h"

std::unique_ptr<platform::AlertPresenter> makeMessageBoxAlertPresenter();
