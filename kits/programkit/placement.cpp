#include "kits/programkit/placement.h"

#include "kits/programkit/first_exposure.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

namespace formkit {

namespace {

// How a window is placed, as its centring and the placement of its companion know of each
// other: a child of the window.
class WindowPlacement final : public QObject
{
public:
    explicit WindowPlacement(QWidget* window) : QObject(window) {}

    // Shown centred (showCentred).
    bool centred = false;
    // A companion is placed beside it (showBeside), which centres it again once it is framed.
    bool placedBeside = false;
};

WindowPlacement* placementOf(QWidget* window, bool make)
{
    for (QObject* child : window->children())
        if (auto* placement = dynamic_cast<WindowPlacement*>(child))
            return placement;
    return make ? new WindowPlacement(window) : nullptr;
}

bool isCentred(QWidget* window)
{
    const WindowPlacement* placement = placementOf(window, false);
    return placement && placement->centred;
}

bool isPlacedBeside(QWidget* window)
{
    const WindowPlacement* placement = placementOf(window, false);
    return placement && placement->placedBeside;
}

QScreen* screenOf(const QWidget* w)
{
    if (w && w->screen())
        return w->screen();
    return QGuiApplication::primaryScreen();
}

// Where a frame of this size stands centred in room, its title bar kept on the screen where
// the frame is larger than the room.
QPoint centredIn(const QRect& room, const QSize& frame)
{
    QRect centred(QPoint(), frame);
    centred.moveCenter(room.center());
    return {std::max(centred.left(), room.left()), std::max(centred.top(), room.top())};
}

// Centres its window again, up and down, once the window's frame is first known: its title bar
// and borders make it taller than its client area.
class CentreOnceFramed final : public QObject
{
public:
    explicit CentreOnceFramed(QWidget* window)
        : QObject(window), m_window(window), m_top(window->y())
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Move && event->type() != QEvent::Resize)
            return false;
        if (movedMeanwhile() || isPlacedBeside(m_window)) {
            stop();
        } else if (framed()) {
            m_window->removeEventFilter(this);
            // Once what the frame set going has run: the window may be fitted to the screen
            // in the same turn.
            QTimer::singleShot(0, this, [this] {
                const QScreen* s = screenOf(m_window);
                if (s && framed() && !movedMeanwhile() && !isPlacedBeside(m_window))
                    m_window->move(
                        m_window->x(),
                        centredIn(s->availableGeometry(), m_window->frameGeometry().size()).y());
                stop();
            });
        }
        return false;
    }

private:
    bool framed() const
    {
        const QRect frame = m_window->frameGeometry();
        return frame.height() > m_window->height() && frame.contains(m_window->geometry());
    }
    // Moved up or down by someone else (the user, a placement beside a companion): left where
    // it was put. A scaled screen rounds the place to its own pixels, a pixel or so.
    bool movedMeanwhile() const { return std::abs(m_window->y() - m_top) > 2; }
    void stop()
    {
        m_window->removeEventFilter(this);
        deleteLater();
    }

    QWidget* m_window;
    int m_top;
};

// Room kept for a window manager's frame while none is known yet.
constexpr QMargins kUsualFrame{4, 24, 4, 4};
// Far enough apart that two window frames never touch.
constexpr int kGap = 8;
constexpr int kRounding = 3;

bool isOnScreen(const QWidget* w)
{
    return w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed();
}

int keepIn(int at, int size, int low, int high)
{
    return std::clamp(at, low, std::max(low, high - size));
}

// The sides of a window where a companion may go, in the order they are tried.
enum class Side
{
    Right,
    Left,
    Under,
    Above
};
constexpr std::array kSides = {Side::Right, Side::Left, Side::Under, Side::Above};

// The free strips of room beside w, one a side (in kSides' order), each as wide or as tall as
// the room is on its long side.
std::array<QRect, kSides.size()> stripsBeside(const QRect& room, const QRect& w)
{
    const int right = room.left() + room.width();
    const int bottom = room.top() + room.height();
    const auto strip = [](int left, int top, int r, int b) {
        return QRect(QPoint(left, top), QSize(std::max(0, r - left), std::max(0, b - top)));
    };
    return {strip(w.left() + w.width() + kGap, room.top(), right, bottom),
            strip(room.left(), room.top(), w.left() - kGap, bottom),
            strip(room.left(), w.top() + w.height() + kGap, right, bottom),
            strip(room.left(), room.top(), right, w.top() - kGap)};
}

