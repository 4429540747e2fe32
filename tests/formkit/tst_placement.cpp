// Where a companion window goes beside a program's window: the rule as a table, and the
// placer on real windows of the offscreen platform.
#include "kits/programkit/first_exposure.h"
#include "kits/programkit/placement.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <memory>

using formkit::PairPlacement;

namespace {

// A window of a fixed size, as the programs' windows are.
std::unique_ptr<QWidget> fixedWindow(const QSize& size)
{
    // Has no parent, so the returned pointer is its only owner. A fixed size sets the minimum and
    // the maximum alike, so a placer that resized the window would show up in the size checks.
    auto w = std::make_unique<QWidget>();
    w->setWindowTitle(QStringLiteral("window"));
    w->setFixedSize(size);
    return w;
}

// The content's minimum size is what the companion has to offer whole or by scrolling;
// companionGivesWayByScrolling checks that it comes back as the size hint. The inner widget is
// handed over to setContent() and not deleted here.
std::unique_ptr<formkit::ScrollingWindow> companionOf(const QSize& content)
{
    auto c = std::make_unique<formkit::ScrollingWindow>();
    c->setWindowTitle(QStringLiteral("companion"));
    auto* inside = new QWidget;
    inside->setMinimumSize(content);
    c->setContent(inside);
    return c;
}

// Shows window, then companion beside it; false unless both came on the screen.
bool shownBeside(QWidget* window, formkit::ScrollingWindow* companion)
{
    // The window is exposed first because the companion does not appear before it; otherwise a
    // failure here could not be told from a companion that is still waiting.
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    formkit::showBeside(companion, window);
    return QTest::qWaitForWindowExposed(companion);
}

} // namespace

