/*
 * Checks how long the panel waits, what it handles meanwhile, and how it colours and restores a
 * control, against a clock and a scripted board that the test holds. WaitSeconds takes its
 * duration by reference, so the tests read the variable back: clamped to 30, unchanged, or 0 when
 * a guided test ended the wait. Elapsed time says how long a wait took, and the pump count how
 * often it went to the event loop. Tests that depend on the half-second poll timer call load(),
 * while make() gives a panel without those ticks.
 */
#include "panel_rig.h"

#include <QtTest>

#include <cmath>

using Op = BoardScript::Op;

// A test builds a rig of its own for each row, so elapsed time, pump count and board script begin
// afresh and no row depends on another.
class TestWaitHighlight : public QObject
{
    Q_OBJECT

private slots:
    // 30.5 and 1000 come back as 30 while 30 itself is left alone, so the limit is inclusive; 20
    // shows that a shorter wait is untouched.
    void longWaitsAreClampedToThirtySeconds_data()
    {
        QTest::addColumn<float>("asked");
        QTest::addColumn<float>("lasts");
        QTest::newRow("30.5") << 30.5f << 30.0f;
        QTest::newRow("30 stays") << 30.0f << 30.0f;
        QTest::newRow("1000") << 1000.0f << 30.0f;
        QTest::newRow("20") << 20.0f << 20.0f;
    }
    // The expected button reads for 30 s are 61: sixty half-second ticks, and one made before the
    // wait begins.
    void longWaitsAreClampedToThirtySeconds()
    {
        QFETCH(float, asked);
        QFETCH(float, lasts);
        PanelRig rig;
        MainPanel& p = rig.load();
        float duration = asked;
        p.WaitSeconds(duration);
        QCOMPARE(duration, lasts);
        QCOMPARE(rig.time.elapsed(), double(lasts));
        // The poll timer ran inside the wait, twice a second.
        QCOMPARE(rig.board->callCount(Op::GetUserButton), 1 + int(lasts * 2));
    }

    void idleWaitBlocksOnceUntilItsDeadline_data()
    {
        QTest::addColumn<float>("asked");
        QTest::newRow("0.2") << 0.2f;
        QTest::newRow("1") << 1.0f;
        QTest::newRow("2.75") << 2.75f;
    }
    void idleWaitBlocksOnceUntilItsDeadline()
    {
        // With nothing to handle, the wait sleeps in one pump that wakes at the deadline,
        // rather than passing through the loop over and over.
        QFETCH(float, asked);
        PanelRig rig;
        MainPanel& p = rig.make();
        float duration = asked;
        p.WaitSeconds(duration);
        // The count runs from the rig's beginning, so this also requires that make() pumps
        // nothing.
        QCOMPARE(rig.time.pumpCount(), 1);
        // As a double, 0.2f is about 0.200000003, so the time is matched within a millisecond
        // rather than exactly.
        QVERIFY(qAbs(rig.time.elapsed() - asked) < 1e-3);
        QCOMPARE(duration, asked);
    }

    void noWaitAtAllHandlesNoEvent_data()
    {
        QTest::addColumn<float>("asked");
        QTest::newRow("0") << 0.0f;
        QTest::newRow("-1") << -1.0f;
        QTest::newRow("-0.25") << -0.25f;
    }
    void noWaitAtAllHandlesNoEvent()
    {
        QFETCH(float, asked);
        PanelRig rig;
        MainPanel& p = rig.load();
        // The queued call is a probe: it is pending before the wait begins, must still be pending
        // after it, and the processEvents at the end shows that it could have been delivered.
        bool posted = false;
        QMetaObject::invokeMethod(
            &p, [&] { posted = true; }, Qt::QueuedConnection);
        const int pumps = rig.time.pumpCount();
        float duration = asked;
        p.WaitSeconds(duration);
        QCOMPARE(rig.time.pumpCount(), pumps);
        QVERIFY(!posted);
        QCOMPARE(duration, asked);
        QCOMPARE(rig.time.elapsed(), 0.0);
        QCoreApplication::processEvents();
        QVERIFY(posted);
    }

