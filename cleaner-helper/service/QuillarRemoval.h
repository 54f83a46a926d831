// The editor product's copies as a served run removes them: each by its own
// remover tool when it is there and the maker's, and may be run, else by
// the product remover's uninstall sequence; afterwards every uninstall log
// a removal left is folded into the shared log.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cleaner-helper/service/ProductRemover.h"
#include "cleaner-helper/service/ServedRun.h"

class QuillarRemoval final : public ProductRemover {
 public:
  explicit QuillarRemoval(ServedRun& run) : run_(run) {}

  std::string_view bundleIdentifier() const override;
  std::optional<std::string> trackOf(const std::string& appPath) override;
  // removeQuillarApp
  void remove(const std::string& appPath) override;
  void collect() override { sweepUninstallLogsIntoSharedLog(); }

 private:
  // Why the helper removes the copy itself instead of running the copy's
  // own remover tool; none when it runs the tool.
  std::optional<std::string> reasonNotToRunTheRemoverToolOf(const std::string& appPath);
  void sweepUninstallLogsIntoSharedLog();

  ServedRun& run_;
};
