// Run All on a screen smaller than the panel (the offscreen screen at scale 2), where the
// panel's controls scroll: each stage, as it is highlighted, is scrolled into sight whole,
// so its prompt and its controls are there to be read.
#include "panel_rig.h"
#include "run_all_times.h"

#include "kits/formkit/controls.h"
#include "kits/programkit/placement.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

namespace {

using T = RunAllTimes;

// The highlighted frames, each said to be in sight or not.
QString highlighted(MainPanel& panel)
{
    auto* area = panel.findChild<QScrollArea*>(QStringLiteral("scrollArea"));
    if (!area)
        return QStringLiteral("no scrolling area");
    QStringList seen;
    for (const formkit::Frame* frame : panel.findChildren<formkit::Frame*>()) {
        if (frame->backColor() != formkit::SystemColor::InfoBackground)
            continue;
        const QRect at(frame->mapTo(area->viewport(), QPoint()), frame->size());
        seen << frame->objectName() + (area->viewport()->rect().contains(at)
                                           ? QStringLiteral(" in sight")
                                           : QStringLiteral(" out of sight"));
    }
    return seen.join(QStringLiteral(", "));
}

} // namespace

class TestRunAllSmallScreen : public QObject
{
    Q_OBJECT

private slots:
    void eachStageIsScrolledIntoSight()
    {
        PanelRig rig;
        MainPanel& panel = rig.make();
        formkit::scrollWhenLargerThanScreen(&panel);
        panel.load();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        auto* area = panel.findChild<QScrollArea*>(QStringLiteral("scrollArea"));
        QVERIFY2(area, "the panel is larger than this screen and scrolls");
        // Scrolled as far as it goes the other way from each stage in turn.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        area->horizontalScrollBar()->setValue(0);

        const RunAllTimes n;
        const QList<QPair<double, QString>> moments = {
            {T::kLedPause / 2, QStringLiteral("frmUserLED in sight")},
            {T::kButtonStageStart + 2.0, QStringLiteral("frmUserButton in sight")},
            {n.dipStageStart() + 3.8, QStringLiteral("frmDIPSwitch in sight")},
            {n.displayStep(3) + 0.5, QStringLiteral("frm7Segment in sight")},
            {n.serialRunStart(0) + 2.6, QStringLiteral("frmSerialPort in sight")},
        };
        QStringList seen, expected;
        for (const auto& [t, shown] : moments) {
            rig.time.at(t, [&, t] {
                seen << QString::number(t, 'f', 1) + u' ' + highlighted(panel);
                // The person scrolls away again before the next stage.
                area->verticalScrollBar()->setValue(
                    t < n.dipStageStart() ? area->verticalScrollBar()->maximum() : 0);
                area->horizontalScrollBar()->setValue(
                    t < n.dipStageStart() ? area->horizontalScrollBar()->maximum() : 0);
            });
            expected << QString::number(t, 'f', 1) + u' ' + shown;
        }
        named<QPushButton>(panel, "btnRunAll")->click();
        QCOMPARE(seen, expected);
    }
};

int main(int argc, char** argv)
{
    // The offscreen screen of 800 x 600 at scale 2: 400 x 300, smaller than the panel.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestRunAllSmallScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_run_all_small_screen.moc"