// placePair checks the pure geometry against a table, with no window involved. The other slots use
// real windows, where placement follows from the event loop: they poll with the QTRY macros, or
// process events before checking that nothing happened.
class TestPlacement : public QObject
{
    Q_OBJECT

private slots:
    // A panel of 615 x 420 and a bench of 626 x 540 (about their sizes at 96 dpi).
    void placePair_data()
    {
        // Qt Test runs placePair once for each row added here. The values of a row must come in
        // the order of these columns and with exactly their types, since QFETCH looks a column up
        // by name and type.
        QTest::addColumn<QRect>("room");
        QTest::addColumn<QRect>("panel");
        QTest::addColumn<QSize>("bench");
        QTest::addColumn<bool>("windowMayMove");
        QTest::addColumn<QPoint>("panelAt");
        QTest::addColumn<QRect>("benchAt");
        QTest::addColumn<bool>("under");
        const QSize panel(615, 420);
        const QSize bench(626, 540);
        // Gives the place a window has when centred on its screen, with QRect's rounding. In a
        // room of 1920 x 1080 the centre is (959, 539), and a panel of 615 x 420 starts at 959 -
        // 307 = 652 and 539 - 209 = 330.
        const auto centred = [&](const QRect& room, const QSize& size = QSize(615, 420)) {
            QRect r(QPoint(), size);
            r.moveCenter(room.center());
            return r;
        };
        const QRect hd(0, 0, 1920, 1080);
        // The bench starts 8 pixels past the panel, at 652 + 615 + 8 = 1275, and ends at 1901,
        // inside 1920, so the panel need not move.
        QTest::newRow("room to the right: the panel stays")
            << hd << centred(hd) << bench << true << QPoint(652, 330)
            << QRect(QPoint(1275, 330), bench) << false;
        const QRect small(0, 0, 1280, 720);
        // Beside the centred panel the bench would end at 332 + 623 + 626 = 1581, past 1280. The
        // pair is 615 + 8 + 626 = 1249 wide, so it starts at (1280 - 1249) / 2 = 15, rounded down,
        // and the bench at 15 + 623 = 638.
        QTest::newRow("1280 wide: the pair is centred")
            << small << centred(small) << bench << true << QPoint(15, 150)
            << QRect(QPoint(638, 150), bench) << false;
        const QRect mid(0, 0, 1600, 900);
        // The same sum with more room: (1600 - 1249) / 2 gives 175, and the bench starts at 175 +
        // 623 = 798. The height stays that of the centred panel, 240.
        QTest::newRow("1600 wide: the pair is centred")
            << mid << centred(mid) << bench << true << QPoint(175, 240)
            << QRect(QPoint(798, 240), bench) << false;
        const QRect second(1280, 32, 1600, 868);
        // The room does not start at (0, 0), so its origin has to be added: 1280 + 175 = 1455 for
        // the panel. A rule that took rooms to begin at zero would pass the rows above and fail
        // here.
        QTest::newRow("second screen below a top bar")
            << second << centred(second) << bench << true << QPoint(1455, 256)
            << QRect(QPoint(2078, 256), bench) << false;
        // Level with the panel the bench would end at 300 + 540 = 840, so it is moved up to 720 -
        // 540 = 180. The panel moves sideways only and keeps its top at 300.
        QTest::newRow("bench kept inside the bottom edge")
            << small << QRect(QPoint(700, 300), panel) << bench << true << QPoint(15, 300)
            << QRect(QPoint(638, 180), bench) << false;
        // The panel is brought to the nearest corner of the room, and the bench is placed from
        // there, at 0 + 615 + 8 = 623.
        QTest::newRow("panel partly off the screen comes back")
            << hd << QRect(QPoint(-200, -50), panel) << bench << true << QPoint(0, 0)
            << QRect(QPoint(623, 0), bench) << false;
        const QRect tallRoom(0, 0, 1000, 1200);
        // A pair 1249 wide does not fit in 1000, but one 420 + 8 + 540 = 968 high fits in 1200. It
        // starts at (1200 - 968) / 2 = 116, the bench at 116 + 428 = 544, and both keep the
        // panel's left edge.
        QTest::newRow("too narrow but tall enough: the bench goes under the panel")
            << tallRoom << centred(tallRoom) << bench << true << QPoint(192, 116)
            << QRect(QPoint(192, 544), bench) << false;
        const QRect tiny(0, 0, 1024, 768);
        // The pair fits neither way: 1249 is more than 1024 and 968 more than 768. The panel goes
        // to the left edge, which leaves the bench 1024 - 623 = 401 of its 626 in width; its
        // height of 540 still fits.
        QTest::newRow("no room whole: the bench shrinks into the strip to the panel's right")
            << tiny << centred(tiny) << bench << true << QPoint(0, 174) << QRect(623, 174, 401, 540)
            << false;
        // Wide enough for the pair but lower than the bench, or tall enough for the pair but
        // narrower than the bench: the bench shrinks beside the panel where the pair stands.
        const QRect low(0, 0, 1920, 500);
        // The pair is centred in width, (1920 - 1249) / 2 = 335, and the bench is cut from 540 to
        // the 500 there is, so it has to start at the top of the room.
        QTest::newRow("room for the pair's width, not the bench's height")
            << low << centred(low) << bench << true << QPoint(335, 40) << QRect(958, 0, 626, 500)
            << false;
        const QRect narrow(0, 0, 700, 1200);
        // The panel stays centred at 390, and the bench goes under it at 390 + 428 = 818, ending
        // at 1118, within 1200. Its width is cut from 800 to 700, which moves its left edge to 0
        // and not to the panel's 42.
        QTest::newRow("room for the pair's height, not the bench's width")
            << narrow << centred(narrow) << QSize(800, 300) << true << QPoint(42, 390)
            << QRect(0, 818, 700, 300) << false;
        // From the panel's top at 90 the bench would end at 630, so it moves up to 600 - 540 = 60
        // and keeps its full height; only the width shrinks, to 401.
        QTest::newRow("1024 x 600: the shrunk bench keeps to the screen's height")
            << QRect(0, 0, 1024, 600) << centred(QRect(0, 0, 1024, 600)) << bench << true
            << QPoint(0, 90) << QRect(623, 60, 401, 540) << false;

        // Placed again after the window moved: the window stays where it is.
        QTest::newRow("window moved to the right: the bench goes to its left")
            << hd << QRect(QPoint(1300, 330), panel) << bench << false << QPoint(1300, 330)
            << QRect(QPoint(666, 330), bench) << false;
        // The panel reaches to 2115, past the screen's 1920, and is still not moved, because
        // windowMayMove is false. The bench goes to its left, at 1500 - 8 - 626 = 866.
        QTest::newRow("window moved off the screen's edge stays there")
            << hd << QRect(QPoint(1500, 330), panel) << bench << false << QPoint(1500, 330)
            << QRect(QPoint(866, 330), bench) << false;
        // Below, the bench would end at 600 + 428 + 540 = 1568, past 1200, and the strips at the
        // sides are under 200 wide. Above it fits, at 600 - 8 - 540 = 52.
        QTest::newRow("window moved down: the bench goes above it")
            << QRect(0, 0, 1000, 1200) << QRect(QPoint(192, 600), panel) << bench << false
            << QPoint(192, 600) << QRect(QPoint(192, 52), bench) << false;

        // Scale 2 on 1280 x 800: no strip leaves the bench a usable size.
        const QRect halved(0, 0, 640, 400);
        // The strip to the right is 640 - 623 = 17 wide. The bench takes the part of the panel
        // that lies in the room, 615 x 400, so that none of it shows around the panel.
        QTest::newRow("no usable strip: the bench stays wholly under the panel")
            << halved << QRect(QPoint(0, 0), panel) << bench << false << QPoint(0, 0)
            << QRect(0, 0, 615, 400) << true;
        // Moving the panel to an edge would not help: 640 - 482 - 8 = 150 is left in width and 400
        // - 298 - 8 = 94 in height. So the panel is not moved at all, although it may be.
        QTest::newRow("no usable strip at the start: the panel stays centred, the bench under it")
            << halved << centred(halved, QSize(482, 298)) << QSize(335, 268) << true
            << QPoint(79, 51) << QRect(79, 51, 335, 268) << true;
        // The widest strip is the one on the left, 150 - 8 = 142, and the tallest is the one
        // below, 400 - 318 - 8 = 74.
        QTest::newRow("panel on the right half: the bench under it")
            << halved << QRect(QPoint(150, 20), QSize(482, 298)) << QSize(335, 268) << false
            << QPoint(150, 20) << QRect(150, 20, 335, 268) << true;
        // The panel's top 20 rows are off the screen, so 278 of its 298 are on it. That is enough
        // for the bench's 268, which starts at the room's top and not at the panel's.
        QTest::newRow("panel partly off the screen: the bench under its part on the screen")
            << halved << QRect(QPoint(100, -20), QSize(482, 298)) << QSize(335, 268) << false
            << QPoint(100, -20) << QRect(100, 0, 335, 268) << true;
    }
    void placePair()
    {
        QFETCH(QRect, room);
        QFETCH(QRect, panel);
        QFETCH(QSize, bench);
        QFETCH(bool, windowMayMove);
        QFETCH(QPoint, panelAt);
        QFETCH(QRect, benchAt);
        QFETCH(bool, under);
        // 240 x 160 is the smallest size the bench may be shrunk to. It separates the rows: a
        // strip 401 wide is used, while strips 150 or 94 across send the bench under the panel.
        const PairPlacement at =
            formkit::placePair(room, panel, bench, QSize(240, 160), windowMayMove);
        QCOMPARE(at.window, panelAt);
        QCOMPARE(at.companion, benchAt);
        QCOMPARE(at.underWindow, under);

        // These checks hold for every row whatever its numbers, so a new row with a wrong
        // expectation is likely to trip one of them. The panel's size is taken from the input, as
        // a placement gives only its position.
        const QRect p(at.window, panel.size());
        QVERIFY(room.contains(at.companion));
        if (windowMayMove)
            QVERIFY(room.contains(p));
        // Never on top of the window: beside it, or wholly under it in the stacking order.
        QVERIFY(under || !p.intersects(at.companion));
        if (under)
            QVERIFY(p.contains(at.companion));
        QVERIFY(at.companion.width() <= bench.width());
        QVERIFY(at.companion.height() <= bench.height());
    }

