/*
 * Renders a removal plan that is already worked out, either as text on a stream or as a JSON
 * string, and changes nothing itself. Both forms follow the order of the run: the tool's first
 * steps, each copy, the end of the run, the tool's last steps, then the kept and the unreadable
 * paths. The text leaves out the last two when they are empty, while the JSON has their keys
 * regardless.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/RemovalPlanReport.h"

#include <algorithm>
#include <ostream>

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/JsonWriter.h"
#include "platform/string_format.h"

namespace {

// A receipt pattern has no presence of its own: pkgutil finds the receipts.
constexpr std::string_view kNoPresence = "";

// An item without a presence leaves its column blank in the text, so the paths stay aligned; the
// JSON omits the key instead.
std::string_view presenceOf(const PlannedItem& item) {
  return item.presence ? NameOf(*item.presence) : kNoPresence;
}

// Wide enough for "hand over" and "made by the run", and a space.
constexpr std::size_t kActionWidth = 11;
constexpr std::size_t kPresenceWidth = 17;

// At least one blank follows the text even when it is too long for the column: at width 11, 9
// characters become 11, but 14 become 15.
std::string padded(std::string_view text, std::size_t width) {
  std::string result(text);
  result.resize(std::max(width, text.size() + 1), ' ');
  return result;
}

// Matches the path exactly and returns null when no copy has it, so both callers check before
// using the product.
const Product* productOf(const std::string& appPath, const std::vector<ProductCopy>& copies) {
  const auto found = std::find_if(copies.begin(), copies.end(),
                                  [&](const ProductCopy& copy) { return copy.path == appPath; });
  return found == copies.end() ? nullptr : found->product;
}

void printItems(std::ostream& out, const std::vector<PlannedItem>& items) {
  if (items.empty()) out << "  (nothing)\n";
  for (const PlannedItem& item : items) {
    // The path starts after 2 + 11 + 17 = 30 characters, unless a name overflows its column.
    std::string line = "  " + padded(NameOf(item.action), kActionWidth) +
                       padded(presenceOf(item), kPresenceWidth) + item.path;
    if (!item.detail.empty()) line += platform::format(": %@", item.detail);
    out << line << '\n';
  }
}

// Writes a key, so the caller must have an object open, and must close it afterwards.
void writeItems(JsonWriter& json, const std::vector<PlannedItem>& items) {
  json.key("items").beginArray();
  for (const PlannedItem& item : items) {
    json.beginObject().key("action").value(NameOf(item.action)).key("path").value(item.path);
    if (item.presence) json.key("presence").value(NameOf(*item.presence));
    json.key("detail").value(item.detail).endObject();
  }
  json.endArray();
}

}  // namespace

// The heading counts the copies passed in, while the sections come from the plan; the copies then
// only supply the product descriptions.
void PrintRemovalPlan(std::ostream& out, const RemovalPlan& plan, const ToolSteps& tool,
                      const std::vector<ProductCopy>& copies,
                      const std::vector<ProductCopy>& kept) {
  out << platform::format(
      "What removing %@ %@ would do, step by step; nothing has been changed.\n"
      "Where a program would run, the steps after it are done whenever it does not "
      "finish the work.\n",
      copies.size(), copies.size() == 1 ? "copy" : "copies");
  out << "\nFirst, the tool: the helper that removes the copies as root\n";
  printItems(out, tool.before);
  for (const PlannedSteps& steps : plan.copies) {
    const Product* product = productOf(steps.appPath, copies);
    out << '\n'
        << (product ? std::string(product->description) + ": " : std::string()) << steps.appPath
        << '\n';
    printItems(out, steps.items);
  }
  out << "\nThe end of the run: the shared components, the leftovers and the log\n";
  printItems(out, plan.endOfRun.items);
  out << "\nLast, the tool, once the helper is done\n";
  printItems(out, tool.after);
  if (!kept.empty()) {
    out << "\nKept, as --exclude asks:\n";
    for (const ProductCopy& copy : kept) out << "  " << copy.path << '\n';
  }
  if (!plan.unreadable.empty()) {
    out << "\nClosed to this user; the items in them are planned as if they were there, and "
           "the run decides:\n";
    for (const std::string& path : plan.unreadable) out << "  " << path << '\n';
  }
}

std::string RemovalPlanJson(const RemovalPlan& plan, const ToolSteps& tool,
                            const std::vector<ProductCopy>& copies,
                            const std::vector<ProductCopy>& kept) {
  JsonWriter json;
  json.beginObject().key("toolBefore").beginObject();
  writeItems(json, tool.before);
  json.endObject();
  json.key("copies").beginArray();
  for (const PlannedSteps& steps : plan.copies) {
    const Product* product = productOf(steps.appPath, copies);
    json.beginObject().key("path").value(steps.appPath);
    // The key is written even for an unknown product, with an empty string as its value.
    json.key("product").value(product ? product->name : "");
    writeItems(json, steps.items);
    json.endObject();
  }
  json.endArray();
  json.key("endOfRun").beginObject();
  writeItems(json, plan.endOfRun.items);
  json.endObject();
  json.key("toolAfter").beginObject();
  writeItems(json, tool.after);
  json.endObject();
  // The kept copies are reduced to their paths, because the writer takes a list of strings.
  std::vector<std::string> keptPaths;
  for (const ProductCopy& copy : kept) keptPaths.push_back(copy.path);
  json.key("kept").stringArray(keptPaths);
  json.key("unreadable").stringArray(plan.unreadable);
  // Closes the outermost object, which has to happen before the text is taken.
  json.endObject();
  return json.text();
}
