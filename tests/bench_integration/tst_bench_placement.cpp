// Where the bench window goes beside the test panel (the rule itself is tested with formkit).
// The real windows run on offscreen screens of known sizes, which CTest gives through the
// platform's configuration file (screens.json).
#include "bench_rig.h"

#include "components/virtual_board/bench/bench_window.h"
#include "kits/programkit_core/timing.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

namespace {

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
        // The bench gave way: narrower, scrolling, beside the panel.
        QVERIFY(apart(p, b));
        QCOMPARE(rig.panel->size(), rig.panel->minimumSize());
        QVERIFY(b.width() < rig.window()->sizeHint().width());
    }
};

QTEST_MAIN(TestBenchPlacement)
#include "tst_bench_placement.moc"
