#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

class QScrollArea;

namespace formkit {

// Where a program's window and a companion window go in a screen's free area, as frame
// rectangles. The companion gives way, never the window, which keeps its size:
// - it goes whole to the right of the window, else to its left, under it or above it;
// - when the window may move (the pair's first placement), the window comes whole onto the
//   screen where it fits, and moves over when that lets the two stand side by side (centred
//   as a pair) or one under the other;
// - when it fits whole nowhere, the companion shrinks into the largest free strip beside the
//   window, if that leaves it at least minimum;
// - else it overlaps the window, whole on the screen at its far edge, and stays under the
//   window in the stacking order (underWindow).
struct PairPlacement
{
    QPoint window;
    QRect companion;
    bool underWindow = false;
};
PairPlacement placePair(const QRect& room, const QRect& window, const QSize& companion,
                        const QSize& minimum = {240, 160}, bool windowMayMove = true);

// Keeps companion beside window on window's screen (placePair): placed once the window is
// on the screen with its frame (a window manager decorates and places it first), and placed
// again whenever the window moves or changes screen, or either frame changes. Only the
// first placement may move window. Closing the companion closes the window, so the program
// ends in its own order instead of running on without its companion. With no window,
// companion goes to the screen's top left corner.
void showBeside(QWidget* companion, QWidget* window);

// A companion window whose content scrolls when it is given less room than the content
// needs. Its size hint, and its largest size, is the whole content's.
class ScrollingWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ScrollingWindow(QWidget* parent = nullptr);

    // Takes content, which keeps the size it has when it is set; the scrolling area is
    // named as the content is.
    void setContent(QWidget* content);
    QScrollArea* scrollArea() const { return m_scroll; }
    QSize sizeHint() const override;

private:
    QScrollArea* m_scroll = nullptr;
};

} // namespace formkit
