/*
 * Turns a removal request into one line of text and back. A product's position in the registry
 * decides both its slot in the request and, through one shared mapping, its field in the text. The
 * writer and the reader must therefore see the products in the same order, or a list lands under
 * another product. Empty lists still take up a field, which keeps the later ones in place.
 */
#include "protocol/CleanerRequest.h"

#include <algorithm>

namespace cleaner {
namespace {

// Empty pieces are kept, since a field is known only by its position: "a;;b" gives "a", "" and
// "b", and an empty text gives one empty piece.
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

// The first two products' lists lead the text, the tool's bundle follows
// them, then the further products' lists.
constexpr std::size_t kToolBundleField = 2;
// Products 0 and 1 go to fields 0 and 1; product 2 skips the tool's bundle and goes to field 3.
std::size_t fieldOf(std::size_t productIndex) {
  return productIndex < kToolBundleField ? productIndex : productIndex + 1;
}

// Compares addresses, not contents, so a copy of a registered product is not found; the result is
// then the registry's size.
std::size_t indexOf(const products::Product& product) {
  const auto& all = products::AllProducts();
  return static_cast<std::size_t>(std::find(all.begin(), all.end(), &product) - all.begin());
}

}  // namespace

CleanerRequest::CleanerRequest(std::vector<std::string> quillarPaths,
                               std::vector<std::string> perusaPaths, std::string cleanerAppPath)
    : cleanerAppPath(std::move(cleanerAppPath)), paths_(products::AllProducts().size()) {
  // The parameters hide the accessors of the same name, hence "this->".
  this->quillarPaths() = std::move(quillarPaths);
  this->perusaPaths() = std::move(perusaPaths);
}

std::vector<std::string>& CleanerRequest::pathsOf(const products::Product& product) {
  const std::size_t index = indexOf(product);
  // Growing may move the lists, which ends the validity of references handed out earlier.
  if (index >= paths_.size()) paths_.resize(index + 1);
  return paths_[index];
}

const std::vector<std::string>& CleanerRequest::pathsOf(const products::Product& product) const {
  // Static, because the caller gets a reference that must outlive the call.
  static const std::vector<std::string> kNone;
  const std::size_t index = indexOf(product);
  return index < paths_.size() ? paths_[index] : kNone;
}

std::string buildRequestText(const CleanerRequest& request) {
  const auto& all = products::AllProducts();
  std::vector<std::string> fields(all.size() + 1);
  for (std::size_t index = 0; index < all.size(); ++index)
    fields[fieldOf(index)] = joined(request.pathsOf(*all[index]));
  fields[kToolBundleField] = request.cleanerAppPath;
  std::string text;
  for (std::size_t field = 0; field < fields.size(); ++field)
    text += (field == 0 ? "" : ";") + fields[field];
  return text;
}

std::optional<CleanerRequest> splitRequestText(std::string_view text) {
  const auto fields = cutAt(text, ';');
  if (fields.size() <= kToolBundleField) return std::nullopt;
  CleanerRequest request({}, {}, fields[kToolBundleField]);
  const auto& all = products::AllProducts();
  // A text with fewer fields than the registry has products leaves the remaining lists empty.
  for (std::size_t index = 0; index < all.size(); ++index)
    if (fieldOf(index) < fields.size())
      request.pathsOf(*all[index]) = nonEmptyItems(fields[fieldOf(index)]);
  return request;
}

}  // namespace cleaner