    void eventsAreHandledInsideTheWait()
    {
        PanelRig rig;
        MainPanel& p = rig.load();
        // -1 marks a call that did not run, which cannot be confused with 0.0, the time at which
        // it is expected.
        double postedAt = -1;
        QMetaObject::invokeMethod(
            &p, [&] { postedAt = rig.time.elapsed(); }, Qt::QueuedConnection);
        QList<double> ticks;
        rig.board->yield(Op::GetUserButton, [&](int) {
            ticks << rig.time.elapsed();
            return 1;
        });
        float duration = 2.0f;
        p.WaitSeconds(duration);
        QCOMPARE(postedAt, 0.0);
        // The fourth tick falls due at the very deadline and is still handled before the wait
        // returns.
        QCOMPARE(ticks, (QList<double>{0.5, 1.0, 1.5, 2.0}));
        QCOMPARE(duration, 2.0f);
    }

    void guidedTestEndsTheWaitAfterOneMorePump_data()
    {
        QTest::addColumn<bool>("buttonTest");
        QTest::newRow("button pressed and released") << true;
        QTest::newRow("switches ON, OFF, ON") << false;
    }
    // The poll samples the scripted levels every half second: the button reads 1, 0, 0, 1 at 0.5,
    // 1, 1.5 and 2 s, and the switches 0x00, 0xFF, 0xFF, 0x00. Either test therefore completes at
    // 2 s, three seconds before the wait's own end.
    void guidedTestEndsTheWaitAfterOneMorePump()
    {
        QFETCH(bool, buttonTest);
        PanelRig rig;
        // Each read overwrites this, so it ends up holding the pump in which the completing tick
        // ran.
        int pumpOfTheLastTick = -1;
        if (buttonTest) {
            rig.board->yield(Op::GetUserButton, [&](int) {
                const double t = rig.time.elapsed();
                pumpOfTheLastTick = rig.time.pumpCount();
                return t > 0.9 && t < 1.9 ? 0 : 1;
            });
        } else {
            rig.board->yield(Op::GetDipSwitches, [&](int) {
                const double t = rig.time.elapsed();
                pumpOfTheLastTick = rig.time.pumpCount();
                return t < 0.9 ? 0x00 : t < 1.9 ? 0xFF : 0x00;
            });
        }
        MainPanel& p = rig.load();
        if (buttonTest)
            p.setGuidedTests({.buttonTestActive = -1, .buttonTestState = 0});
        else
            p.setGuidedTests({.dipTestActive = -1, .dipTestState = 0});
        float duration = 5.0f;
        p.WaitSeconds(duration);
        QCOMPARE(duration, 0.0f);
        QCOMPARE(rig.time.elapsed(), 2.0);
        QCOMPARE(buttonTest ? p.state().buttonTestState : p.state().dipTestState,
                 qint16(buttonTest ? 2 : 3));
        // The tick at 2 s completed the test; the wait ended after the pump that followed.
        QCOMPARE(rig.time.pumpCount(), pumpOfTheLastTick + 1);
    }