    void companionWaitsForTheWindowOnTheScreen()
    {
        auto window = fixedWindow({300, 200});
        auto companion = companionOf({200, 150});
        // Asked for before the window is shown. The events are processed so that a companion which
        // did not wait would have had its chance to appear.
        formkit::showBeside(companion.get(), window.get());
        QCoreApplication::processEvents();
        QVERIFY(!companion->isVisible());

        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Polled, as the companion may come up in a later turn of the event loop than the one that
        // exposes the window.
        QTRY_VERIFY(companion->isVisible());
        QVERIFY(!window->frameGeometry().intersects(companion->frameGeometry()));
        QCOMPARE(companion->frameGeometry().top(), window->frameGeometry().top());
    }

    // The companion is built after the window's first exposure has been painted, once.
    void companionBuiltOnceShownIsMadeAfterTheWindowIsPainted()
    {
        struct PaintedWindow : QWidget
        {
            int paints = 0;
            void paintEvent(QPaintEvent*) override { ++paints; }
        };
        auto window = std::make_unique<PaintedWindow>();
        window->setFixedSize(300, 200);
        std::unique_ptr<formkit::ScrollingWindow> companion;
        int made = 0;
        // The paint count at the moment make runs. Reading window->paints after the wait would not
        // show which came first.
        int paintsBeforeMade = 0;
        // Hands out a plain pointer while the test keeps the ownership in companion. A second call
        // replaces companion and so deletes the one built before.
        const auto make = [&]() -> QWidget* {
            ++made;
            paintsBeforeMade = window->paints;
            companion = companionOf({200, 150});
            return companion.get();
        };
        // The result is not null while the companion is still to come; it stands for the wait, and
        // the next test deletes it to cancel.
        QVERIFY(formkit::showBesideOnceShown(window.get(), make));
        QCoreApplication::processEvents();
        QCOMPARE(made, 0);

        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE(made, 1);
        QVERIFY(paintsBeforeMade > 0);
        QTRY_VERIFY(companion->isVisible());
        QVERIFY(!window->frameGeometry().intersects(companion->frameGeometry()));

        // Exposed again, nothing more is built.
        window->hide();
        // A second exposure of the same window: the wait has to end with the first, or make would
        // run again here.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
        QCOMPARE(made, 1);

        // On a window already on the screen, at once.
        QVERIFY(!formkit::showBesideOnceShown(window.get(), make));
        QCOMPARE(made, 2);
    }

