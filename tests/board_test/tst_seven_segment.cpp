/*
 * Checks the on-screen seven-segment digits and the display test through the loaded panel, with
 * the board scripted by PanelRig. Values go out through WriteSevenSegDigit and are read back from
 * the board, and it is the value read back that gets drawn. litSegments turns the drawn lines into
 * letters to compare. The display test counts digit 0 up and digit 1 down, one step a second for
 * sixteen seconds on the rig's clock, so a time such as 2.5 lies in the middle of step 2.
 */
#include "panel_rig.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

using Op = BoardScript::Op;

namespace {

// The on-screen digit as the letters of its lit segments ("abdeg"), checking on the way
// that every segment has exactly the lit or the unlit look.
QString litSegments(MainPanel& p, int digit)
{
    QString lit;
    for (int k = 0; k < 7; ++k) {
        // The lines of both digits form one group, seven to a digit: segment c of digit 1 is 1 * 7
        // + 2 = 9.
        formkit::Line* line = named<formkit::Line>(p, "segment", digit * 7 + k);
        const bool isLit =
            line->borderWidth() == 3 && line->borderColor() == formkit::rgb(255, 0, 0);
        const bool isUnlit =
            line->borderWidth() == 1 && line->borderColor() == formkit::rgb(0, 0, 0);
        // A line with, say, the red colour but the thin border is neither. The text returned
        // cannot equal any list of letters, so the caller's comparison fails and names the line.
        if (!isLit && !isUnlit)
            return QStringLiteral("segment %1 neither lit nor unlit").arg(digit * 7 + k);
        if (isLit)
            lit += QLatin1Char(char('a' + k));
    }
    return lit;
}

// The board calls of step i: both digits are written and read back, with values that add up to 15.
// Step 2 writes 2 to digit 0 and 13 to digit 1.
QStringList displayStep(int i)
{
    return {QStringLiteral("SetSevenSegDigit(0,%1)").arg(i), QStringLiteral("GetSevenSegDigit(0)"),
            QStringLiteral("SetSevenSegDigit(1,%1)").arg(15 - i),
            QStringLiteral("GetSevenSegDigit(1)")};
}

} // namespace

