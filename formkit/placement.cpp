#include "placement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace formkit {

namespace {

void place(QWidget* companion, QWidget* window, const QRect& from)
{
    companion->adjustSize();
    const QScreen* screen = window ? window->screen() : companion->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    if (!window) {
        companion->move(room.topLeft());
        return;
    }
    const PairPlacement at = placePair(room, from, companion->frameGeometry().size());
    if (at.window != window->frameGeometry().topLeft())
        window->move(at.window);
    companion->move(at.companion);
}

} // namespace

PairPlacement placePair(const QRect& room, const QRect& window, const QSize& companion)
{
    // Far enough apart that two window frames never touch.
    constexpr int gap = 8;
    const int right = room.left() + room.width();
    const int bottom = room.top() + room.height();
    const auto keepIn = [](int at, int size, int low, int high) {
        return std::clamp(at, low, std::max(low, high - size));
    };

    QPoint p(keepIn(window.left(), window.width(), room.left(), right),
             keepIn(window.top(), window.height(), room.top(), bottom));
    const int wide = window.width() + gap + companion.width();
    const int tall = window.height() + gap + companion.height();
    QPoint b;
    if (p.x() + wide <= right) {
        b = QPoint(p.x() + window.width() + gap,
                   keepIn(p.y(), companion.height(), room.top(), bottom));
    } else if (wide <= room.width()) {
        p.setX(room.left() + (room.width() - wide) / 2);
        b = QPoint(p.x() + window.width() + gap,
                   keepIn(p.y(), companion.height(), room.top(), bottom));
    } else if (tall <= room.height()) {
        if (p.y() + tall > bottom)
            p.setY(room.top() + (room.height() - tall) / 2);
        b = QPoint(keepIn(p.x(), companion.width(), room.left(), right),
                   p.y() + window.height() + gap);
    } else {
        // They overlap whatever is done: as little as the screen allows.
        p.setX(room.left());
        b = QPoint(keepIn(right, companion.width(), room.left(), right),
                   keepIn(p.y(), companion.height(), room.top(), bottom));
    }
    return {p, b};
}

void showBeside(QWidget* companion, QWidget* window)
{
    const QRect from = window ? window->frameGeometry() : QRect();
    place(companion, window, from);
    companion->show();
    // A window frame may get its size only once the window is shown: the pair is placed
    // again, from the same start, with the size known.
    place(companion, window, from);
}

} // namespace formkit
