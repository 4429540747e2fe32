#pragma once

#include <QString>

namespace formkit {

// Names the program to the desktop: its name, the desktop entry that starts it (desktopId,
// as in desktop/) and its own icon on every window from its first window's showing on,
// taken from the PNGs built into it at :/icons/desktopId/. Call once the QApplication
// exists.
void identifyProgram(const QString& name, const QString& desktopId);

} // namespace formkit
