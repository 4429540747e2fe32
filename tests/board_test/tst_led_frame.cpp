/*
 * Checks the user LED's lamp, button caption and verdict boxes against a scripted board. A test
 * either fixes what GetLed returns with yield(), or lets the board's latch follow SetLed, then
 * refreshes or clicks and compares both the widgets and the recorded board calls. The LED is
 * active low: a reading of 0 means lit. Tests that compare calls after load() clear the log first,
 * because loading reads the board too.
 */
#include "panel_rig.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

using Op = BoardScript::Op;

class TestLedFrame : public QObject
{
    Q_OBJECT

private slots:
    void pictureFollowsTheBoard_data()
    {
        QTest::addColumn<int>("led");
        QTest::addColumn<bool>("lit");
        // Only 0 counts as lit. The rows for 2 and -1 show that other values mean dark, and not
        // just 1.
        QTest::newRow("0 lit") << 0 << true;
        QTest::newRow("1 dark") << 1 << false;
        QTest::newRow("2 dark") << 2 << false;
        QTest::newRow("-1 dark") << -1 << false;
    }
    void pictureFollowsTheBoard()
    {
        QFETCH(int, led);
        QFETCH(bool, lit);
        PanelRig rig;
        MainPanel& p = rig.load();
        // Set after load(), so this value reaches the panel through the RefreshLed call below and
        // not through the start-up reads.
        rig.board->yield(Op::GetLed, led);
        QCOMPARE(p.RefreshLed(), lit);
        // The caption offers the opposite of the present state, so a lit LED reads "Turn LED Off".
        QCOMPARE(named<QPushButton>(p, "btnLED")->text(),
                 lit ? QStringLiteral("Turn LED Off") : QStringLiteral("Turn LED On"));
        QCOMPARE(named<formkit::Shape>(p, "shpLED")->isSolid(), lit);
        // The lamp's colour never changes; only its fill style does.
        QCOMPARE(named<formkit::Shape>(p, "shpLED")->fillColor(), formkit::rgb(0, 255, 0));
    }

    void ledTestTogglesAndPasses_data()
    {
        QTest::addColumn<int>("startLatch");
        QTest::addColumn<QString>("set");
        QTest::newRow("dark LED is lit") << 1 << "SetLed(0)";
        QTest::newRow("lit LED is darkened") << 0 << "SetLed(1)";
    }
    void ledTestTogglesAndPasses()
    {
        QFETCH(int, startLatch);
        QFETCH(QString, set);
        PanelRig rig;
        // The latch is set before loading, so the panel has already drawn this state when the
        // button is clicked.
        rig.board->setLedLatch(startLatch);
        MainPanel& p = rig.load();
        rig.log->clear();
        rig.click(QStringLiteral("btnLED"));
        // One read picks the new level, the write follows, and two more reads come after it. With
        // a latch of 1 the write is SetLed(0).
        QCOMPARE(rig.boardCalls(), (QStringList{"GetLed", set, "GetLed", "GetLed"}));
        QVERIFY(named<QCheckBox>(p, "chkLED", 0)->isChecked());
        QVERIFY(!named<QCheckBox>(p, "chkLED", 1)->isChecked());
        // The test inverts the LED, so a latch that started at 1, dark, ends lit.
        const bool litNow = startLatch != 0;
        QCOMPARE(named<formkit::Shape>(p, "shpLED")->isSolid(), litNow);
        QCOMPARE(named<QPushButton>(p, "btnLED")->text(),
                 litNow ? QStringLiteral("Turn LED Off") : QStringLiteral("Turn LED On"));
    }

    void boardThatIgnoresTheLedFails()
    {
        PanelRig rig;
        // A fixed reading of 1 hides the effect of SetLed. The LED seems to stay dark after the
        // write, which has to end in a Fail.
        rig.board->yield(Op::GetLed, 1);
        MainPanel& p = rig.load();
        named<QCheckBox>(p, "chkLED", 0)->setChecked(true); // a Pass left from an earlier test
        rig.click(QStringLiteral("btnLED"));
        QVERIFY(named<QCheckBox>(p, "chkLED", 1)->isChecked());
        QVERIFY(!named<QCheckBox>(p, "chkLED", 0)->isChecked());
        QCOMPARE(named<QPushButton>(p, "btnLED")->text(), QStringLiteral("Turn LED On"));
    }

    void verdictIsWrittenFailThenPass()
    {
        // Each box is cleared first, and the verdict is written with the winning box first.
        PanelRig rig;
        MainPanel& p = rig.load();
        named<QCheckBox>(p, "chkLED", 1)->setChecked(true);
        QStringList order;
        for (int i = 0; i < 2; ++i) {
            connect(named<QCheckBox>(p, "chkLED", i), &QCheckBox::toggled, &p,
                    [&order, i](bool on) {
                        order << QStringLiteral("%1%2").arg(on ? "+" : "-").arg(i);
                    });
        }
        p.btnLED_Click();
        // toggled fires only on a change. Box 1 was checked, so clearing it gives "-1"; box 0 was
        // already clear, so clearing it gives nothing, and setting it gives "+0".
        QCOMPARE(order, (QStringList{"-1", "+0"}));
    }

    void twoTestsInARowToggleBack()
    {
        PanelRig rig;
        MainPanel& p = rig.load();
        rig.log->clear();
        rig.click(QStringLiteral("btnLED"));
        QVERIFY(named<formkit::Shape>(p, "shpLED")->isSolid());
        rig.click(QStringLiteral("btnLED"));
        QVERIFY(!named<formkit::Shape>(p, "shpLED")->isSolid());
        // The first click writes 0 and the second writes 1, so the board ends as it began.
        QCOMPARE(rig.board->ledLatch(), 1);
        const QStringList expected = {"GetLed", "SetLed(0)", "GetLed", "GetLed",
                                      "GetLed", "SetLed(1)", "GetLed", "GetLed"};
        QCOMPARE(rig.boardCalls(), expected);
        QVERIFY(named<QCheckBox>(p, "chkLED", 0)->isChecked());
        QVERIFY(!named<QCheckBox>(p, "chkLED", 1)->isChecked());
    }
};

QTEST_MAIN(TestLedFrame)
#include "tst_led_frame.moc"
