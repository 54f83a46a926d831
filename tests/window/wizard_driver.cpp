// wizard-driver [--running PROGRAM] [--play-helper] [--screenshots FOLDER]
//
// A person at the real wizard, for the end-to-end test and the screenshots:
// installed as the program of a machine's tool bundle (signed as the tool,
// with the test identity), it opens the window on the machine QUIL_SYSROOT
// names, walks every page, chooses both products, keeps every copy found,
// has them removed (trying once to close the window meanwhile), shows the
// log and ends with Done. It prints what it sees, one line each: the pages,
// the copies listed, each alert with its style and buttons, each change of
// the progress page and what became of the close.
//
// --running PROGRAM: starts PROGRAM (a macOS path, for instance a program
// inside a product's bundle) before Remove is clicked, and ends it once the
// running check has named it, before answering OK.
// --play-helper: takes the helper's part on its port instead of the helper
// in the bundle (one that starts and ends without a word), announcing one
// copy every second and then the steps of the run's end, so that the middle
// and the end of a run can be seen; it removes every copy but the last,
// which stays, as a copy whose removal failed does.
// --screenshots FOLDER: the real alerts instead of answered ones, and PNGs of
// every page, every alert, the page during the running check, the progress
// page in the middle of the run and at a step of its end.
#include <signal.h>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "Common/UPD/Mac/src/MainBundle.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/CleanerMessages.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/CleanerApplication.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/CleanerViewController.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/QtAlertPresenter.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/QtRunLoop.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/ToolWindow.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/WindowTranslation.h"
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/window/WizardPage.h"
#include "platform/hosted/hosted_platform.h"
#include "protocol/CleanerRequest.h"
#include "protocol/RunStep.h"

namespace {

using namespace std::chrono_literals;

struct Options {
  std::optional<std::string> screenshots;
  std::optional<std::string> running;
  bool playHelper = false;
};

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--play-helper") {
      options.playHelper = true;
      continue;
    }
    if (i + 1 == argc) return std::nullopt;
    if (argument == "--screenshots") {
      options.screenshots = argv[++i];
    } else if (argument == "--running") {
      options.running = argv[++i];
    } else {
      return std::nullopt;
    }
  }
  return options;
}

const char* styleName(platform::AlertStyle style) {
  switch (style) {
    case platform::AlertStyle::Informational:
      return "informational";
    case platform::AlertStyle::Critical:
      return "critical";
    case platform::AlertStyle::Warning:
      break;
  }
  return "warning";
}

class Person {
 public:
  Person(const platform::Services& services, const Options& options, const Translator& texts)
      : services_(services),
        options_(options),
        texts_(texts),
        messageBoxes_(makeMessageBoxAlertPresenter(texts)) {}

  // The alerts, seen and answered by this person.
  class Alerts final : public platform::AlertPresenter {
   public:
    explicit Alerts(Person& person) : person_(person) {}
    int runModal(const platform::Alert& alert) override { return person_.answer(alert); }

   private:
    Person& person_;
  };

  void setWizard(CleanerViewController& wizard) { wizard_ = &wizard; }

