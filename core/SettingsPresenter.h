#pragma once

#include "core/NotificationNames.h"

namespace velmo::core {

// Shows the settings window on a tab; the popover's gear asks for it.
class SettingsPresenter {
public:
    virtual ~SettingsPresenter() = default;
    virtual void show(VelmoSettingsTab tab) = 0;
};

} // namespace velmo::core