// The companion of this size in a strip beside w: next to w and as close to its corner as
// the strip allows.
QRect inStrip(const QRect& strip, Side side, const QRect& w, const QSize& size)
{
    const int right = strip.left() + strip.width();
    const int bottom = strip.top() + strip.height();
    switch (side) {
    case Side::Right:
        return {QPoint(strip.left(), keepIn(w.top(), size.height(), strip.top(), bottom)), size};
    case Side::Left:
        return {QPoint(right - size.width(), keepIn(w.top(), size.height(), strip.top(), bottom)),
                size};
    case Side::Under:
        return {QPoint(keepIn(w.left(), size.width(), strip.left(), right), strip.top()), size};
    case Side::Above:
        break;
    }
    return {QPoint(keepIn(w.left(), size.width(), strip.left(), right), bottom - size.height()),
            size};
}

const QRect& stripAt(const std::array<QRect, kSides.size()>& strips, Side side)
{
    return strips[std::size_t(side)];
}

std::optional<QRect> wholeBeside(const QRect& room, const QRect& w, const QSize& companion,
                                 std::initializer_list<Side> sides)
{
    const auto strips = stripsBeside(room, w);
    for (Side side : sides) {
        const QRect& s = stripAt(strips, side);
        if (s.width() >= companion.width() && s.height() >= companion.height())
            return inStrip(s, side, w, companion);
    }
    return std::nullopt;
}

// The frame a window manager put around w; none while it is not known.
QMargins frameMargins(const QWidget* w)
{
    const QRect frame = w->frameGeometry();
    const QRect inner = w->geometry();
    // While a window manager frames the window, Qt may report a frame of no size: no frame
    // is known then, and the frame it gets is told by a later move or resize.
    if (!frame.contains(inner))
        return {};
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// A scrolling area as a window's content: no frame of its own, Tab going from control to
// control (the area scrolls to the one with the focus), the scroll bars and the frames Qt keeps
// them in named for assistive technology.
void prepareScrollArea(QScrollArea* area)
{
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(false);
    area->setFocusPolicy(Qt::NoFocus);
    const QString sideways = QStringLiteral("Scroll sideways");
    const QString upDown = QStringLiteral("Scroll up or down");
    area->horizontalScrollBar()->setObjectName(QStringLiteral("scrollSideways"));
    area->verticalScrollBar()->setObjectName(QStringLiteral("scrollUpDown"));
    area->horizontalScrollBar()->setAccessibleName(sideways);
    area->verticalScrollBar()->setAccessibleName(upDown);
    // Qt gives no handle on those frames but the scroll bars' parents.
    if (QWidget* h = area->horizontalScrollBar()->parentWidget(); h && h != area)
        h->setAccessibleName(sideways);
    if (QWidget* v = area->verticalScrollBar()->parentWidget(); v && v != area)
        v->setAccessibleName(upDown);
}

} // namespace

