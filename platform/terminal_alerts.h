// Alerts on a terminal, for the tool's command line: the texts and the
// numbered buttons go to `output`, and the answer is the number typed on
// `input`. An answer that is no button's number is asked again.
//
// The end of `input` chooses the last button, which is by convention the one
// that cancels: a script that runs out of answers never agrees to anything.
#pragma once

#include <iosfwd>
#include <memory>

#include "platform/alerts.h"

namespace platform {

// Both streams must outlive the presenter.
std::unique_ptr<AlertPresenter> makeTerminalAlertPresenter(std::istream& input,
                                                           std::ostream& output);

}  // namespace platform
