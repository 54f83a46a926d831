#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/RemovalPlanReport.h"

#include <algorithm>
#include <ostream>

#include "platform/terminal_text.h"
#include "platform/string_format.h"

namespace {

// A receipt pattern has no presence of its own: pkgutil finds the receipts.
constexpr std::string_view kNoPresence = "";

std::string_view presenceOf(const PlannedItem& item) {
  return item.presence ? NameOf(*item.presence) : kNoPresence;
}

// Wide enough for "hand over" and "made by the run", and a space.
constexpr std::size_t kActionWidth = 11;
constexpr std::size_t kPresenceWidth = 17;

std::string padded(std::string_view text, std::size_t width) {
  std::string result(text);
  result.resize(std::max(width, text.size() + 1), ' ');
  return result;
}

const ProductCopy* copyAt(const std::string& appPath, const std::vector<ProductCopy>& copies) {
  const auto found = std::find_if(copies.begin(), copies.end(),
                                  [&](const ProductCopy& copy) { return copy.path == appPath; });
  return found == copies.end() ? nullptr : &*found;
}

void printItems(std::ostream& out, const std::vector<PlannedItem>& items) {
  if (items.empty()) out << "  (nothing)\n";
  for (const PlannedItem& item : items) {
    std::string line = "  " + padded(NameOf(item.action), kActionWidth) +
                       padded(presenceOf(item), kPresenceWidth) + platform::TerminalText(item.path);
    if (!item.detail.empty()) line += platform::format(": %@", platform::TerminalText(item.detail));
    out << line << '\n';
  }
}

Json stepsJson(const std::vector<PlannedItem>& items) {
  Json array = Json::array();
  for (const PlannedItem& item : items) {
    Json entry{{"action", std::string(NameOf(item.action))}, {"path", JsonText(item.path)}};
    if (item.presence) entry["presence"] = std::string(NameOf(*item.presence));
    entry["detail"] = JsonText(item.detail);
    array.push_back(std::move(entry));
  }
  return Json{{"items", std::move(array)}};
}

}  // namespace

void PrintRemovalPlan(std::ostream& out, const RemovalPlan& plan, const ToolSteps& tool,
                      const std::vector<ProductCopy>& copies, const std::vector<ProductCopy>& kept,
                      const std::optional<QuarantinePlan>& quarantine) {
  out << platform::format(
      "What removing %@ %@ would do, step by step; nothing has been changed.\n"
      "Where a program would run, the steps after it are done whenever it does not "
      "finish the work.\n",
      copies.size(), copies.size() == 1 ? "copy" : "copies");
  out << "\nFirst, the tool: the helper that removes the copies as root\n";
  printItems(out, tool.before);
  for (const PlannedSteps& steps : plan.copies) {
    const ProductCopy* copy = copyAt(steps.appPath, copies);
    out << '\n'
        << (copy ? std::string(copy->product->displayName) + ": " : std::string())
        << platform::TerminalText(steps.appPath) << '\n';
    printItems(out, steps.items);
  }
  out << "\nThe end of the run: the shared components, the leftovers and the log\n";
  printItems(out, plan.endOfRun.items);
  out << "\nLast, the tool, once the helper is done\n";
  printItems(out, tool.after);
  if (quarantine) {
    out << platform::format(
        "\nJournaled, the run keeps what it takes in a quarantine of %@ bytes.\n",
        quarantine->bytes);
    if (quarantine->lacksRoom)
      out << "It would not start: " << platform::TerminalText(*quarantine->lacksRoom) << '\n';
    if (!quarantine->notRun.empty()) {
      out << "It does not run the maker's programs, whose changes it could not keep; what they "
             "would remove stays unless the steps after them remove it:\n";
      for (const std::string& path : quarantine->notRun)
        out << "  " << platform::TerminalText(path) << '\n';
    }
  }
  if (!kept.empty()) {
    out << "\nKept, as --exclude asks:\n";
    for (const ProductCopy& copy : kept) out << "  " << platform::TerminalText(copy.path) << '\n';
  }
  if (!plan.unreadable.empty()) {
    out << "\nClosed to this user; the items in them are planned as if they were there, and "
           "the run decides:\n";
    for (const std::string& path : plan.unreadable) out << "  " << platform::TerminalText(path) << '\n';
  }
}

QuarantinePlan QuarantinePlanOf(const RemovalPlan& plan, std::uint64_t bytes,
                                std::optional<std::string> lacksRoom) {
  QuarantinePlan quarantine{bytes, std::move(lacksRoom), {}};
  const auto add = [&](const PlannedSteps& steps) {
    for (const PlannedItem& item : steps.items)
      if (item.makersCode && std::find(quarantine.notRun.begin(), quarantine.notRun.end(),
                                       item.path) == quarantine.notRun.end())
        quarantine.notRun.push_back(item.path);
  };
  for (const PlannedSteps& steps : plan.copies) add(steps);
  add(plan.endOfRun);
  return quarantine;
}

std::string RemovalPlanDocument(const RemovalPlan& plan, const ToolSteps& tool,
                                const std::vector<ProductCopy>& copies,
                                const std::vector<ProductCopy>& kept,
                                const std::optional<RunFailure>& failure,
                                const std::optional<QuarantinePlan>& quarantine) {
  Json document = JsonEnvelope("plan", failure ? failure->status : kExitDone, failure);
  document["toolBefore"] = stepsJson(tool.before);
  Json planned = Json::array();
  for (const PlannedSteps& steps : plan.copies) {
    const ProductCopy* copy = copyAt(steps.appPath, copies);
    Json entry = copy ? CopyJson(*copy) : Json{{"path", JsonText(steps.appPath)}};
    entry.update(stepsJson(steps.items));
    planned.push_back(std::move(entry));
  }
  document["copies"] = std::move(planned);
  document["endOfRun"] = stepsJson(plan.endOfRun.items);
  document["toolAfter"] = stepsJson(tool.after);
  document["kept"] = PathsJson(kept);
  document["unreadable"] = JsonTexts(plan.unreadable);
  if (quarantine) {
    document["quarantine"] = Json{
        {"bytes", quarantine->bytes},
        {"lacksRoom", quarantine->lacksRoom ? JsonText(*quarantine->lacksRoom) : Json(nullptr)},
        {"notRun", JsonTexts(quarantine->notRun)}};
  }
  return JsonDocumentText(document);
}
