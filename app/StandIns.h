#pragma once

#include "core/NotificationNames.h"

#include <QWidget>
#include <memory>

namespace velmo::app {

// Stand-ins for the windows that later work builds: each says in the log what it was asked.

// The settings view, until it exists: a plain page naming its tab.
std::unique_ptr<QWidget> standInSettingsView(core::VelmoSettingsTab tab);

} // namespace velmo::app
