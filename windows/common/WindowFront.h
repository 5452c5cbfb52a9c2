#pragma once

class QWidget;

namespace velmo::windows {

// Where the app's own windows open: centred on the primary screen's available area (nothing
// moves when there is no screen).
void centreOnPrimaryScreen(QWidget& window);

// Shows the window in front of the others and asks for the focus, which brings the app
// forward. A window the user minimised is restored first: raising alone leaves it minimised,
// and whatever asked for it (a tray click, the gear) would seem to do nothing.
void bringToFront(QWidget& window);

} // namespace velmo::windows
