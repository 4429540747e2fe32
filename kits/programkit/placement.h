#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace formkit {

// Centres a window on the screen it will appear on.
void centreOnScreen(QWidget* window);
// Shows a window centred on its screen. A window manager frames the window only once it is
// shown, so it is centred again, up and down, once its frame is known, unless it has been
// moved up or down meanwhile; a window with a companion beside it (showBeside) is centred
// again by the companion's placement instead, so that the two never move it at once.
void showCentred(QWidget* window);

// Smaller than this, a shrunk companion would show too little to be of use.
inline constexpr QSize kSmallestCompanion{240, 160};

// Where a program's window and a companion window go in a screen's free area, as frame
// rectangles. The companion gives way, never the window, which keeps its size:
// - at the pair's first placement (windowMayMove) the window comes whole onto the screen
//   where it fits; the companion goes whole to its right, else the window moves over so that
//   the two stand side by side (centred as a pair) or one under the other;
// - placed again, the window stays where it is and the companion goes whole to its right,
//   else to its left, under it or above it;
// - when it fits whole nowhere, the companion shrinks into the largest free strip beside the
//   window (the window first moved to the screen's left edge, when it may move), if that
//   leaves it at least minimum;
// - else the window keeps its place and the companion stands wholly under it, within the
//   window's frame (as large as that, at most) and under it in the stacking order
//   (underWindow): a person raises it when wanted, and no sliver of it shows.
struct PairPlacement
{
    QPoint window;
    QRect companion;
    bool underWindow = false;
};
PairPlacement placePair(const QRect& room, const QRect& window, const QSize& companion,
                        const QSize& minimum = kSmallestCompanion, bool windowMayMove = true);

// Keeps companion beside window on window's screen (placePair): placed once the window is
// on the screen with its frame (a window manager decorates and places it first), and placed
// again whenever the window moves or changes screen, or either frame changes. Only the
// first placement may move window. Closing the companion closes the window, so the program
// ends in its own order instead of running on without its companion. With no window,
// companion goes to the screen's top left corner.
void showBeside(QWidget* companion, QWidget* window);

// As showBeside for a window that is no part of the pair's ending: companion follows window
// by the same rule, but its close leaves window open and its placement never moves window
// (which may itself be a companion, placed beside another).
void showLooselyBeside(QWidget* companion, QWidget* window);

// As showBeside, with the companion built by make once window is first on the screen (at
// once when it is there already, or when there is no window): the window's first showing
// never waits for its companion to be built. Returns the pending wait, which deleting
// cancels; null when make ran at once.
QObject* showBesideOnceShown(QWidget* window, std::function<QWidget*()> make);

// Keeps a window of a fixed size whole on a screen smaller than it: the window is made as
// large as the screen leaves it, frame included, and its content scrolls inside it, keeping
// its own size. On a screen where it fits, the window keeps its size and is left as it is.
// Looked at when the window shows, once it is framed, and when it changes screen. Call it
// before the window first shows; the window's controls are laid out by hand (no layout).
void scrollWhenLargerThanScreen(QWidget* window);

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
