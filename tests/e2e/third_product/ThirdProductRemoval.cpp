// Its remover, bound to the row's key: the bundle, and each person's
// preferences of it. What its copies share stays for the end of the run,
// which takes the row's leftovers once no copy is left.
#include <memory>
#include <optional>
#include <string>

#include "cleaner-helper/service/ProductRemover.h"
#include "cleaner-helper/service/ProductRemovers.h"
#include "cleaner-helper/service/ServedRun.h"
#include "platform/string_format.h"
#include "tests/e2e/third_product/ThirdProduct.h"

namespace {

class ScriblaRemoval final : public ProductRemover {
 public:
  explicit ScriblaRemoval(ServedRun& run) : run_(run) {}

  std::string_view bundleIdentifier() const override {
    return third_product::kScribla.bundleIdentifier;
  }
  // It has no tracks.
  std::optional<std::string> trackOf(const std::string&) override { return std::nullopt; }
  void remove(const std::string& appPath) override {
    run_.log().writeLog(platform::format("CleanerHelper: Removing Scribla [%@]", appPath));
    run_.actions().deleteAtPath(appPath);
    const auto people = run_.services().files.listDirectory("/Users");
    for (const std::string& person : people ? *people : std::vector<std::string>())
      run_.actions().deleteAtPath(
          platform::replacingOccurrences(third_product::kUserPreferences, "<username>", person));
  }

 private:
  ServedRun& run_;
};

const RemoverBinding kBound(third_product::kScribla.remover,
                            [](ServedRun& run, std::size_t) {
                              return std::make_unique<ScriblaRemoval>(run);
                            });

}  // namespace