class TestSevenSegment : public QObject
{
    Q_OBJECT

private slots:
    void glyphsOnScreen_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("lit");
        const char* table[16] = {"abcdef", "bc",    "abdeg",   "abcdg",  "bcfg",   "acdfg",
                                 "acdefg", "abc",   "abcdefg", "abcdfg", "abcefg", "cdefg",
                                 "adef",   "bcdeg", "adefg",   "aefg"};
        for (int v = 0; v < 16; ++v)
            QTest::addRow("%X", v) << v << QString::fromLatin1(table[v]);
        QTest::newRow("16 blank") << 16 << QString();
        QTest::newRow("-1 blank") << -1 << QString();
    }
    void glyphsOnScreen()
    {
        QFETCH(int, value);
        QFETCH(QString, lit);
        for (int digit = 0; digit < 2; ++digit) {
            PanelRig rig;
            // Set before the load, because loading reads the board and draws what it finds; the
            // glyph is checked once before ShowSevenSegDigit is called here at all.
            rig.board->setDigitWritten(digit, value);
            MainPanel& p = rig.load();
            QCOMPARE(litSegments(p, digit), lit);
            QCOMPARE(litSegments(p, 1 - digit), QStringLiteral("abcdef")); // the other shows 0
            rig.log->clear();
            QCOMPARE(p.ShowSevenSegDigit(digit), value);
            QCOMPARE(rig.boardCalls(),
                     QStringList{QStringLiteral("GetSevenSegDigit(%1)").arg(digit)});
        }
    }

    void startingLookUntilTheFirstDraw()
    {
        PanelRig rig;
        MainPanel& p = rig.make();
        const QList<formkit::Line*> segments = controlGroup<formkit::Line>(p, "segment");
        for (formkit::Line* line : segments) {
            QCOMPARE(line->borderWidth(), 1);
            QCOMPARE(line->borderColor(), formkit::SystemColor::WindowText);
        }
        // The loop above would pass on an empty group, so the count of two digits with seven
        // segments each is what gives it weight.
        QCOMPARE(segments.size(), 14);
    }

    // Starts from 8, which lights all seven segments, so any segment a redraw forgets to put out
    // shows up in the 1 and then in the blank.
    void redrawLeavesNothingOfTheOldGlyph()
    {
        PanelRig rig;
        rig.board->setDigitWritten(0, 8);
        MainPanel& p = rig.load();
        QCOMPARE(litSegments(p, 0), QStringLiteral("abcdefg"));
        rig.board->setDigitWritten(0, 1);
        p.ShowSevenSegDigit(0);
        QCOMPARE(litSegments(p, 0), QStringLiteral("bc"));
        rig.board->setDigitWritten(0, 16);
        p.ShowSevenSegDigit(0);
        QCOMPARE(litSegments(p, 0), QString());
    }

    // An argument out of range becomes 0 and is not held at the nearest limit: value 16 is written
    // as 0, not 15, and digit 2 means digit 0, not 1.
    void outOfRangeArguments_data()
    {
        QTest::addColumn<int>("digit");
        QTest::addColumn<int>("value");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("digit 2 becomes 0")
            << 2 << 5 << QStringList{"SetSevenSegDigit(0,5)", "GetSevenSegDigit(0)"};
        QTest::newRow("digit -1 becomes 0")
            << -1 << 9 << QStringList{"SetSevenSegDigit(0,9)", "GetSevenSegDigit(0)"};
        QTest::newRow("value 16 becomes 0")
            << 1 << 16 << QStringList{"SetSevenSegDigit(1,0)", "GetSevenSegDigit(1)"};
        QTest::newRow("value -3 becomes 0")
            << 1 << -3 << QStringList{"SetSevenSegDigit(1,0)", "GetSevenSegDigit(1)"};
    }
    void outOfRangeArguments()
    {
        QFETCH(int, digit);
        QFETCH(int, value);
        QFETCH(QStringList, calls);
        PanelRig rig;
        MainPanel& p = rig.load();
        rig.log->clear();
        p.WriteSevenSegDigit(digit, value);
        QCOMPARE(rig.boardCalls(), calls);
        // The read-back matches the value actually written.
        QVERIFY(!named<QCheckBox>(p, "chk7Seg", 1)->isChecked());
        // A matching single write does not tick Pass either; that is left to the whole display
        // test.
        QVERIFY(!named<QCheckBox>(p, "chk7Seg", 0)->isChecked());
    }

    void showWithAnOutOfRangeDigitReadsDigitZero()
    {
        PanelRig rig;
        MainPanel& p = rig.load();
        rig.board->setDigitWritten(0, 7);
        rig.log->clear();
        QCOMPARE(p.ShowSevenSegDigit(5), 7);
        QCOMPARE(rig.boardCalls(), QStringList{"GetSevenSegDigit(0)"});
        QCOMPARE(litSegments(p, 0), QStringLiteral("abc"));
    }

    void mismatchChecksFailAndShowsTheReadBack()
    {
        PanelRig rig;
        MainPanel& p = rig.load();
        // The board answers -1 where 4 was written. The mismatch ticks Fail, and the digit goes
        // blank because the answer is drawn, not the 4.
        rig.board->yield(Op::GetSevenSegDigit, -1);
        p.WriteSevenSegDigit(1, 4);
        QVERIFY(named<QCheckBox>(p, "chk7Seg", 1)->isChecked());
        QVERIFY(!named<QCheckBox>(p, "chk7Seg", 0)->isChecked());
        QCOMPARE(litSegments(p, 1), QString());
    }

    void displayTestCountsBothDigits()
    {
        PanelRig rig;
        MainPanel& p = rig.load();
        rig.log->clear();
        QList<double> stepTimes;
        rig.board->onCall = [&](const QString& call) {
            // Only writes to digit 0 are noted, which gives one time per step, 16 in all, although
            // 32 digits are written.
            if (call.startsWith(QLatin1String("SetSevenSegDigit(0,")))
                stepTimes << rig.time.elapsed();
        };
        rig.click(QStringLiteral("btn7Seg"));

        QStringList expected;
        const QStringList tick = {"GetUserButton", "GetDipSwitches"};
        for (int i = 0; i < 16; ++i)
            expected << displayStep(i) << tick << tick;
        QCOMPARE(rig.boardCalls(), expected);
        QCOMPARE(stepTimes.size(), 16);
        for (int i = 0; i < 16; ++i)
            QCOMPARE(stepTimes[i], double(i));
        QCOMPARE(rig.time.elapsed(), 16.0);
        QVERIFY(named<QCheckBox>(p, "chk7Seg", 0)->isChecked());
        QVERIFY(!named<QCheckBox>(p, "chk7Seg", 1)->isChecked());
        QCOMPARE(litSegments(p, 0), QStringLiteral("aefg"));   // F
        QCOMPARE(litSegments(p, 1), QStringLiteral("abcdef")); // 0
        QVERIFY(named<QPushButton>(p, "btn7Seg")->isEnabled());
    }

    void oneStepOnScreen()
    {
        PanelRig rig;
        MainPanel& p = rig.load();
        QStringList shown;
        rig.time.at(2.5, [&] { shown << litSegments(p, 0) << litSegments(p, 1); });
        rig.click(QStringLiteral("btn7Seg"));
        QCOMPARE(shown, (QStringList{"abdeg", "bcdeg"})); // step 2: 2 and d
    }

    void boardThatDropsOneValueFailsButRunsEveryStep()
    {
        PanelRig rig;
        rig.board->setReadBack([](std::int32_t digit, std::int32_t written) {
            // Digit 1 is also given a 9, in step 6 (15 - 6), but reads back correctly. The first
            // mismatch therefore comes in step 9, between the looks at 8.5 and 9.5.
            return digit == 0 && written == 9 ? 8 : written;
        });
        MainPanel& p = rig.load();
        bool failAtStep9 = false;
        rig.time.at(9.5, [&] { failAtStep9 = named<QCheckBox>(p, "chk7Seg", 1)->isChecked(); });
        // Starts as true, the wrong answer, so the test fails if the scheduled look does not run.
        bool failBeforeStep9 = true;
        rig.time.at(8.5, [&] { failBeforeStep9 = named<QCheckBox>(p, "chk7Seg", 1)->isChecked(); });
        rig.click(QStringLiteral("btn7Seg"));
        QVERIFY(!failBeforeStep9);
        QVERIFY(failAtStep9);
        QCOMPARE(rig.board->callCount(Op::SetSevenSegDigit), 32);
        QVERIFY(named<QCheckBox>(p, "chk7Seg", 1)->isChecked());
        QVERIFY(!named<QCheckBox>(p, "chk7Seg", 0)->isChecked());
    }

    void earlierVerdictsAreNotCleared_data()
    {
        QTest::addColumn<bool>("passBefore");
        QTest::addColumn<bool>("failBefore");
        QTest::addColumn<bool>("goodBoard");
        QTest::addColumn<bool>("passAfter");
        QTest::addColumn<bool>("failAfter");
        QTest::newRow("fail left blocks pass") << false << true << true << false << true;
        // A row never holds both ticks: the failing run's Fail replaces the Pass.
        QTest::newRow("pass left goes on a failing run") << true << false << false << false << true;
        QTest::newRow("clean good run passes") << false << false << true << true << false;
    }
    void earlierVerdictsAreNotCleared()
    {
        QFETCH(bool, passBefore);
        QFETCH(bool, failBefore);
        QFETCH(bool, goodBoard);
        QFETCH(bool, passAfter);
        QFETCH(bool, failAfter);
        PanelRig rig;
        if (!goodBoard)
            rig.board->setReadBack([](std::int32_t, std::int32_t) { return 16; });
        MainPanel& p = rig.load();
        named<QCheckBox>(p, "chk7Seg", 0)->setChecked(passBefore);
        named<QCheckBox>(p, "chk7Seg", 1)->setChecked(failBefore);
        rig.click(QStringLiteral("btn7Seg"));
        QCOMPARE(named<QCheckBox>(p, "chk7Seg", 0)->isChecked(), passAfter);
        QCOMPARE(named<QCheckBox>(p, "chk7Seg", 1)->isChecked(), failAfter);
    }

    void secondClickInsideTheWaitRunsNested()
    {
        // The test disables nothing, so a second click runs a whole test inside a wait of
        // the first; the first then goes on with its own steps.
        PanelRig rig;
        MainPanel& p = rig.load();
        rig.time.at(3.5, [&] { rig.click(QStringLiteral("btn7Seg")); });
        rig.click(QStringLiteral("btn7Seg"));
        QCOMPARE(rig.board->callCount(Op::SetSevenSegDigit), 64);
        // The nested test starts at 3.5 and lasts 16 seconds, to 19.5. The outer wait of step 3
        // was due to end at 4 and so ends at once; steps 4 to 15 take 12 more seconds, to 31.5.
        QCOMPARE(rig.time.elapsed(), 31.5);
        QVERIFY(named<QCheckBox>(p, "chk7Seg", 0)->isChecked());
    }

    void aStormOfClicksNestsOnlySoDeep()
    {
        // Two thousand clicks within the first second: each one that is let in starts a new
        // sixteen-second test inside the last one's wait, until the window's nesting limit
        // refuses the rest (without the limit they would overflow the stack).
        PanelRig rig;
        MainPanel& p = rig.load();
        for (int i = 1; i <= 2000; ++i)
            rig.time.at(i * 0.0005, [&] { rig.click(QStringLiteral("btn7Seg")); });
        rig.click(QStringLiteral("btn7Seg"));
        // Every test let in, the first click's included, runs all its 16 steps with two writes
        // each. A refused click adds nothing to the count.
        QCOMPARE(rig.board->callCount(Op::SetSevenSegDigit),
                 32 * formkit::HandlerGuard::kMaxNesting);
        QVERIFY(named<QCheckBox>(p, "chk7Seg", 0)->isChecked() &&
                !named<QCheckBox>(p, "chk7Seg", 1)->isChecked());
        QVERIFY(rig.exitCodes.isEmpty());
        // Once the tests have returned, a click runs a test again.
        rig.click(QStringLiteral("btn7Seg"));
        QCOMPARE(rig.board->callCount(Op::SetSevenSegDigit),
                 32 * (formkit::HandlerGuard::kMaxNesting + 1));
    }
};

QTEST_MAIN(TestSevenSegment)
#include "tst_seven_segment.moc"
