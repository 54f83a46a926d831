/*
 * Starts the window version of the tool and keeps it going until the person is done. create()
 * checks for a display, builds the Qt application object and puts the program's run loop on top of
 * it; run() needs that done, as it lays out the services the controller uses, shows the window and
 * enters the event loop. TerminateApplication(), handed to the controller, ends that loop with
 * status 0, which run() returns.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/CleanerApplication.h"

#include <QApplication>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/CleanerViewController.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/QtAlertPresenter.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/QtRunLoop.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/ToolWindow.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/WindowTranslation.h"

namespace {

// Qt ends the program when it finds no display; a person is told instead.
bool hasDisplay() {
  // One non-empty variable is enough, and one set to nothing counts as absent. With
  // QT_QPA_PLATFORM=offscreen the window can be made though DISPLAY is unset.
  return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
         !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

// quit() would first ask every window to close.
void TerminateApplication() { QCoreApplication::exit(0); }

struct CleanerApplication::Parts {
  // QApplication keeps the reference to argc and the argv pointer, so both must outlive this
  // object.
  Parts(int& argc, char** argv) : application(argc, argv) {}
  QApplication application;
};

platform::Result<std::unique_ptr<CleanerApplication>> CleanerApplication::create(int& argc,
                                                                                 char** argv) {
  if (!hasDisplay()) {
    return platform::Error(platform::ErrorCode::Unsupported, "open the window", "",
                           "There is no display to open the window on (neither DISPLAY nor "
                           "WAYLAND_DISPLAY is set). Use the command line, for instance\n"
                           "  QuilCleanerTool --cli --list --quillar --perusa\n"
                           "or run the window under Xvfb (xvfb-run QuilCleanerTool).");
  }
  QApplication::setApplicationName("QuilCleanerTool");
  QApplication::setApplicationDisplayName("QuilCleanerTool");
  auto parts = std::make_unique<Parts>(argc, argv);
  QUIL_RETURN_IF_ERROR(platform::RunLoop::install(makeQtRunLoop()));
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<CleanerApplication>(new CleanerApplication(std::move(parts)));
}

CleanerApplication::CleanerApplication(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

CleanerApplication::~CleanerApplication() = default;

int CleanerApplication::run(const platform::Services& services,
                            std::optional<std::string> toolBundle) {
  // The translation comes first, because tr() looks a text up when it is called. toolBundle is
  // read here before it is moved into the controller. The controller is declared last, so it is
  // destroyed before the texts, alerts and clock it refers to.
  const auto texts = WindowTranslation::install(services.files, toolBundle, PreferredLanguages());
  const auto alerts = makeMessageBoxAlertPresenter(*texts);
  const auto waitClock = platform::makeRunLoopWaitClock(services.runLoop);
  CleanerViewController controller(services, *alerts, *texts, *waitClock, std::move(toolBundle),
                                   TerminateApplication);
  controller.applicationDidFinishLaunching();
  controller.toolWindow->show();
  return QApplication::exec();
}