    void deletingTheWaitCancelsTheCompanion()
    {
        auto window = fixedWindow({300, 200});
        int made = 0;
        // Deleted before the window is shown, so the function must not run at all; the null it
        // would return is never used.
        delete formkit::showBesideOnceShown(window.get(), [&made]() -> QWidget* {
            ++made;
            return nullptr;
        });
        // A wait that stays: once its call has run and what it queued then has run too,
        // anything the first exposure set going has run.
        bool settled = false;
        formkit::afterFirstExposure(
            window.get(), [&settled] { QTimer::singleShot(0, [&settled] { settled = true; }); });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY(settled);
        QCOMPARE(made, 0);
    }

    void companionFollowsTheWindowWhichStaysWhereItIsPut()
    {
        auto window = fixedWindow({300, 200});
        auto companion = companionOf({200, 150});
        QVERIFY(shownBeside(window.get(), companion.get()));

        // A window 300 wide put here leaves about 10 pixels on its right, far too few for a
        // companion 200 wide, so the companion has to change sides.
        const QRect room = window->screen()->availableGeometry();
        const QPoint to(room.right() - 310, room.top() + 40);
        window->move(to);
        // QRect::right() is the last column inside the rectangle, so a gap of 8 pixels makes the
        // difference 9.
        QTRY_COMPARE(companion->frameGeometry().right(), window->frameGeometry().left() - 9);
        QCOMPARE(window->frameGeometry().topLeft(), to);
        QCOMPARE(window->size(), QSize(300, 200));
        QVERIFY(room.contains(companion->frameGeometry()));
    }