    // A guided test counts as passed at DIP state 3 or button state 2, and ends the wait only if
    // its active flag is non-zero too; the last two rows have the state without the flag.
    void testAlreadyPassedWhenTheWaitBegins_data()
    {
        QTest::addColumn<qint16>("dipActive");
        QTest::addColumn<qint16>("dipState");
        QTest::addColumn<qint16>("buttonActive");
        QTest::addColumn<qint16>("buttonState");
        QTest::addColumn<bool>("endsEarly");
        QTest::newRow("DIP test passed")
            << qint16(-1) << qint16(3) << qint16(0) << qint16(0) << true;
        QTest::newRow("button test passed")
            << qint16(0) << qint16(0) << qint16(-1) << qint16(2) << true;
        QTest::newRow("any non-zero counts as active")
            << qint16(1) << qint16(3) << qint16(0) << qint16(0) << true;
        QTest::newRow("DIP state 3 but inactive")
            << qint16(0) << qint16(3) << qint16(0) << qint16(0) << false;
        QTest::newRow("button state 2 but inactive")
            << qint16(0) << qint16(0) << qint16(0) << qint16(2) << false;
    }
    void testAlreadyPassedWhenTheWaitBegins()
    {
        QFETCH(qint16, dipActive);
        QFETCH(qint16, dipState);
        QFETCH(qint16, buttonActive);
        QFETCH(qint16, buttonState);
        QFETCH(bool, endsEarly);
        PanelRig rig;
        MainPanel& p = rig.make();
        p.setGuidedTests({.buttonTestActive = buttonActive,
                          .buttonTestState = buttonState,
                          .dipTestActive = dipActive,
                          .dipTestState = dipState});
        const int pumps = rig.time.pumpCount();
        float duration = 20.0f;
        p.WaitSeconds(duration);
        if (endsEarly) {
            // Unlike a wait of zero length, which pumps nothing, this one goes through one pump
            // before it ends, though no time passes.
            QCOMPARE(rig.time.pumpCount(), pumps + 1);
            QCOMPARE(duration, 0.0f);
            QCOMPARE(rig.time.elapsed(), 0.0);
        } else {
            QCOMPARE(duration, 20.0f);
            QCOMPARE(rig.time.elapsed(), 20.0);
        }
    }

    void clockStepsDoNotChangeAWaitsLength_data()
    {
        // A step of 0 leaves the time of day running on by itself: begun at 86398, a 5 s wait ends
        // 3 s past midnight.
        QTest::addColumn<double>("startOfDay");
        QTest::addColumn<double>("stepAt");
        QTest::addColumn<double>("step");
        // The wait measures elapsed time, so whatever the time of day does, it lasts 5 s.
        QTest::newRow("across midnight, begun 2 s before") << 86398.0 << 1.0 << 0.0;
        QTest::newRow("across midnight, begun 10 s before") << 86390.0 << 1.0 << 0.0;
        QTest::newRow("begun at 0") << 0.0 << 1.0 << 0.0;
        QTest::newRow("stepped back an hour") << 36000.0 << 2.0 << -3600.0;
        QTest::newRow("stepped forward an hour") << 36000.0 << 2.0 << 3600.0;
        QTest::newRow("stepped back past midnight") << 10.0 << 2.0 << -60.0;
        QTest::newRow("stepped forward past midnight") << 86395.0 << 0.5 << 30.0;
    }
    void clockStepsDoNotChangeAWaitsLength()
    {
        QFETCH(double, startOfDay);
        QFETCH(double, stepAt);
        QFETCH(double, step);
        PanelRig rig(startOfDay);
        MainPanel& p = rig.load();
        rig.time.at(stepAt, [&] { rig.time.stepClock(step); });
        float duration = 5.0f;
        p.WaitSeconds(duration);
        QVERIFY2(qAbs(rig.time.elapsed() - 5.0) < 0.01,
                 qPrintable(QString::number(rig.time.elapsed())));
        QCOMPARE(duration, 5.0f);
        // The time of day did move as stepped.
        const double day =
            std::fmod(std::fmod(startOfDay + 5.0 + step, 86400.0) + 86400.0, 86400.0);
        // fmod keeps the sign of its first argument, so a day is added before the second call: 10
        // + 5 - 60 gives -45, which becomes 86355.
        QVERIFY(qAbs(rig.time.secondsSinceMidnight() - day) < 0.01);
    }

