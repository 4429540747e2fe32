#pragma once

#include <functional>

class QObject;
class QWidget;

namespace formkit {

// Runs call once, in the event loop's turn after the first exposure of window has been
// painted, or with no window after the first exposure of any of the program's windows: for
// work that a window's first showing need not wait for. Returns the wait, a child of window
// (else of the application), which deleting cancels.
QObject* afterFirstExposure(QWidget* window, std::function<void()> call);

} // namespace formkit
