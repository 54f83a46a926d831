/*
 * Runs the helper's removal on recording services and sorts the changes they report into a
 * RemovalPlan. PlanRemoval sets up the recorder, the recording platform and the helper in that
 * order, then drives the helper through the copies and the end of the run. Each change reaches
 * PlanRecorder::record, which files it under the copy last announced by a progress notification,
 * or under the end of the run. touchedPaths flattens a finished plan into a list of paths.
 */
#include "cleaner-helper/plan/RemovalPlan.h"

#include <algorithm>
#include <set>

#include "cleaner-helper/plan/PlannedItemOf.h"
#include "cleaner-helper/service/PrsCleanerHelper.h"
#include "cleaner-helper/service/SharedLog.h"
#include "platform/bundle.h"
#include "platform/path.h"
#include "platform/recording/recording_platform.h"

namespace {

using platform::recording::RecordedChange;

// What the service manager starts the helper with.
const platform::recording::ProcessIdentity kHelperIdentity{
    0, {{"HOME", "/var/root"}, {"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"}}};

// Files each change into the steps of the copy the run is at, which the
// helper's progress notification names.
class PlanRecorder final : public platform::recording::ChangeRecorder {
 public:
  explicit PlanRecorder(RemovalPlan& plan) : plan_(plan), steps_(&plan.endOfRun) {}

  // The recording platform needs the recorder before it can hand out its files, so they come in
  // afterwards; record() dereferences the pointer, so this must happen before the helper runs.
  void setFiles(platform::recording::RecordingFileSystem& files) { files_ = &files; }
  void beginEndOfRun() { steps_ = &plan_.endOfRun; }

  void record(RecordedChange change) override {
    if (change.kind == RecordedChange::Kind::Post &&
        change.text == cleaner::kProgressNotification) {
      plan_.copies.push_back({appPathOf(change), {}});
      // Adding a copy may move the earlier ones in memory, so the pointer is taken anew after each
      // push_back.
      steps_ = &plan_.copies.back();
      return;
    }
    if (change.kind == RecordedChange::Kind::RefusedRead) {
      plan_.unreadable.push_back(change.path);
      return;
    }
    auto item = PlannedItemOf(change, *files_);
    if (!item) return;
    // The log takes a line at every step; it is one item of the run.
    PlannedSteps& steps = item->path == kSharedLogPath ? plan_.endOfRun : *steps_;
    // An equal item is kept once within the same steps; the same item under two copies stays in
    // both.
    if (std::find(steps.items.begin(), steps.items.end(), *item) == steps.items.end())
      steps.items.push_back(std::move(*item));
  }

 private:
  static std::string appPathOf(const RecordedChange& progress) {
    const std::string prefix = std::string(cleaner::kAppPathKey) + "=";
    for (const std::string& argument : progress.arguments)
      if (argument.starts_with(prefix)) return argument.substr(prefix.size());
    return {};
  }

  RemovalPlan& plan_;
  PlannedSteps* steps_;
  platform::recording::RecordingFileSystem* files_ = nullptr;
};

platform::CodeIdentity ProgramIdentityOf(const platform::Services& services,
                                         const std::string& bundlePath) {
  const auto bundle = platform::Bundle::open(services.files, bundlePath);
  const auto program = bundle ? bundle->infoString("CFBundleExecutable") : std::nullopt;
  // An empty identity stands for a bundle that does not open, names no executable or yields no
  // identity.
  if (!program) return {};
  auto identity = services.codeSigning.identityOfFile(
      platform::path::appendingComponent(bundlePath, "Contents/MacOS/" + *program));
  return identity ? std::move(*identity) : platform::CodeIdentity{};
}

}  // namespace

RemovalPlan PlanRemoval(const platform::Services& services,
                        const cleaner::CleanerRequest& request) {
  RemovalPlan plan;
  PlanRecorder recorder(plan);
  platform::recording::RecordingPlatform recording(services, recorder);
  recorder.setFiles(recording.files());
  recording.actAs(kHelperIdentity);

  // No request comes in, so no sender needs admitting; the tool that would
  // send it is the program of the bundle it names.
  PrsCleanerHelper helper(recording.services(), {});
  helper.removeRequestedCopies(request, ProgramIdentityOf(services, request.cleanerAppPath));
  // Must precede finishServedRun(), or the closing changes would be filed under the last copy.
  recorder.beginEndOfRun();
  helper.finishServedRun();
  return plan;
}

std::vector<std::string> RemovalPlan::touchedPaths() const {
  std::vector<std::string> paths;
  std::set<std::string> seen;
  const auto add = [&](const PlannedSteps& steps) {
    for (const PlannedItem& item : steps.items) {
      // The slash test drops an empty source; `seen` keeps the first mention, so the paths stay in
      // plan order.
      for (const std::string& path : {item.path, item.source})
        if (path.starts_with('/') && seen.insert(path).second) paths.push_back(path);
    }
  };
  for (const PlannedSteps& steps : copies) add(steps);
  add(endOfRun);
  return paths;
}