    void closingInsideAWaitUnwindsIt()
    {
        PanelRig rig;
        MainPanel& p = rig.load();
        // 1.25 s lies between the ticks at 1 and 1.5 s, so the elapsed time below shows the wait
        // ending at the close itself and not at the next tick.
        rig.time.at(1.25, [&] { p.close(); });
        float duration = 5.0f;
        QVERIFY_THROWS_EXCEPTION(formkit::Abandoned, p.WaitSeconds(duration));
        QCOMPARE(rig.time.elapsed(), 1.25);
        QVERIFY(p.isGone());
        // A wait begun afterwards returns at once in the same way.
        const int pumps = rig.time.pumpCount();
        duration = 1.0f;
        QVERIFY_THROWS_EXCEPTION(formkit::Abandoned, p.WaitSeconds(duration));
        QCOMPARE(rig.time.pumpCount(), pumps);
    }

    void highlightAndRestore_data()
    {
        QTest::addColumn<qint16>("on");
        QTest::newRow("True (-1)") << qint16(-1);
        QTest::newRow("1") << qint16(1);
        QTest::newRow("2") << qint16(2);
    }
    void highlightAndRestore()
    {
        QFETCH(qint16, on);
        PanelRig rig;
        MainPanel& p = rig.make();
        const formkit::OleColor before = named<formkit::Frame>(p, "frmUserLED")->backColor();
        p.HighlightStage(named<formkit::Frame>(p, "frmUserLED"), on);
        QCOMPARE(named<formkit::Frame>(p, "frmUserLED")->backColor(),
                 formkit::SystemColor::InfoBackground);
        QCOMPARE(named<formkit::Frame>(p, "frmUserLED")->palette().color(QPalette::Window),
                 formkit::toQColor(formkit::SystemColor::InfoBackground));
        QCOMPARE(p.state().savedBackColor, before);
        p.HighlightStage(named<formkit::Frame>(p, "frmUserLED"), 0);
        QCOMPARE(named<formkit::Frame>(p, "frmUserLED")->backColor(), before);
    }

    // With no highlight before it, the restore uses the saved colour's starting value, 0, which as
    // an OleColor is black.
    void restoreBeforeAnyHighlightGivesBlack()
    {
        PanelRig rig;
        MainPanel& p = rig.make();
        p.HighlightStage(named<formkit::Frame>(p, "frm7Segment"), 0);
        QCOMPARE(named<formkit::Frame>(p, "frm7Segment")->backColor(), formkit::OleColor(0));
        QCOMPARE(named<formkit::Frame>(p, "frm7Segment")->palette().color(QPalette::Window),
                 QColor(0, 0, 0));
    }

    // There is one saved colour for the whole panel. The second highlight overwrites the first
    // frame's colour with rgb(10, 20, 30), so restoring frmUserLED gives it the colour of
    // frmUserButton.
    void twoHighlightsWithoutARestore()
    {
        PanelRig rig;
        MainPanel& p = rig.make();
        named<formkit::Frame>(p, "frmUserButton")->setBackColor(formkit::rgb(10, 20, 30));
        p.HighlightStage(named<formkit::Frame>(p, "frmUserLED"), -1);
        p.HighlightStage(named<formkit::Frame>(p, "frmUserButton"), -1);
        QCOMPARE(p.state().savedBackColor, formkit::rgb(10, 20, 30));
        p.HighlightStage(named<formkit::Frame>(p, "frmUserLED"), 0);
        QCOMPARE(named<formkit::Frame>(p, "frmUserLED")->backColor(), formkit::rgb(10, 20, 30));
    }

    void anyControlWithABackColorCanBeHighlighted()
    {
        PanelRig rig;
        MainPanel& p = rig.make();
        // Passed as a plain QObject, the label shows that HighlightStage finds the colour on the
        // object at run time and is not bound to frames.
        QObject* generic = named<formkit::Label>(p, "lblSerialStatus");
        p.HighlightStage(generic, -1);
        QCOMPARE(named<formkit::Label>(p, "lblSerialStatus")->backColor(),
                 formkit::SystemColor::InfoBackground);
    }
};

QTEST_MAIN(TestWaitHighlight)
#include "tst_wait_highlight.moc"