    void companionGivesWayByScrolling()
    {
        // Half of the room plus three quarters of it is too much in both directions, so the pair
        // fits neither side by side nor one above the other. In a room 800 wide the window takes
        // 400, the content wants 600, and the strip left is 800 - 400 - 8 = 392.
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
        const QSize windowSize(room.width() / 2, room.height() / 2);
        const QSize content(room.width() * 3 / 4, room.height() * 3 / 4);
        auto window = fixedWindow(windowSize);
        auto companion = companionOf(content);
        QCOMPARE(companion->sizeHint(), content);
        QVERIFY(shownBeside(window.get(), companion.get()));

        QCOMPARE(window->size(), windowSize);
        QCOMPARE(window->frameGeometry().left(), room.left());
        QVERIFY(!window->frameGeometry().intersects(companion->frameGeometry()));
        QVERIFY(room.contains(companion->frameGeometry()));
        QVERIFY(companion->width() < content.width());
        // The content keeps its full size inside the smaller companion; it is scrolled, not
        // squeezed.
        QCOMPARE(companion->scrollArea()->widget()->size(), content);
        QTRY_VERIFY(companion->scrollArea()->horizontalScrollBar()->isVisible());
        // A person may widen it again, up to the whole content.
        QCOMPARE(companion->maximumSize(), content);
    }

    // A window moved to another screen takes its companion along; the offscreen platform has
    // one screen, so the window says it changed, as Qt has it say on a real move.
    void companionFollowsTheWindowToAnotherScreen()
    {
        auto window = fixedWindow({300, 200});
        auto companion = companionOf({200, 150});
        QVERIFY(shownBeside(window.get(), companion.get()));
        const QRect beside = companion->frameGeometry();
        // The companion is moved away by hand and has to stay there. That shows it is the signal
        // below, and nothing else, that brings it back to its place.
        companion->move(beside.topLeft() + QPoint(0, 60));
        QCOMPARE(companion->frameGeometry().top(), beside.top() + 60);
        emit window->windowHandle()->screenChanged(window->screen());
        QTRY_COMPARE(companion->frameGeometry(), beside);
    }

    // The scroll bars, and the frames Qt keeps them in, carry names for assistive technology.
    void scrollBarsAreNamed()
    {
        auto companion = companionOf({200, 150});
        QScrollArea* area = companion->scrollArea();
        const std::pair<QScrollBar*, QString> bars[] = {
            {area->horizontalScrollBar(), QStringLiteral("Scroll sideways")},
            {area->verticalScrollBar(), QStringLiteral("Scroll up or down")}};
        for (const auto& [bar, name] : bars) {
            QCOMPARE(bar->accessibleName(), name);
            QWidget* frame = bar->parentWidget();
            // QAbstractScrollArea puts each bar into a container widget of its own. If the parent
            // were the area itself, the name read below would be that of another widget.
            QVERIFY(frame && frame != area);
            QCOMPARE(frame->accessibleName(), name);
        }
    }

    // A window larger than its screen keeps to the screen and its content scrolls, in the same
    // Tab order; one that fits is left as it is.
    void windowLargerThanTheScreenScrolls()
    {
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
        // Larger than the screen both ways, so the size has to give way even though fixedWindow()
        // set it as fixed.
        const QSize designed(room.width() + 300, room.height() + 200);
        auto window = fixedWindow(designed);
        auto* first = new QPushButton(QStringLiteral("first"), window.get());
        first->setGeometry(10, 10, 80, 30);
        // Stands between the other two in creation order, and so in Tab order. It shows that a
        // hidden button stays hidden when the children move to a new parent, and that Tab passes
        // over it.
        auto* hidden = new QPushButton(QStringLiteral("hidden"), window.get());
        hidden->setGeometry(100, 10, 80, 30);
        hidden->hide();
        auto* last = new QPushButton(QStringLiteral("last"), window.get());
        last->setGeometry(designed.width() - 90, designed.height() - 40, 80, 30);
        // Called after the children exist and before the window is shown, as they have to be moved
        // into the scroll area.
        formkit::scrollWhenLargerThanScreen(window.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        QVERIFY(room.contains(window->frameGeometry()));
        auto* area = window->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
        QVERIFY(area);
        QCOMPARE(area->widget()->size(), designed);
        // The button has a new parent but the same position in it, so code that placed the
        // window's children by coordinates still finds them there.
        QCOMPARE(last->parentWidget(), area->widget());
        QCOMPARE(last->geometry().topLeft(), QPoint(designed.width() - 90, designed.height() - 40));
        // A change of parent hides a widget in Qt, so the children have to be shown again
        // afterwards, except those that were hidden before. The two checks cover both cases.
        QVERIFY(!hidden->isVisibleTo(window.get()));
        QVERIFY(first->isVisibleTo(window.get()));
        // Out of sight at first; without this, the final check would pass even if the focus change
        // scrolled nothing.
        QVERIFY(!area->viewport()->rect().contains(last->mapTo(area->viewport(), QPoint())));

        // Keyboard focus is given only in an active window, so focusWidget() could not be relied
        // on without this wait.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        first->setFocus(Qt::TabFocusReason);
        QTest::keyClick(first, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), last);
        QVERIFY(area->viewport()->rect().contains(
            QRect(last->mapTo(area->viewport(), QPoint()), last->size())));
    }
    void windowThatFitsIsLeftAsItIs()
    {
        auto window = fixedWindow({300, 200});
        auto* button = new QPushButton(QStringLiteral("button"), window.get());
        formkit::scrollWhenLargerThanScreen(window.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->size(), QSize(300, 200));
        // No scroll area is put in between: the button is still a direct child of the window.
        QCOMPARE(button->parentWidget(), window.get());
        QVERIFY(!window->findChild<QScrollArea*>());
    }

