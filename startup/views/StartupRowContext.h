#pragma once

#include "design/Kit.h"
#include "startup/StartupItem.h"
#include "startup/views/RowConfirmation.h"
#include "startup/views/StartupAppIcon.h"

#include <functional>

namespace velmo::startup {

// What the rows ask of their owner. The owner hands each request on (to the startup service);
// the rows hear the outcome only as new items. Remove and setEnabled record an undo.
struct StartupRowActions {
    std::function<void(const StartupItem&)> remove;
    std::function<void(const StartupItem&, bool enabled)> setEnabled;
    std::function<void(const StartupItem&)> quit;
};

// What every card and row of the startup-apps screen shares; the screen owns it and it outlives
// them.
struct StartupRowContext {
    design::Kit& kit;
    AppIconCache& icons;
    ConfirmationPresenter& confirmations;
    StartupRowActions actions;
};

} // namespace velmo::startup