  void walk() {
    CleanerViewController& wizard = *wizard_;
    seePage("introduction");
    wizard.introViewNextButton->click();
    seePage("agreement");
    wizard.eulaViewAgreeButton->click();
    wizard.checkQuillar->setChecked(true);
    wizard.checkPerusa->setChecked(true);
    seePage("products");
    wizard.optionsViewNextButton->click();
    seePage("confirmation");
    for (QTableView* table :
         {wizard.confirmationViewQuilAppListTable, wizard.confirmationViewPrsAppListTable}) {
      for (int row = 0; row < table->model()->rowCount(); ++row)
        say("copy: " + table->model()->index(row, 0).data().toString().toStdString());
    }
    if (options_.running) startRunning();
    if (options_.playHelper) openHelperPort();

    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [this] { seeProgress(); });
    watch.start(1);
    wizard.confirmationViewCleanButton->click();
    watch.stop();
    seeProgress();
    say(std::string("show log: ") + (wizard.showLogButton->isEnabled() ? "enabled" : "disabled"));
    seePage("finished");
    if (wizard.showLogButton->isEnabled()) {
      wizard.showLogButton->click();
      // A person reads a moment before clicking Done, which moves the log.
      QEventLoop reading;
      QTimer::singleShot(1500, &reading, &QEventLoop::quit);
      reading.exec();
    }
    wizard.doneButton->click();
  }

 private:
  void say(const std::string& line) { std::cout << line << std::endl; }

  // What a line of `text` begins with in the window's language: its words
  // before the first placeholder.
  std::string opening(ToolText text) const {
    const std::string translated = texts_.translate(text);
    return translated.substr(0, translated.find('%'));
  }

  void grab(QWidget& widget, const std::string& name) {
    if (!options_.screenshots) return;
    const std::string file = *options_.screenshots + "/" + name + ".png";
    if (!widget.grab().save(QString::fromStdString(file))) say("could not save " + file);
  }

  void seePage(const char* name) {
    say(std::string("page: ") + name);
    grab(*wizard_->toolWindow, std::to_string(++shots_) + "-" + name);
  }

  // The confirmation page while the running check works.
  void seeChecking() {
    QLabel* word = wizard_->confirmationView->busyLabel();
    if (grabbedChecking_ || !word->isVisible()) return;
    grabbedChecking_ = true;
    say("checking: " + word->text().toStdString());
    grab(*wizard_->toolWindow, std::to_string(++shots_) + "-checking");
  }

  void seeStep() {
    const std::string step = wizard_->stepLabel->text().toStdString();
    if (step == lastStep_) return;
    lastStep_ = step;
    if (step.empty()) return;
    say("step: " + step);
    // A person's clean-up, the step that lasts on a large machine.
    if (!grabbedStep_ && step.starts_with(opening(kPersonCleanUpStep))) {
      grabbedStep_ = true;
      grab(*wizard_->toolWindow, std::to_string(++shots_) + "-end-of-run-step");
    }
  }

  void seeProgress() {
    seeChecking();
    seeStep();
    const std::string shown = wizard_->processingLabel->text().toStdString() + " | " +
                              wizard_->removingLabel->text().toStdString() + " | " +
                              std::to_string(wizard_->progressBar->value());
    if (shown == lastProgress_) return;
    lastProgress_ = shown;
    say("progress: " + shown);
    // A person who tries to close the window while the helper works.
    if (!triedClosing_ &&
        wizard_->processingLabel->text().toStdString().starts_with(opening(kProcessingLine))) {
      triedClosing_ = true;
      wizard_->toolWindow->close();
      say(std::string("closing while removing: ") +
          (wizard_->toolWindow->isVisible() ? "refused" : "closed"));
    }
    // The middle of the run: a copy finished, another under way.
    if (!grabbedProgress_ && wizard_->progressBar->value() > 0 &&
        wizard_->progressBar->value() < 100) {
      grabbedProgress_ = true;
      grab(*wizard_->toolWindow, std::to_string(++shots_) + "-progress");
    }
  }

  // The helper's part: each copy of the request announced a second after
  // the one before and removed, but for the last, which stays; then the
  // steps of the run's end, half a second each, the log written, and done.
  void openHelperPort() {
    auto port = services_.messagePorts.createLocal(
        cleaner::kRequestPortName,
        [this](std::int32_t id, const std::optional<std::string>& data,
               const platform::MessageSender&) {
          const auto request = data ? cleaner::splitRequestText(*data) : std::nullopt;
          if (id != cleaner::kRequestMessageId || !request) return;
          std::vector<std::string> copies = request->quillarPaths();
          copies.insert(copies.end(), request->perusaPaths().begin(), request->perusaPaths().end());
          announce(std::move(copies), 0);
        },
        services_.runLoop);
    if (!port) {
      say("cannot take the helper's port: " + port.error().localizedDescription());
      return;
    }
    helperPort_ = std::move(port).value();
  }

  void announce(std::vector<std::string> copies, std::size_t next) {
    if (next == copies.size()) {
      writeLog(copies.back());
      announceEnd(endOfRunSteps(copies.back()), 0);
      return;
    }
    post(cleaner::kProgressNotification,
         platform::plist::Dictionary{{std::string(cleaner::kAppPathKey), copies[next]}});
    services_.runLoop.addTimer(1s, false, [this, copies = std::move(copies), next]() mutable {
      if (next + 1 < copies.size()) (void)services_.files.removeItem(copies[next]);
      announce(std::move(copies), next + 1);
    });
  }

  // As the helper's end goes when only `staying`, a viewer copy, is left.
  std::vector<cleaner::RunStep> endOfRunSteps(const std::string& staying) {
    using Step = cleaner::RunStep;
    std::vector<Step> steps = {{.kind = Step::Kind::ChoosingOwner},
                               Step::handOver(Step::Component::BrowserPlugins, staying),
                               Step::handOver(Step::Component::PrintComponents, staying),
                               {.kind = Step::Kind::SharedLeftovers}};
    const auto people = services_.files.listDirectory("/Users");
    const std::vector<std::string> names = people ? *people : std::vector<std::string>();
    for (std::size_t i = 0; i < names.size(); ++i)
      steps.push_back(Step::personCleanUp(names[i], static_cast<std::int64_t>(i + 1),
                                          static_cast<std::int64_t>(names.size())));
    steps.push_back({.kind = Step::Kind::SelfRemoval});
    return steps;
  }

  void announceEnd(std::vector<cleaner::RunStep> steps, std::size_t next) {
    if (next == steps.size()) {
      post(cleaner::kDoneNotification, std::nullopt);
      return;
    }
    post(cleaner::kStepNotification, cleaner::UserInfoOf(steps[next]));
    services_.runLoop.addTimer(500ms, false, [this, steps = std::move(steps), next]() mutable {
      announceEnd(std::move(steps), next + 1);
    });
  }

  void writeLog(const std::string& staying) {
    const std::string entry = "\n2024-18-06 - CleanerHelper: ";
    (void)services_.files.writeAtomically(
        "/private/tmp/QuilCleanerTool.log",
        entry + "Cleaner AppPath = /Applications/QuilCleanerTool.app" + entry +
            "Start removing Perusa app at [" + staying + "]" + entry + "Error removing file [" +
            staying + "]. Error=[Operation not permitted]" + entry +
            "Done removing Perusa app at [" + staying + "]");
  }

  void post(std::string_view name, std::optional<platform::plist::Dictionary> userInfo) {
    const platform::Notification notification{
        std::string(name), std::nullopt, std::move(userInfo), {}};
    if (const auto posted = services_.notifications.post(notification); !posted)
      say("cannot post " + notification.name + ": " + posted.error().localizedDescription());
  }

  void startRunning() {
    auto child = services_.processes.launch(*options_.running, {"600"});
    if (!child) {
      say("could not start " + *options_.running + ": " + child.error().localizedDescription());
      return;
    }
    running_ = std::move(child).value();
  }

  void stopRunning() {
    if (!running_) return;
    ::kill(running_->processId(), SIGKILL);
    (void)running_->wait();
    running_.reset();
  }

  int answer(const platform::Alert& alert) {
    std::string buttons;
    for (const auto& title : alert.buttonTitles) buttons += (buttons.empty() ? "" : ", ") + title;
    say(std::string("alert (") + styleName(alert.style) + "): " + alert.messageText + " [" +
        buttons + "]");
    const bool namesWhatRuns = alert.style == platform::AlertStyle::Critical;
    if (!options_.screenshots) {
      if (namesWhatRuns) stopRunning();
      return platform::kAlertFirstButtonReturn;
    }
    // The real alert: looked at once it is up, then answered with its
    // default button.
    const char* kind = namesWhatRuns                                                   ? "running"
                       : alert.messageText == texts_.translate(kConfirmRemovalMessage) ? "question"
                                                                                       : "outcome";
    const std::string name = std::to_string(++shots_) + "-alert-" + kind;
    QTimer look;
    look.setInterval(50);
    QObject::connect(&look, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      look.stop();
      grab(*box, name);
      if (namesWhatRuns) stopRunning();
      box->defaultButton()->click();
    });
    look.start();
    return messageBoxes_->runModal(alert);
  }

  const platform::Services& services_;
  const Options& options_;
  const Translator& texts_;
  std::unique_ptr<platform::AlertPresenter> messageBoxes_;
  CleanerViewController* wizard_ = nullptr;
  std::unique_ptr<platform::ChildProcess> running_;
  std::unique_ptr<platform::LocalMessagePort> helperPort_;
  std::string lastProgress_;
  std::string lastStep_;
  bool grabbedChecking_ = false;
  bool grabbedStep_ = false;
  bool grabbedProgress_ = false;
  bool triedClosing_ = false;
  int shots_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) {
    std::fputs("usage: wizard-driver [--running PROGRAM] [--play-helper] [--screenshots FOLDER]\n",
               stderr);
    return 64;
  }
  QApplication::setApplicationDisplayName("QuilCleanerTool");
  QApplication application(argc, argv);
  if (const auto installed = platform::RunLoop::install(makeQtRunLoop()); !installed) return 1;
  auto hosted = platform::hosted::HostedPlatform::openFromEnvironment(platform::RunLoop::current());
  if (!hosted) {
    std::fprintf(stderr, "%s\n", hosted.error().localizedDescription().c_str());
    return 1;
  }
  const platform::Services& services = (*hosted)->services();
  // In the person's language, as the tool's window starts.
  const std::optional<std::string> toolBundle = MainBundlePath(services);
  const auto texts = WindowTranslation::install(services.files, toolBundle, PreferredLanguages());
  Person person(services, *options, *texts);
  Person::Alerts alerts(person);
  const auto waitClock = platform::makeRunLoopWaitClock(services.runLoop);
  CleanerViewController wizard(services, alerts, *texts, *waitClock, toolBundle,
                               TerminateApplication);
  person.setWizard(wizard);
  wizard.applicationDidFinishLaunching();
  wizard.toolWindow->show();
  QTimer::singleShot(200, [&] { person.walk(); });
  return QApplication::exec();
}
