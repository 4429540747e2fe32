// Where the bench window goes beside the test panel. The real windows run on offscreen screens
// of known sizes, which CTest gives through the platform's configuration file (screens.json).
#include "bench_rig.h"

#include "formkit/placement.h"
#include "formkit/timing.h"
#include "virtual_board/bench_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

using formkit::placePair;

namespace {

// The space placePair leaves between the two frames.
constexpr int kGap = 8;

QScreen* screenNamed(const QString& name)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

// Two frames side by side with their gap, or one under the other, never on top.
bool apart(const QRect& a, const QRect& b)
{
    return !a.intersects(b);
}

} // namespace

class TestBenchPlacement : public QObject
{
    Q_OBJECT

private slots:
    // A panel of 615 x 420 and a bench of 626 x 540 (about their sizes at 96 dpi), the panel
    // placed where it was shown, centred on its screen.
    void placePair_data()
    {
        QTest::addColumn<QRect>("room");
        QTest::addColumn<QRect>("panel");
        QTest::addColumn<QPoint>("panelAt");
        QTest::addColumn<QPoint>("benchAt");
        const QSize panel(615, 420);
        const auto centred = [&](const QRect& room) {
            QRect r(QPoint(), panel);
            r.moveCenter(room.center());
            return r;
        };
        const QRect hd(0, 0, 1920, 1080);
        QTest::newRow("room to the right: the panel stays")
            << hd << centred(hd) << QPoint(652, 330) << QPoint(1275, 330);
        const QRect small(0, 0, 1280, 720);
        QTest::newRow("1280 wide: the pair is centred")
            << small << centred(small) << QPoint(15, 150) << QPoint(638, 150);
        const QRect mid(0, 0, 1600, 900);
        QTest::newRow("1600 wide: the pair is centred")
            << mid << centred(mid) << QPoint(175, 240) << QPoint(798, 240);
        const QRect second(1280, 32, 1600, 868);
        QTest::newRow("second screen below a top bar")
            << second << centred(second) << QPoint(1455, 256) << QPoint(2078, 256);
        QTest::newRow("bench kept inside the bottom edge")
            << small << QRect(QPoint(700, 300), panel) << QPoint(15, 300) << QPoint(638, 180);
        QTest::newRow("panel partly off the screen comes back")
            << hd << QRect(QPoint(-200, -50), panel) << QPoint(0, 0) << QPoint(623, 0);
        const QRect tallRoom(0, 0, 1000, 1200);
        QTest::newRow("too narrow but tall enough: the bench goes under the panel")
            << tallRoom << centred(tallRoom) << QPoint(192, 116) << QPoint(192, 544);
        const QRect tiny(0, 0, 1024, 768);
        QTest::newRow("no room either way: both whole, at the two edges")
            << tiny << centred(tiny) << QPoint(0, 174) << QPoint(398, 174);
    }
    void placePair()
    {
        QFETCH(QRect, room);
        QFETCH(QRect, panel);
        QFETCH(QPoint, panelAt);
        QFETCH(QPoint, benchAt);
        const QSize bench(626, 540);
        const auto at = formkit::placePair(room, panel, bench);
        QCOMPARE(at.window, panelAt);
        QCOMPARE(at.companion, benchAt);

        const QRect p(at.window, panel.size());
        const QRect b(at.companion, bench);
        QVERIFY(room.contains(p));
        QVERIFY(room.contains(b));
        const bool fits = panel.width() + kGap + bench.width() <= room.width() ||
                          panel.height() + kGap + bench.height() <= room.height();
        if (fits)
            QVERIFY(apart(p, b));
    }

    // The program's own start: the panel centred on its screen, then the bench shown beside it.
    void realWindowsOnTheScreen_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("panelMoves");
        QTest::newRow("1280 x 720") << "1280x720" << true;
        QTest::newRow("1600 x 900") << "1600x900" << true;
        QTest::newRow("1920 x 1080") << "1920x1080" << false;
    }
    void realWindowsOnTheScreen()
    {
        QFETCH(QString, screen);
        QFETCH(bool, panelMoves);
        QScreen* on = screenNamed(screen);
        QVERIFY2(on, "the screens come from screens.json through QT_QPA_PLATFORM");
        const QRect room = on->availableGeometry();

        formkit::SystemTimeSource time;
        BenchRig rig(time, {}, on);
        QWidget* panel = rig.panel.get();
        QWidget* bench = rig.window();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QCoreApplication::processEvents();

        const QRect p = panel->frameGeometry();
        const QRect b = bench->frameGeometry();
        QCOMPARE(panel->screen(), on);
        QCOMPARE(bench->screen(), on);
        QVERIFY2(room.contains(p),
                 qPrintable(QStringLiteral("panel at %1,%2").arg(p.left()).arg(p.top())));
        QVERIFY(room.contains(b));
        QVERIFY(apart(p, b));
        QVERIFY(b.left() > p.right());
        QCOMPARE(b.top(), p.top());

        QRect centred = p;
        centred.moveCenter(room.center());
        if (panelMoves) {
            // Centred alone, the panel would have left the bench too little room.
            QVERIFY(centred.right() + b.width() > room.right());
            const int pairCentre = (p.left() + b.right()) / 2;
            QVERIFY(qAbs(pairCentre - room.center().x()) <= 1);
        } else {
            QCOMPARE(p.topLeft(), centred.topLeft());
        }
        QCOMPARE(p.center().y(), room.center().y());
    }

    void tooSmallAScreenKeepsBothWhole()
    {
        QScreen* on = screenNamed(QStringLiteral("1024x768"));
        QVERIFY(on);
        const QRect room = on->availableGeometry();
        formkit::SystemTimeSource time;
        BenchRig rig(time, {}, on);
        QCoreApplication::processEvents();
        const QRect p = rig.panel->frameGeometry();
        const QRect b = rig.window()->frameGeometry();
        QVERIFY(room.contains(p));
        QVERIFY(room.contains(b));
        QCOMPARE(p.left(), room.left());
        QCOMPARE(b.right(), room.right());
    }
};

QTEST_MAIN(TestBenchPlacement)
#include "tst_bench_placement.moc"
