#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace formkit {

// Where a program's window and a companion window go in a screen's free area, as frame
// rectangles: the companion to the right of the window when it fits there; else the two side
// by side, centred as a pair; else the companion under the window. When the two cannot both
// fit, both stay whole on the screen, the window at its left edge and the companion at its
// right.
struct PairPlacement
{
    QPoint window;
    QPoint companion;
};
PairPlacement placePair(const QRect& room, const QRect& window, const QSize& companion);

// Shows companion beside window on window's screen (placePair), moving window only when the
// pair needs it. With no window, companion goes to the screen's top left corner.
void showBeside(QWidget* companion, QWidget* window);

} // namespace formkit
