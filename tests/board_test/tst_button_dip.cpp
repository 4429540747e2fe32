/*
 * Checks how the panel turns polled button and switch readings into pictures, captions and the
 * progress of the two guided tests. A test scripts the board's answers, loads a PanelRig and
 * either looks at once or advances virtual time, half a second to a poll. Loading already polls
 * once, so a yield set before load() shapes the first picture, while one set after it starts with
 * the second call. Expected states and prompts are compared tick by tick.
 */
#include "panel_rig.h"

#include <QtTest>

using Op = BoardScript::Op;

class TestButtonDip : public QObject
{
    Q_OBJECT

private slots:
    void buttonCaps_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("pressed");
        // Just 0 counts as pressed; the rows with 2 and -1 pin down that other values are drawn as
        // released.
        QTest::newRow("0 pressed") << 0 << true;
        QTest::newRow("1 released") << 1 << false;
        QTest::newRow("2 drawn released") << 2 << false;
        QTest::newRow("-1 drawn released") << -1 << false;
    }
    void buttonCaps()
    {
        QFETCH(int, button);
        QFETCH(bool, pressed);
        PanelRig rig;
        MainPanel& p = rig.load();
        // Set after load(), so the panel has been drawn with the default released button and the
        // direct poll below has to change it.
        rig.board->yield(Op::GetUserButton, button);
        QCOMPARE(p.PollUserButton(), pressed);
        QCOMPARE(named<formkit::Shape>(p, "shpBtnUp")->isHidden(), pressed);
        // The lower cap stays shown in both states; pressing only hides the upper one.
        QVERIFY(!named<formkit::Shape>(p, "shpBtnDown")->isHidden());
        QCOMPARE(named<formkit::Label>(p, "lblBtnTest")->text(),
                 pressed ? QStringLiteral("Release Button") : QStringLiteral("Press User Button"));
        // The prompt's caption follows the button; showing it is the sequence's business.
        QVERIFY(named<formkit::Label>(p, "lblBtnTest")->isHidden());
    }

    void capsShareTheBaseLine()
    {
        PanelRig rig;
        // make() is enough here: the geometry is in place before the panel is loaded.
        MainPanel& p = rig.make();
        QCOMPARE(named<formkit::Shape>(p, "shpBtnUp")->geometry().bottom(),
                 named<formkit::Shape>(p, "shpBtnDown")->geometry().bottom());
    }

    void knobs_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("switchesOn"); // switch numbers 1..8
        // Bit n - 1 belongs to switch n and a clear bit means ON. 0xAA is 10101010, with bits 0,
        // 2, 4 and 6 clear, so switches 1, 3, 5 and 7 are ON. Bits above the low byte do not
        // count: 0x1F00 reads as 0 and -1 as 0xFF.
        QTest::newRow("0 all ON") << 0 << "12345678";
        QTest::newRow("0x1F00 all ON") << 0x1F00 << "12345678";
        QTest::newRow("0xFF all OFF") << 0xFF << "";
        QTest::newRow("-1 all OFF") << -1 << "";
        QTest::newRow("0xFE only switch 1 ON") << 0xFE << "1";
        QTest::newRow("0x01 only switch 1 OFF") << 0x01 << "2345678";
        QTest::newRow("0x7F only switch 8 ON") << 0x7F << "8";
        QTest::newRow("0xAA odd switches ON") << 0xAA << "1357";
        QTest::newRow("smallest value") << int(0x80000000) << "12345678";
    }
    void knobs()
    {
        QFETCH(int, bits);
        QFETCH(QString, switchesOn);
        PanelRig rig;
        rig.board->yield(Op::GetDipSwitches, bits);
        rig.board->yield(Op::GetUserButton, 1);
        MainPanel& p = rig.load();
        for (int n = 1; n <= 8; ++n) {
            const bool on = switchesOn.contains(QString::number(n));
            // The panel's order runs against the switch numbers: switch 1 is dipOn[7] with shapes
            // 14 and 15, switch 8 is dipOn[0] with shapes 0 and 1.
            const int j = 8 - n;
            const QString what = QStringLiteral("switch %1").arg(n);
            QVERIFY2(p.state().dipOn[std::size_t(j)] == (on ? -1 : 0), qPrintable(what));
            QVERIFY2(named<formkit::Shape>(p, "shpDIPSwitch", 16 - 2 * n)->isHidden() == !on,
                     qPrintable(what));
            QVERIFY2(named<formkit::Shape>(p, "shpDIPSwitch", 17 - 2 * n)->isHidden() == on,
                     qPrintable(what));
            // isHidden() above tells only about the shape's own flag; isVisible() also needs its
            // parents to be on screen.
            QVERIFY2(
                rig.control(QStringLiteral("shpDIPSwitch[%1]").arg(on ? 16 - 2 * n : 17 - 2 * n))
                    ->isVisible(),
                qPrintable(what));
        }
        QCOMPARE(p.state().dipOn[8], qint16(0));
    }

    void knobOfSwitchOneSitsInTheLeftColumn()
    {
        PanelRig rig;
        // Bit 0 alone is set, so switch 1 is OFF and shows shape 15, while the other seven are ON
        // and show their even shapes.
        rig.board->yield(Op::GetDipSwitches, 0x01);
        MainPanel& p = rig.load();
        QVERIFY(!named<formkit::Shape>(p, "shpDIPSwitch", 15)->isHidden());
        QVERIFY(named<formkit::Shape>(p, "shpDIPSwitch", 14)->isHidden());
        for (int i = 0; i < 14; ++i) {
            QVERIFY(named<formkit::Shape>(p, "shpDIPSwitch", i)->x() >
                    named<formkit::Shape>(p, "shpDIPSwitch", 15)->x());
            QCOMPARE(named<formkit::Shape>(p, "shpDIPSwitch", i)->isHidden(), i % 2 == 1);
        }
        QCOMPARE(named<formkit::Label>(p, "Label13", 7)->text(), QStringLiteral("1"));
        QCOMPARE(named<formkit::Label>(p, "Label13", 7)->x(),
                 named<formkit::Shape>(p, "shpDIPSwitch", 15)->x());
    }

    void oneTickReadsButtonThenSwitches()
    {
        PanelRig rig;
        rig.load();
        // Drops the calls made by loading, so the record holds only what the ticks add.
        rig.log->clear();
        rig.time.advance(0.5);
        QCOMPARE(rig.boardCalls(), (QStringList{"GetUserButton", "GetDipSwitches"}));
        rig.time.advance(0.5);
        QCOMPARE(rig.boardCalls().size(), 4);
    }

    void picturesFollowTheBoardWithNoTestActive()
    {
        PanelRig rig;
        // The switch-over at 0.9 lies between the ticks at 0.5 and 1.0, so the first sees a
        // released button and the second a pressed one, with no reading on the boundary.
        rig.board->yield(Op::GetUserButton, [&](int) { return rig.time.elapsed() < 0.9 ? 1 : 0; });
        rig.board->yield(Op::GetDipSwitches,
                         [&](int) { return rig.time.elapsed() < 0.9 ? 0xFF : 0x00; });
        MainPanel& p = rig.load();
        rig.time.advance(0.5);
        QVERIFY(!named<formkit::Shape>(p, "shpBtnUp")->isHidden());
        QVERIFY(named<formkit::Shape>(p, "shpDIPSwitch", 0)->isHidden());
        rig.time.advance(0.5);
        QVERIFY(named<formkit::Shape>(p, "shpBtnUp")->isHidden());
        QCOMPARE(named<formkit::Label>(p, "lblBtnTest")->text(), QStringLiteral("Release Button"));
        QVERIFY(!named<formkit::Shape>(p, "shpDIPSwitch", 0)->isHidden());
        // Inactive tests keep their states; the DIP caption is not written.
        QCOMPARE(p.state().buttonTestState, qint16(0));
        QCOMPARE(p.state().dipTestState, qint16(0));
        QCOMPARE(named<formkit::Label>(p, "lblDIPTest")->text(),
                 QStringLiteral("Set all switches ON"));
    }

    void buttonTestStates_data()
    {
        QTest::addColumn<QList<int>>("readings"); // one per tick
        QTest::addColumn<QList<int>>("states");   // after each tick
        // State 0 waits for a press, 1 for the release and 2 is final. In this row the first
        // reading, 1, changes nothing, the 0 moves to state 1, the second 0 holds it there and the
        // last 1 completes the test.
        QTest::newRow("press then release") << QList<int>{1, 0, 0, 1} << QList<int>{0, 1, 1, 2};
        QTest::newRow("held down from the start") << QList<int>{0, 1} << QList<int>{1, 2};
        // A reading of 2 is neither press nor release, so it moves the test out of neither state.
        QTest::newRow("2 never completes") << QList<int>{0, 2, 2, 1} << QList<int>{1, 1, 1, 2};
        QTest::newRow("2 before a press is no press") << QList<int>{2, 1} << QList<int>{0, 0};
        QTest::newRow("one transition per tick")
            << QList<int>{0, 1, 0, 1} << QList<int>{1, 2, 2, 2};
        QTest::newRow("kept down") << QList<int>{0, 0, 0, 0} << QList<int>{1, 1, 1, 1};
    }
    void buttonTestStates()
    {
        QFETCH(QList<int>, readings);
        QFETCH(QList<int>, states);
        PanelRig rig;
        MainPanel& p = rig.load();
        // Started after load(), so the poll made while loading cannot advance the test. -1 means
        // active.
        p.setGuidedTests({.buttonTestActive = -1, .buttonTestState = 0});
        // Loading made call 1, so the first tick is call 2 and takes readings[0]. A further poll
        // per tick would shift the readings and run past the list's end.
        rig.board->yield(Op::GetUserButton, [&](int call) { return readings.at(call - 2); });
        QList<int> seen;
        for (qsizetype i = 0; i < readings.size(); ++i) {
            rig.time.advance(0.5);
            seen << p.state().buttonTestState;
        }
        QCOMPARE(seen, states);
    }

    void inactiveButtonTestDoesNotMove()
    {
        PanelRig rig;
        MainPanel& p = rig.load();
        // Calls 2 to 5 read 0, 1, 0, 1: two full presses in four ticks, which would finish the
        // test if it were active.
        rig.board->yield(Op::GetUserButton, [&](int call) { return call % 2; });
        rig.time.advance(2.0);
        QCOMPARE(p.state().buttonTestState, qint16(0));
    }

    void dipTestStates_data()
    {
        QTest::addColumn<QList<int>>("readings"); // one per tick
        QTest::addColumn<QList<int>>("states");   // after each tick
        QTest::addColumn<QStringList>("prompts"); // after each tick
        const QString on = QStringLiteral("Set all switches ON");
        const QString off = QStringLiteral("Set all switches OFF");
        // States 0, 1 and 2 wait for all ON, all OFF and all ON again; 3 is final. The third tick
        // begins in state 1 and so prompts for OFF, though its reading of 0xFF already moves the
        // test to state 2.
        QTest::newRow("ON, OFF, ON")
            << QList<int>{0xFF, 0x00, 0xFF, 0x00, 0x00} << QList<int>{0, 1, 2, 3, 3}
            << QStringList{on, on, off, on, on};
        // The prompt names the goal of the state the tick began in, so the next goal shows
        // one tick after this one is reached.
        QTest::newRow("already all ON")
            << QList<int>{0x00, 0x00, 0xFF} << QList<int>{1, 1, 2} << QStringList{on, off, off};
        // 0x01 leaves switch 1 OFF and 0x80 leaves switch 8 OFF, so neither end of the byte may be
        // overlooked.
        QTest::newRow("one switch short")
            << QList<int>{0x01, 0x80, 0x00} << QList<int>{0, 0, 1} << QStringList{on, on, on};
        // The low bytes are 0x00, 0xFF and 0x00, which walk through the three goals in three
        // ticks.
        QTest::newRow("high bits are ignored")
            << QList<int>{0x7F00, -1, 0x100} << QList<int>{1, 2, 3} << QStringList{on, off, on};
    }
    void dipTestStates()
    {
        QFETCH(QList<int>, readings);
        QFETCH(QList<int>, states);
        QFETCH(QStringList, prompts);
        PanelRig rig;
        MainPanel& p = rig.load();
        p.setGuidedTests({.dipTestActive = -1, .dipTestState = 0});
        // The caption already reads "Set all switches ON" after loading, so without this text the
        // first prompt would match even if the tick wrote nothing.
        named<formkit::Label>(p, "lblDIPTest")->setText(QStringLiteral("left from before"));
        rig.board->yield(Op::GetDipSwitches, [&](int call) { return readings.at(call - 2); });
        QList<int> seenStates;
        QStringList seenPrompts;
        for (qsizetype i = 0; i < readings.size(); ++i) {
            rig.time.advance(0.5);
            seenStates << p.state().dipTestState;
            seenPrompts << named<formkit::Label>(p, "lblDIPTest")->text();
        }
        QCOMPARE(seenStates, states);
        QCOMPARE(seenPrompts, prompts);
    }

    void finalOrUnknownDipStateLeavesThePrompt_data()
    {
        QTest::addColumn<qint16>("state");
        QTest::newRow("3") << qint16(3);
        QTest::newRow("7") << qint16(7);
        QTest::newRow("-1") << qint16(-1);
    }
    void finalOrUnknownDipStateLeavesThePrompt()
    {
        QFETCH(qint16, state);
        PanelRig rig;
        MainPanel& p = rig.load();
        p.setGuidedTests({.dipTestActive = -1, .dipTestState = state});
        named<formkit::Label>(p, "lblDIPTest")->setText(QStringLiteral("as it was"));
        // All ON would complete state 0 or 2, so a state that stays put over the two ticks below
        // was really left alone.
        rig.board->yield(Op::GetDipSwitches, 0);
        rig.time.advance(1.0);
        QCOMPARE(p.state().dipTestState, state);
        QCOMPARE(named<formkit::Label>(p, "lblDIPTest")->text(), QStringLiteral("as it was"));
    }
};

// Supplies main() with an application object, which widgets need. The include after it brings in
// the meta-object code, required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestButtonDip)
#include "tst_button_dip.moc"
