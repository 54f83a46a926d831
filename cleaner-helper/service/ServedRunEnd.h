// The end of a served run: the shared components handed to the copy that
// stays or the products' leftovers deleted, the preference daemons ended,
// the log given to the person at the console, the helper's installation
// removed and root's rights given up. It settles the components by the copy
// that is to own them now, if any.
#pragma once

#include <optional>
#include <string>

#include "cleaner-helper/service/RunStepAnnouncer.h"
#include "cleaner-helper/service/ServedRun.h"
#include "platform/result.h"
#include "platform/services.h"
#include "products/Product.h"

struct SharedComponentsSettlement {
  // Receives the browser plug-ins, the Firefox extension and the print
  // components; none when no copy of either product is left.
  std::optional<std::string> owner;
  // The owner receives the Office add-ins too.
  bool officeAddIns = false;
  // No copy of the product is left, so its leftovers go.
  bool editorLeftoversGo = false;
  bool viewerLeftoversGo = false;
};

// A viewer copy leaves the editor's leftovers to go; any other owner, one
// whose bundle does not open included, keeps everything. An owner gets the
// add-ins only with a track, unless its unified installation is a
// single-client one that does not run in editor mode.
SharedComponentsSettlement SettlementFor(const platform::Services& services,
                                         const std::optional<std::string>& owner);

class ServedRunEnd {
 public:
  // `steps` announces each step as it comes.
  ServedRunEnd(ServedRun& run, RunStepAnnouncer& steps) : run_(run), steps_(steps) {}

  void finish();

 private:
  // The editor's and the viewer's as the settlement says; any other
  // product's once no copy of it stays.
  bool leftoversGo(const products::Product& product,
                   const SharedComponentsSettlement& settlement) const;
  void deleteLeftovers(const SharedComponentsSettlement& settlement);
  // The maker's folder and its children that hold nothing, each logged.
  void removeEmptyFolders(const std::string& folder, bool withEmptyChildren);
  void handSharedLogToConsoleUser();

  ServedRun& run_;
  RunStepAnnouncer& steps_;
};