    void closingTheCompanionClosesTheWindow()
    {
        auto window = fixedWindow({300, 200});
        auto companion = companionOf({200, 150});
        QVERIFY(shownBeside(window.get(), companion.get()));

        // The first close is refused, and the window is closed in its place. That happens later,
        // from the event loop, so the companion is still visible on the next line and the window's
        // end is polled for.
        QVERIFY(!companion->close());
        QVERIFY(companion->isVisible());
        QTRY_VERIFY(!window->isVisible());
        // With the window gone, the companion closes as any window does.
        QVERIFY(companion->close());
    }

    // A window beside a pair (the details beside the bench): it follows by the same rule, its
    // first placement never moves the window, and its close leaves the window open.
    void aLooseCompanionFollowsButMovesAndEndsNothing()
    {
        auto window = fixedWindow({300, 200});
        auto companion = companionOf({200, 150});
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QRect room = window->screen()->availableGeometry();
        // No room on its right: a companion tied to it would move it over.
        const QPoint at(room.right() - 310, room.top() + 40);
        window->move(at);
        // The move has to be complete before the companion is shown; otherwise a later change of
        // position could not be told from a move made by the placer.
        QTRY_COMPARE(window->frameGeometry().topLeft(), at);
        formkit::showLooselyBeside(companion.get(), window.get());
        QVERIFY(QTest::qWaitForWindowExposed(companion.get()));
        QTRY_COMPARE(companion->frameGeometry().right(), window->frameGeometry().left() - 9);
        QCOMPARE(window->frameGeometry().topLeft(), at);

        QVERIFY(companion->close());
        QVERIFY(!companion->isVisible());
        // Gives the event loop a turn, as a companion tied to its window closes that window only
        // after its own close() has returned.
        QTest::qWait(0);
        QVERIFY(window->isVisible());
    }

    void showingAgainFollowsTheNewWindow()
    {
        auto first = fixedWindow({300, 200});
        auto second = fixedWindow({300, 200});
        auto companion = companionOf({200, 150});
        first->show();
        QVERIFY(QTest::qWaitForWindowExposed(first.get()));
        formkit::showBeside(companion.get(), first.get());
        // The second window is 10 pixels lower, and the companion lines up with the top of the
        // window it follows, so its top tells which one that is.
        second->move(first->pos() + QPoint(0, 10));
        second->show();
        QVERIFY(QTest::qWaitForWindowExposed(second.get()));
        formkit::showBeside(companion.get(), second.get());
        QCoreApplication::processEvents();
        // Moves the window that is no longer followed. If it still had a hold on the companion,
        // this would pull the companion's top 10 pixels above the second window's.
        first->move(first->pos() + QPoint(40, 0));
        QCoreApplication::processEvents();
        QCOMPARE(companion->frameGeometry().top(), second->frameGeometry().top());
    }
};

// Creates the application object before any slot runs, as the slots build widgets and ask for the
// primary screen.
QTEST_MAIN(TestPlacement)
#include "tst_placement.moc"
