#include "protocol/CleanerRequest.h"

namespace cleaner {
namespace {

std::vector<std::string> cutAt(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find(separator, start);
    pieces.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

std::vector<std::string> nonEmptyItems(std::string_view field) {
  std::vector<std::string> items;
  for (auto& item : cutAt(field, ',')) {
    if (!item.empty()) items.push_back(std::move(item));
  }
  return items;
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) {
    if (!text.empty()) text += ',';
    text += item;
  }
  return text;
}

}  // namespace

std::string buildRequestText(const CleanerRequest& request) {
  return joined(request.quillarPaths) + ';' + joined(request.perusaPaths) + ';' +
         request.cleanerAppPath;
}

std::optional<CleanerRequest> splitRequestText(std::string_view text) {
  const auto fields = cutAt(text, ';');
  if (fields.size() < 3) return std::nullopt;
  return CleanerRequest{nonEmptyItems(fields[0]), nonEmptyItems(fields[1]), fields[2]};
}

}  // namespace cleaner