PairPlacement placePair(const QRect& room, const QRect& window, const QSize& companion,
                        const QSize& minimum, bool windowMayMove)
{
    const int right = room.left() + room.width();
    const int bottom = room.top() + room.height();
    QRect w = window;
    if (windowMayMove) {
        w.moveTo(keepIn(w.left(), w.width(), room.left(), right),
                 keepIn(w.top(), w.height(), room.top(), bottom));
    }
    // Where the window stays when nothing can stand beside it.
    const QRect onItsOwn = w;
    if (windowMayMove) {
        if (auto at = wholeBeside(room, w, companion, {Side::Right}))
            return {w.topLeft(), *at};
        const int wide = w.width() + kGap + companion.width();
        const int tall = w.height() + kGap + companion.height();
        // Where the pair fits one way but the companion is too tall (or too wide) for the
        // room, it shrinks beside the window where the pair stands.
        if (wide <= room.width()) {
            w.moveLeft(room.left() + (room.width() - wide) / 2);
            if (auto at = wholeBeside(room, w, companion, {Side::Right}))
                return {w.topLeft(), *at};
        } else if (tall <= room.height()) {
            if (w.top() + tall > bottom)
                w.moveTop(room.top() + (room.height() - tall) / 2);
            if (auto at = wholeBeside(room, w, companion, {Side::Under}))
                return {w.topLeft(), *at};
        } else {
            // The widest strip the screen can give is on one side of the window.
            w.moveLeft(room.left());
        }
    } else if (auto at = wholeBeside(room, w, companion,
                                     {Side::Right, Side::Left, Side::Under, Side::Above})) {
        return {w.topLeft(), *at};
    }

    const QSize least = minimum.boundedTo(companion);
    std::optional<QRect> best;
    const auto strips = stripsBeside(room, w);
    for (Side side : kSides) {
        const QSize size = companion.boundedTo(stripAt(strips, side).size());
        if (size.width() < least.width() || size.height() < least.height())
            continue;
        if (!best || size.width() * size.height() > best->width() * best->height())
            best = inStrip(stripAt(strips, side), side, w, size);
    }
    if (best)
        return {w.topLeft(), *best};

    // Wholly under the window, hidden by it: a sliver beside it would be a second window to
    // close at the screen's edge, too small to use.
    const QRect shown = onItsOwn.intersected(room);
    if (!shown.isEmpty())
        return {onItsOwn.topLeft(), QRect(shown.topLeft(), companion.boundedTo(shown.size())),
                true};
    const QSize size = companion.boundedTo(room.size());
    return {onItsOwn.topLeft(), QRect(room.topLeft(), size), true};
}

namespace {

// Keeps one companion beside its window; a child of the companion.
class CompanionPlacer : public QObject
{
public:
    explicit CompanionPlacer(QWidget* companion) : QObject(companion), m_companion(companion)
    {
        setObjectName(QStringLiteral("companionPlacer"));
        companion->installEventFilter(this);
        m_again.setSingleShot(true);
        m_again.setInterval(0);
        connect(&m_again, &QTimer::timeout, this, [this] { place(); });
    }

