#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/JournalReport.h"

#include <ostream>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/cli/CommandLineJson.h"
#include "platform/string_format.h"
#include "platform/terminal_text.h"

namespace {

using Action = CommandLineRequest::Action;

std::string dateOf(std::int64_t seconds) {
  const std::time_t time = seconds;
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace

void PrintJournalAnswer(std::ostream& out, const CommandLineRequest& request,
                        const JournalAnswer& answer) {
  using platform::TerminalText;
  switch (request.action) {
    case Action::JournalList:
      if (answer.runs.empty()) out << "No run is kept.\n";
      for (const cleaner::KeptRun& run : answer.runs) {
        out << TerminalText(run.id) << "  " << dateOf(run.started) << "  "
            << platform::format("%@ bytes", run.bytes) << '\n';
        for (const std::string& copy : run.copies) out << "    " << TerminalText(copy) << '\n';
      }
      return;
    case Action::Restore:
      if (!answer.result) return;
      out << platform::format("Run %@: %@ places put back.\n", answer.result->runId,
                              answer.result->restored);
      if (!answer.left.empty()) out << "Left alone, what the run took stays kept:\n";
      for (const cleaner::LeftPlace& left : answer.left)
        out << "  " << TerminalText(left.path) << " (" << TerminalText(left.reason) << ")\n";
      return;
    default:
      if (!answer.result) return;
      if (answer.result->purged.empty()) out << "No run was purged.\n";
      for (const std::string& id : answer.result->purged)
        out << "Purged run " << TerminalText(id) << '\n';
      return;
  }
}

std::string JournalDocument(const CommandLineRequest& request,
                            const std::optional<JournalAnswer>& answer,
                            const std::optional<RunFailure>& failure) {
  Json document =
      JsonEnvelope(CommandNameOf(request.action), failure ? failure->status : kExitDone, failure);
  const std::optional<cleaner::JournalResult> result =
      answer ? answer->result : std::optional<cleaner::JournalResult>();
  switch (request.action) {
    case Action::JournalList: {
      Json runs = Json::array();
      for (const cleaner::KeptRun& run : answer ? answer->runs : std::vector<cleaner::KeptRun>()) {
        runs.push_back(Json{{"id", JsonText(run.id)},
                            {"started", dateOf(run.started)},
                            {"copies", JsonTexts(run.copies)},
                            {"bytes", run.bytes}});
      }
      document["runs"] = std::move(runs);
      break;
    }
    case Action::Restore: {
      document["runId"] = JsonText(request.runId);
      document["restored"] = result ? result->restored : 0;
      Json left = Json::array();
      for (const auto& place : answer ? answer->left : std::vector<cleaner::LeftPlace>())
        left.push_back(Json{{"path", JsonText(place.path)}, {"reason", JsonText(place.reason)}});
      document["left"] = std::move(left);
      break;
    }
    default:
      document["purged"] = JsonTexts(result ? result->purged : std::vector<std::string>());
      break;
  }
  return JsonDocumentText(document);
}