    // Loose: the companion only follows window; its close leaves window open, and its
    // placement never moves window.
    void follow(QWidget* window, bool loose = false)
    {
        m_loose = loose;
        if (m_window != window) {
            if (m_window)
                m_window->removeEventFilter(this);
            if (m_windowHandle)
                m_windowHandle->removeEventFilter(this);
            m_window = window;
            m_windowHandle = nullptr;
            if (m_window)
                m_window->installEventFilter(this);
        }
        m_placedOnce = false;
        m_rechecksLeft = kRechecks;
        if (m_window && !m_loose) {
            m_centreWhenFramed = isCentred(m_window);
            placementOf(m_window, true)->placedBeside = true;
        }
        // The companion's own window exists from now on, so that waiting for it to be
        // exposed waits for the window's exposure first.
        m_companion->winId();
        m_companion->windowHandle()->installEventFilter(this);
        watchHandle();
        if (!m_window || isOnScreen(m_window)) {
            place();
            show();
        }
        // Else the window's first exposure places and shows the companion.
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_companion && event->type() == QEvent::Close && m_window &&
            m_window->isVisible() && !m_loose) {
            // The window's own close ends the program; it closes the companion with it.
            event->ignore();
            QTimer::singleShot(0, m_window, [w = m_window] {
                if (w)
                    w->close();
            });
            return true;
        }
        // A window manager may frame the companion without moving or resizing it (one as
        // large as the screen, say): what its window gets next (activation, a repaint) tells.
        if (watched == m_companion->windowHandle() && event->type() != QEvent::Destroy &&
            m_companion->isVisible() && frameMargins(m_companion) != m_companionMargins)
            m_again.start();
        switch (event->type()) {
        case QEvent::Expose:
            if (watched == m_windowHandle && m_window && isOnScreen(m_window) &&
                !m_companion->isVisible()) {
                place();
                show();
            } else if (watched == m_companion->windowHandle() &&
                       frameMargins(m_companion) != m_companionMargins) {
                m_again.start();
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
            if (watched == m_window) {
                watchHandle();
                m_rechecksLeft = kRechecks;
                // The window manager's first answer says where the window is: there, or where
                // it chose instead (rounded at a scale, or kept elsewhere).
                m_windowGoingTo.reset();
                if (m_companion->isVisible())
                    m_again.start();
            } else if (watched == m_companion && m_companion->isVisible()) {
                // Re-checked on every move until it is seen framed where it was put: a window
                // manager slow to frame it (a loaded machine) may move it after the placement,
                // its title bar off the screen. Once placed, it is the user's to move.
                if (frameMargins(m_companion) != m_companionMargins) {
                    m_again.start();
                } else if (m_companion->geometry().topLeft() == m_placedAt) {
                    m_placed = m_placed || !m_companionMargins.isNull();
                } else if (!m_placed && m_rechecksLeft > 0) {
                    --m_rechecksLeft;
                    m_again.start();
                }
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void watchHandle()
    {
        if (m_window && !m_windowHandle && m_window->windowHandle()) {
            m_windowHandle = m_window->windowHandle();
            m_windowHandle->installEventFilter(this);
            connect(m_windowHandle, &QWindow::screenChanged, this, [this] {
                if (m_companion->isVisible())
                    m_again.start();
            });
        }
    }

    void show()
    {
        const bool wasShown = m_companion->isVisible();
        m_companion->show();
        if (!wasShown && m_underWindow)
            keepUnder();
    }

    void keepUnder()
    {
        m_companion->lower();
        if (m_window)
            m_window->raise();
        // A loose companion's window may itself stand under another window: that one is
        // raised after it, so that it is not covered.
        if (QWidget* other = m_loose ? windowsOwnWindow() : nullptr)
            other->raise();
    }

    // The window that the companion's window is itself a companion of, if any.
    QWidget* windowsOwnWindow() const
    {
        const auto* placer =
            m_window ? m_window->findChild<CompanionPlacer*>(QStringLiteral("companionPlacer"),
                                                             Qt::FindDirectChildrenOnly)
                     : nullptr;
        return placer ? placer->m_window.data() : nullptr;
    }

    void place()
    {
        const QScreen* screen = m_window ? m_window->screen() : m_companion->screen();
        if (!screen)
            return;
        const QRect room = screen->availableGeometry();
        if (!m_window) {
            m_companion->move(room.topLeft());
            return;
        }
        // Before its own frame is known (not shown yet, or shown and not framed yet on a
        // loaded machine), the companion is taken to get the window's: placed with none, a
        // frame added above it later would put its title bar where it was not meant to be.
        m_companionMargins = frameMargins(m_companion);
        const QMargins frame = m_companion->isVisible() && !m_companionMargins.isNull()
                                   ? m_companionMargins
                                   : frameMargins(m_window.data());
        const QSize whole = m_companion->sizeHint().grownBy(frame);
        QRect from = m_window->frameGeometry();
        // A move asked of the window that its window manager has not carried out yet (it may
        // report the old place meanwhile, on a loaded machine): the companion goes beside the
        // window where the window is going.
        if (m_windowGoingTo)
            from.moveTopLeft(*m_windowGoingTo);
        bool windowMayMove = !m_placedOnce && !m_loose;
        // A centred window was centred before its window manager framed it: the first
        // placement that knows its frame centres it again, up and down, its title bar counted.
        if (m_centreWhenFramed && !frameMargins(m_window.data()).isNull()) {
            m_centreWhenFramed = false;
            from.moveTop(room.top() + std::max(0, (room.height() - from.height()) / 2));
            windowMayMove = true;
        }
        PairPlacement at = placePair(room, from, whole, kSmallestCompanion, windowMayMove);
        // A loose companion beside a companion keeps off the window that one stands beside:
        // where it would cover it, it stands wholly under its own window instead.
        if (QWidget* other = m_loose ? windowsOwnWindow() : nullptr;
            other && other->isVisible() && !at.underWindow &&
            at.companion.intersects(other->frameGeometry())) {
            const QRect shown = from.intersected(room);
            if (!shown.isEmpty())
                at = {from.topLeft(), QRect(shown.topLeft(), whole.boundedTo(shown.size())), true};
        }
        m_placedOnce = true;
        if (at.window != from.topLeft()) {
            m_window->move(at.window);
            m_windowGoingTo = at.window;
        }
        // Scaled frame margins are rounded to whole pixels: a companion fitted to an edge
        // keeps clear of it by more than the rounding, and one under the window keeps inside
        // its frame by as much.
        const int slack = screen->devicePixelRatio() == 1.0 ? 0 : kRounding;
        if (at.underWindow && slack > 0 && at.companion.width() > 2 * slack &&
            at.companion.height() > 2 * slack)
            at.companion = at.companion.marginsRemoved(QMargins(slack, slack, slack, slack));
        QSize inner = at.companion.size().shrunkBy(frame);
        // Cut to the room before any frame is known, it keeps room for a usual frame: one as
        // large as the screen may be put with its title bar off the screen.
        const QMargins allowance = frame.isNull() ? kUsualFrame : QMargins();
        QPoint offset(frame.left(), frame.top());
        if (at.companion.width() < whole.width()) {
            inner.rwidth() -= slack + allowance.left() + allowance.right();
            offset.rx() += allowance.left();
        }
        if (at.companion.height() < whole.height()) {
            inner.rheight() -= slack + allowance.top() + allowance.bottom();
            offset.ry() += allowance.top();
        }
        // Placed by its client area: a frame position is turned into a client one with the
        // frame Qt knows at the time, which is none before the window manager has framed it.
        const QRect client(at.companion.topLeft() + offset, inner);
        m_placedAt = client.topLeft();
        // Already there with its frame known, it is placed; else its next moves tell.
        m_placed = m_companion->geometry() == client && m_companion->isVisible() &&
                   !m_companionMargins.isNull();
        if (m_companion->geometry() != client)
            m_companion->setGeometry(client);
        const bool wasUnder = m_underWindow;
        m_underWindow = at.underWindow;
        // Once shown; show() does it for a companion not shown yet.
        if (m_underWindow && !wasUnder && m_companion->isVisible())
            keepUnder();
    }

    QWidget* m_companion;
    QPointer<QWidget> m_window;
    QPointer<QWindow> m_windowHandle;
    QMargins m_companionMargins;
    QPoint m_placedAt;
    // A window manager that keeps moving it elsewhere is given way to after a few tries.
    static constexpr int kRechecks = 8;
    int m_rechecksLeft = kRechecks;
    // Where the first placement moved the window, until the window next moves.
    std::optional<QPoint> m_windowGoingTo;
    bool m_placed = false;
    QTimer m_again;
    bool m_placedOnce = false;
    bool m_loose = false;
    bool m_centreWhenFramed = false;
    bool m_underWindow = false;
};

} // namespace

void centreOnScreen(QWidget* window)
{
    if (const QScreen* s = screenOf(window))
        window->move(centredIn(s->availableGeometry(), window->frameGeometry().size()));
}

void showCentred(QWidget* window)
{
    placementOf(window, true)->centred = true;
    centreOnScreen(window);
    window->show();
    centreOnScreen(window);
    if (window->frameGeometry().height() == window->height())
        new CentreOnceFramed(window);
}

void showBeside(QWidget* companion, QWidget* window)
{
    auto* placer = companion->findChild<CompanionPlacer*>(QStringLiteral("companionPlacer"),
                                                          Qt::FindDirectChildrenOnly);
    if (!placer)
        placer = new CompanionPlacer(companion);
    placer->follow(window);
}

void showLooselyBeside(QWidget* companion, QWidget* window)
{
    auto* placer = companion->findChild<CompanionPlacer*>(QStringLiteral("companionPlacer"),
                                                          Qt::FindDirectChildrenOnly);
    if (!placer)
        placer = new CompanionPlacer(companion);
    placer->follow(window, true);
}

QObject* showBesideOnceShown(QWidget* window, std::function<QWidget*()> make)
{
    if (!window || isOnScreen(window)) {
        showBeside(make(), window);
        return nullptr;
    }
    return afterFirstExposure(window,
                              [window, make = std::move(make)] { showBeside(make(), window); });
}

namespace {

// Fits one window to its screen; a child of the window.
class ScreenFitter : public QObject
{
public:
    explicit ScreenFitter(QWidget* window)
        : QObject(window), m_window(window),
          m_designed(window->minimumSize() == window->maximumSize() ? window->minimumSize()
                                                                    : window->sizeHint())
    {
        setObjectName(QStringLiteral("screenFitter"));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window manager may frame the window without moving or resizing it (one as large
        // as the screen, say): what its window gets next (exposure, activation) tells.
        if (watched == m_handle && event->type() != QEvent::Destroy &&
            frameMargins(m_window) != m_frame)
            fit();
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            watchScreen();
            fit();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (frameMargins(m_window) != m_frame)
                fit();
            if (m_area)
                m_area->setGeometry(m_window->rect());
            break;
        default:
            break;
        }
        return false;
    }

private:
    void watchScreen()
    {
        if (m_handle || !m_window->windowHandle())
            return;
        m_handle = m_window->windowHandle();
        m_handle->installEventFilter(this);
        connect(m_handle, &QWindow::screenChanged, this, [this] { fit(); });
    }

    void fit()
    {
        const QScreen* screen = m_window->screen();
        if (!screen || m_designed.isEmpty())
            return;
        m_frame = frameMargins(m_window);
        const QRect screenRoom = screen->availableGeometry();
        const QSize room = screenRoom.size().shrunkBy(m_frame);
        if (!m_area && m_designed.width() <= room.width() && m_designed.height() <= room.height())
            return;
        if (!m_area)
            wrapContent();
        // Before a window manager has framed it, room is kept for a usual frame: a window as
        // large as the screen may be put with its title bar off the screen, and then no move or
        // resize tells when the frame comes.
        const QSize within = m_frame.isNull() ? screenRoom.size().shrunkBy(kUsualFrame) : room;
        const bool wide = m_designed.width() > within.width();
        const bool tall = m_designed.height() > within.height();
        // A scroll bar takes room of its own; the other side grows by it where it can.
        QSize size = m_designed;
        if (tall)
            size.rwidth() += m_area->verticalScrollBar()->sizeHint().width();
        if (wide)
            size.rheight() += m_area->horizontalScrollBar()->sizeHint().height();
        size = size.boundedTo(within);
        if (m_window->size() != size)
            m_window->setFixedSize(size);
        m_area->setGeometry(m_window->rect());
        // A window manager may have put a window as large as the screen with its title bar
        // off the screen.
        const QRect frame = m_window->frameGeometry();
        const QPoint inRoom(keepIn(frame.left(), frame.width(), screenRoom.left(),
                                   screenRoom.left() + screenRoom.width()),
                            keepIn(frame.top(), frame.height(), screenRoom.top(),
                                   screenRoom.top() + screenRoom.height()));
        if (inRoom != frame.topLeft())
            m_window->move(inRoom);
    }

    // The window's controls go into a content of the window's own size, in a scrolling area
    // that fills the window. They stay in the same window, so Tab keeps their order.
    void wrapContent()
    {
        auto* content = new QWidget(m_window);
        content->setObjectName(m_window->objectName() + QStringLiteral("Content"));
        content->setAccessibleName(m_window->accessibleName());
        content->setFixedSize(m_designed);
        const QList<QWidget*> controls =
            m_window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget* control : controls) {
            if (control == content || control->isWindow())
                continue;
            const bool hidden = control->isHidden();
            const QRect at = control->geometry();
            control->setParent(content);
            control->setGeometry(at);
            if (!hidden)
                control->show();
        }
        m_area = new QScrollArea(m_window);
        m_area->setObjectName(QStringLiteral("scrollArea"));
        prepareScrollArea(m_area);
        m_area->setWidget(content);
        m_area->setGeometry(m_window->rect());
        m_area->show();
    }

    QWidget* m_window;
    const QSize m_designed;
    QPointer<QWindow> m_handle;
    QScrollArea* m_area = nullptr;
    QMargins m_frame;
};

} // namespace

void scrollWhenLargerThanScreen(QWidget* window)
{
    if (window->layout() || window->findChild<ScreenFitter*>(QStringLiteral("screenFitter"),
                                                             Qt::FindDirectChildrenOnly))
        return;
    new ScreenFitter(window);
}

ScrollingWindow::ScrollingWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrollArea"));
    prepareScrollArea(m_scroll);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
}

void ScrollingWindow::setContent(QWidget* content)
{
    content->setFixedSize(content->sizeHint().expandedTo(content->minimumSize()));
    m_scroll->setWidget(content);
    m_scroll->setAccessibleName(content->accessibleName());
    m_scroll->viewport()->setAccessibleName(content->accessibleName());
    setMaximumSize(sizeHint());
    resize(sizeHint());
}

QSize ScrollingWindow::sizeHint() const
{
    const QWidget* content = m_scroll->widget();
    return content ? content->size() : QWidget::sizeHint();
}

} // namespace formkit
