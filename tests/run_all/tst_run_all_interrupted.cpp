/*
 * Disturbs a Run All sequence while it is under way and checks what is left behind. Faults are
 * armed before runAll(), and callbacks on the virtual clock or in a message close the window or
 * click another button while runAll() is still waiting. After it returns, the call log, the
 * outcome line, the clock and the exit codes are compared with the undisturbed schedule. Where the
 * disturbance ends the program, the controls must stay as they were at that moment, and
 * verifyNothingFollows() then runs the clock on and destroys the panel. Where it does not, the
 * sequence must still reach its end.
 */
#include "run_all_rig.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <cmath>

using Op = BoardScript::Op;

namespace {

// Seconds allowed between a time worked out from the schedule and one read from the clock; far
// less than the half second between two poll ticks, so a step that slips by a tick is still
// caught.
constexpr double kClockSlack = 0.02;

bool near(double actual, double expected)
{
    return std::abs(actual - expected) < kClockSlack;
}

// The button and DIP tests fail because nobody touches the board; the LED, display and serial
// tests pass.
const QString kNobodyActed = QStringLiteral("PFFPP | lamp solid green | Test Complete");

using T = RunAllTimes;
constexpr const RunAllTimes& kNobody = RunAllRig::kNobody;

// The calls of a sequence that ran on undisturbed: those before the point where it was cut
// off must be the first of these.
bool isStartOf(const QStringList& calls, const QStringList& whole)
{
    // An empty list passes as well, so this alone does not prove that the sequence started.
    return calls.size() <= whole.size() && whole.mid(0, calls.size()) == calls;
}

} // namespace

// Every test builds its own rig, so the clock, the log and the armed faults start afresh for each
// data row.
class TestRunAllInterrupted : public QObject
{
    Q_OBJECT

    // Nothing reaches the board once the sequence has given up, however long the program
    // would have gone on, nor when the window is destroyed.
    static void verifyNothingFollows(RunAllRig& r, const QStringList& stateAtEnd)
    {
        // Taken before the clock moves, so that a late timer, poll or message would show up as a
        // difference.
        const QStringList calls = r.rig.log->calls();
        const std::size_t messages = r.rig.messages.messages.size();
        r.rig.time.advance(60.0);
        // Has to come before the reset, because controlState() reads the live panel.
        QCOMPARE(r.controlState(), stateAtEnd);
        // Destroys the panel that the rig's reference points to. Callers therefore make this check
        // their last and do not use the panel or outcome() afterwards.
        r.rig.panel.reset();
        QCOMPARE(r.rig.log->calls(), calls);
        QCOMPARE(r.rig.messages.messages.size(), messages);
    }

private slots:
    void closingTheWindowEndsTheSequenceQuietly_data()
    {
        // The rows go through the sequence in order, each closing the window inside a wait and not
        // at its edge. The outcome holds letters only for the stages that had given a verdict by
        // then.
        QTest::addColumn<double>("closeAt");
        QTest::addColumn<QString>("outcome");
        const double halfWait = T::kSerialWait / 2;
        QTest::newRow("LED pause") << T::kLedPause / 2 << "----- | lamp empty | ";
        QTest::newRow("button wait") << T::kButtonStageStart + 2.0 << "P---- | lamp empty | ";
        // The verdict is set before the pause that follows it, so the F for the button already
        // shows here, while the row above still has a dash.
        QTest::newRow("pause after the button")
            << kNobody.buttonVerdict + T::kSettle / 2 << "PF--- | lamp empty | ";
        QTest::newRow("DIP wait") << kNobody.dipStageStart() + 3.8 << "PF--- | lamp empty | ";
        QTest::newRow("pause after the DIP switches")
            << kNobody.dipVerdict + T::kSettle / 2 << "PFF-- | lamp empty | ";
        QTest::newRow("display test")
            << kNobody.displayStep(3) + 0.6 * T::kDisplayStep << "PFF-- | lamp empty | ";
        QTest::newRow("9600, loopback running")
            << kNobody.serialRunStart(0) + halfWait << "PFFP- | lamp empty | Testing @ 9600";
        // Stopping the loopback gives no verdict yet: the pair stays empty until the port has been
        // read and closed.
        QTest::newRow("9600, loopback stopped")
            << kNobody.loopbackStop(0) + halfWait << "PFFP- | lamp empty | Testing @ 9600";
        QTest::newRow("9600, port closed")
            << kNobody.serialVerdict(0) + halfWait << "PFFPP | lamp solid green | Test Complete";
        // The run at a new speed first clears the verdict and the lamp of the one before, so the P
        // that 9600 earned is a dash again.
        QTest::newRow("28800") << kNobody.serialRunStart(1) + 1.1 * T::kSerialWait
                               << "PFFP- | lamp empty | Testing @ 28800";
        QTest::newRow("115200, the last wait")
            << kNobody.end() - halfWait << "PFFPP | lamp solid green | Test Complete";
    }
    void closingTheWindowEndsTheSequenceQuietly()
    {
        QFETCH(double, closeAt);
        QFETCH(QString, outcome);
        RunAllRig r;
        MainPanel& p = r.panel;
        QStringList stateAtClose;
        // Runs from inside one of the sequence's waits, with runAll() still on the stack. The
        // state is taken straight after the close, before the sequence gets control back, so a
        // control it touches on its way out makes the later comparison fail.
        r.rig.time.at(closeAt, [&] {
            QVERIFY(p.close());
            stateAtClose = r.controlState();
        });
        r.runAll();

        QCOMPARE(r.outcome(), outcome);
        QCOMPARE(r.controlState(), stateAtClose);
        // Giving up must cost no time: the rest of the interrupted wait is not sat through.
        QCOMPARE(r.rig.time.elapsed(), closeAt);
        const QStringList calls = r.rig.boardCalls();
        // The board is closed exactly once and nothing is asked of it afterwards, not even by the
        // poll.
        QCOMPARE(calls.last(), QStringLiteral("CloseBoard"));
        QCOMPARE(calls.count(QStringLiteral("CloseBoard")), 1);
        QStringList before = r.rig.log->callsExcept(PanelRig::kPollCalls);
        // Cuts the list at CloseBoard, which the checks above have shown to be there. What remains
        // must be the beginning of an undisturbed sequence, with no step skipped or repeated.
        before = before.mid(0, before.indexOf(QStringLiteral("CloseBoard")));
        QVERIFY2(isStartOf(before, RunAllRig::wholeSequence()), qPrintable(before.join(", ")));
        QVERIFY(!r.rig.port->isOpen());
        QVERIFY(!r.rig.board->driverAlive());
        QVERIFY(!p.state().buttonPollOn);
        QVERIFY(r.rig.messages.messages.empty());
        // A window closed by the user ends with exit code 0; the fatal error in the next test ends
        // with 1.
        QCOMPARE(r.rig.exitCodes, QList<int>{0});
        verifyNothingFollows(r, stateAtClose);
    }

    void failedCallEndsTheSequenceInOrder_data()
    {
        // Passed as a plain int, which a test data column takes without registering the enum, and
        // cast back to Op in the test.
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("failingCall"); // counted from the panel's load
        QTest::addColumn<QString>("failedCall");
        QTest::addColumn<double>("failedAt");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("GetLed in the first toggle")
            << int(Op::GetLed) << 2 << "GetLed" << 0.0 << "----- | lamp empty | ";
        // The second write is the second toggle's: the first toggle has lit the LED, so this one
        // writes 1 to put it out.
        QTest::newRow("SetLed in the second toggle")
            << int(Op::SetLed) << 2 << "SetLed(1)" << 1.0 << "----- | lamp empty | ";
        // Ticks: call 1 was the load's, call n + 1 the tick at n ticks, so call 5 is the tick
        // at 2.0 (4 ticks).
        const auto tickCall = [](double at) { return 1 + int(std::lround(at / T::kPollTick)); };
        QTest::newRow("GetUserButton in a tick of the button stage")
            << int(Op::GetUserButton) << tickCall(2.0) << "GetUserButton" << 2.0
            << "P---- | lamp empty | ";
        QTest::newRow("GetDipSwitches in a tick of the DIP stage")
            << int(Op::GetDipSwitches) << tickCall(9.5) << "GetDipSwitches" << 9.5
            << "PF--- | lamp empty | ";
        // Two writes a step: the ninth is step 4's left digit.
        QTest::newRow("SetSevenSegDigit in the display test")
            << int(Op::SetSevenSegDigit) << 9 << "SetSevenSegDigit(0,4)" << kNobody.displayStep(4)
            << "PFF-- | lamp empty | ";
        // The second tick while the 9600 loopback runs.
        const double serialTick =
            std::ceil(kNobody.serialRunStart(0) / T::kPollTick) * T::kPollTick + T::kPollTick;
        QTest::newRow("GetUserButton in a tick of a serial wait")
            << int(Op::GetUserButton) << tickCall(serialTick) << "GetUserButton" << serialTick
            << "PFFP- | lamp empty | Testing @ 9600";
        QTest::newRow("StartSerialLoopback at 28800")
            << int(Op::StartSerialLoopback) << 2 << "StartSerialLoopback(28800,255)"
            << kNobody.serialRunStart(1) << "PFFP- | lamp empty | Testing @ 28800";
        // Each of the three runs stops the loopback once, so the third stop belongs to 115200. It
        // comes before the reply is read, which is why the serial pair has no verdict.
        QTest::newRow("StopSerialLoopback at 115200")
            << int(Op::StopSerialLoopback) << 3 << "StopSerialLoopback" << kNobody.loopbackStop(2)
            << "PFFP- | lamp empty | Testing @ 115200";
    }
    void failedCallEndsTheSequenceInOrder()
    {
        QFETCH(int, op);
        QFETCH(int, failingCall);
        QFETCH(QString, failedCall);
        QFETCH(double, failedAt);
        QFETCH(QString, outcome);
        RunAllRig r;
        MainPanel& p = r.panel;
        r.rig.board->fail(Op(op), -2147024875, "The device is not ready.", failingCall);
        QStringList stateAtReport;
        // Stays negative if no message is shown, which then fails the comparison with failedAt.
        double reportAt = -1;
        // Called while the message is up, so this is the state the user sees behind the fatal
        // report. It must still be the same when runAll() has returned.
        r.rig.messages.onShow = [&](const MessageRecorder::Message&) {
            stateAtReport = r.controlState();
            reportAt = r.rig.time.elapsed();
        };
        r.runAll();

        QCOMPARE(r.rig.messages.messages.size(), std::size_t(1));
        QCOMPARE(r.rig.messages.messages[0].title, QStringLiteral("VelmoraTestApp"));
        QCOMPARE(
            r.rig.messages.messages[0].text,
            formkit::fatalErrorText({-2147024875, QStringLiteral("The device is not ready.")}));
        QVERIFY(near(reportAt, failedAt));
        // No virtual time passes between the report and the return from runAll().
        QCOMPARE(r.rig.time.elapsed(), reportAt);
        QCOMPARE(r.outcome(), outcome);
        QCOMPARE(r.controlState(), stateAtReport);
        const QStringList calls = r.rig.boardCalls();
        // boardCalls() keeps the poll's reads, so this also holds for the rows where a tick fails:
        // the failed call is the last thing asked of the board before it is closed.
        QCOMPARE(calls.mid(calls.size() - 2), (QStringList{failedCall, "CloseBoard"}));
        QCOMPARE(calls.count(QStringLiteral("CloseBoard")), 1);
        // The poll's reads are left out because wholeSequence() does not list them. In the rows
        // where a tick fails, the failed call itself drops out here too; the check above has
        // covered it.
        QStringList before = r.rig.log->callsExcept(PanelRig::kPollCalls);
        before = before.mid(0, before.indexOf(QStringLiteral("CloseBoard")));
        QVERIFY2(isStartOf(before, RunAllRig::wholeSequence()), qPrintable(before.join(", ")));
        QCOMPARE(r.rig.exitCodes, QList<int>{1});
        QVERIFY(p.isGone());
        QVERIFY(!p.isVisible());
        QVERIFY(!p.state().buttonPollOn);
        QVERIFY(!r.rig.port->isOpen());
        QVERIFY(!r.rig.board->driverAlive());
        verifyNothingFollows(r, stateAtReport);
    }

    void refusedSpeedIsReportedAndTheSequenceGoesOn()
    {
        RunAllRig r;
        MainPanel& p = r.panel;
        // Call 1 was the panel's own, when it was made; call 2 is the sequence's 28800.
        r.rig.port->fail(FakeSerialPort::Op::SetSettings, 8, "The parameter is incorrect.", 2, 2);
        r.runAll();

        QCOMPARE(r.rig.messages.messages.size(), std::size_t(1));
        QCOMPARE(r.rig.messages.messages[0].text,
                 formkit::fatalErrorText({8, QStringLiteral("The parameter is incorrect.")}));
        // The echo does not depend on the settings while no line is broken, so the run after the
        // refusal still passes.
        QCOMPARE(r.outcome(), kNobodyActed);
        // The refused settings call is in the log like one that worked, so the list is that of an
        // undisturbed sequence.
        QCOMPARE(r.rig.log->callsExcept(PanelRig::kPollCalls), RunAllRig::wholeSequence());
        QVERIFY(near(r.rig.time.elapsed(), RunAllRig::kSequenceLength));
        // Shown with the text of a fatal error, yet the program does not exit over it.
        QVERIFY(r.rig.exitCodes.isEmpty());
        QVERIFY(named<QPushButton>(p, "btnRunAll")->isEnabled());
    }

    void windowGoneInTheRefusedSpeedsMessage_data()
    {
        QTest::addColumn<bool>("tickFails");
        QTest::newRow("the user closes the window") << false;
        QTest::newRow("a tick fails while the message is open") << true;
    }
    void windowGoneInTheRefusedSpeedsMessage()
    {
        QFETCH(bool, tickFails);
        RunAllRig r;
        MainPanel& p = r.panel;
        r.rig.port->fail(FakeSerialPort::Op::SetSettings, 8, "The parameter is incorrect.", 2, 2);
        QStringList stateAtEnd;
        // Runs nested: the sequence is waiting for this message to be answered when the window
        // goes away beneath it.
        r.rig.messages.onShow = [&](const MessageRecorder::Message&) {
            if (r.rig.messages.messages.size() > 1)
                return; // the fatal report, shown from inside the first message
            if (tickFails) {
                r.rig.board->fail(Op::GetUserButton, 5, "Access is denied.");
                // Half a second is one poll tick, which meets the fault just armed. Its fatal
                // report calls this handler again, and the early return above keeps that second
                // call from arming the fault anew or closing anything.
                r.rig.time.advance(0.5);
            } else {
                QVERIFY(p.close());
            }
            // Reached once the window has gone either way, so it records what the sequence finds
            // when the message returns.
            stateAtEnd = r.controlState();
        };
        r.runAll();

        QCOMPARE(r.rig.messages.messages.size(), std::size_t(tickFails ? 2 : 1));
        if (tickFails) {
            QCOMPARE(r.rig.messages.messages[1].text,
                     formkit::fatalErrorText({5, QStringLiteral("Access is denied.")}));
        }
        // The sequence did not go on to the 28800 run: not a control of it was touched.
        QCOMPARE(r.controlState(), stateAtEnd);
        // This is still the result of the 9600 run. Had the sequence gone on, the label would read
        // "Testing @ 28800" and the lamp would be empty.
        QCOMPARE(r.outcome(), QStringLiteral("PFFPP | lamp solid green | Test Complete"));
        // The refused settings call is logged, then the board is closed; no loopback is started
        // and the port is not opened again.
        QCOMPARE(r.rig.log->callsExcept(PanelRig::kPollCalls),
                 RunAllRig::ledToggle(1) + RunAllRig::ledToggle(0) + RunAllRig::displayTest() +
                     RunAllRig::serialRun(9600, false) +
                     QStringList({"port.setSettings(28800,n,8,1)", "CloseBoard"}));
        QCOMPARE(r.rig.boardCalls().last(), QStringLiteral("CloseBoard"));
        QCOMPARE(r.rig.exitCodes, QList<int>{tickFails ? 1 : 0});
        verifyNothingFollows(r, stateAtEnd);
    }

    void clickDuringAWaitRunsNested_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<double>("clickAt");
        QTest::addColumn<QStringList>("calls");
        // The virtual time the whole sequence should take, nested test included.
        QTest::addColumn<double>("length");
        QTest::addColumn<bool>("ledLit");
        const QStringList display = RunAllRig::displayTest();
        const QStringList serial = RunAllRig::serialRun(9600, false) +
                                   RunAllRig::serialRun(28800, true) +
                                   RunAllRig::serialRun(115200, true);
        const QStringList leds = RunAllRig::ledToggle(1) + RunAllRig::ledToggle(0);
        // The nested LED test toggles back what the first toggle lit; the sequence's
        // second toggle then lights it again.
        QTest::newRow("LED button in the LED pause")
            << "btnLED" << T::kLedPause / 2
            << RunAllRig::ledToggle(1) + RunAllRig::ledToggle(0) + RunAllRig::ledToggle(1) +
                   display + serial
            << RunAllRig::kSequenceLength << true;
        // The display test's sixteen seconds hold the button wait up: it ends when the nested
        // test does, and so does everything after it.
        const double inButtonWait = T::kButtonStageStart + 2.0;
        // RunAllTimes takes the moment the button wait ends and derives the later times from it.
        // Here that is the click plus the length of the display test, not the wait's own end.
        QTest::newRow("display button in the button wait")
            << "btn7Seg" << inButtonWait << leds + display + display + serial
            << RunAllTimes(inButtonWait + T::kDisplayTest).end() << false;
        // Between the display test's fourth and fifth steps.
        QTest::newRow("LED button in the display test")
            << "btnLED" << kNobody.displayStep(3) + 0.6 * T::kDisplayStep
            << leds + display.mid(0, 16) + RunAllRig::ledToggle(1) + display.mid(16) + serial
            << RunAllRig::kSequenceLength << true;
        // A whole serial run fits inside the DIP wait, which keeps its own end.
        QTest::newRow("serial button in the DIP wait")
            << "btnSerial" << kNobody.dipStageStart() + 3.8
            << leds + RunAllRig::serialRun(9600, false) + display + serial
            << RunAllRig::kSequenceLength << false;
        // A click on a disabled button does nothing, so the calls and the length are those of an
        // undisturbed sequence.
        QTest::newRow("Run All again, disabled")
            << "btnRunAll" << inButtonWait << leds + display + serial << RunAllRig::kSequenceLength
            << false;
        QTest::newRow("Korvel button, disabled")
            << "btnKorvel" << kNobody.displayStep(3) + 0.6 * T::kDisplayStep
            << leds + display + serial << RunAllRig::kSequenceLength << false;
    }
    void clickDuringAWaitRunsNested()
    {
        QFETCH(QString, control);
        QFETCH(double, clickAt);
        QFETCH(QStringList, calls);
        QFETCH(double, length);
        QFETCH(bool, ledLit);
        RunAllRig r;
        MainPanel& p = r.panel;
        // The click is handled inside the wait, so the nested test runs to its end before the
        // sequence can take its next step.
        r.rig.time.at(clickAt, [&] { r.rig.click(control); });
        r.runAll();

        QCOMPARE(r.outcome(), kNobodyActed);
        QCOMPARE(r.rig.log->callsExcept(PanelRig::kPollCalls), calls);
        QVERIFY2(near(r.rig.time.elapsed(), length),
                 qPrintable(RunAllRig::at(r.rig.time.elapsed())));
        QCOMPARE(named<formkit::Shape>(p, "shpLED")->isSolid(), ledLit);
        QVERIFY(named<QPushButton>(p, "btnRunAll")->isEnabled());
        QVERIFY(!named<QPushButton>(p, "btnKorvel")->isEnabled());
        QVERIFY(!p.korvelPanel());
        QVERIFY(p.isVisible());
        // The nested test and the stage it interrupted must both have taken their highlight away.
        QVERIFY(r.highlightedFrames().isEmpty());
        QVERIFY(r.rig.messages.messages.empty());
        QVERIFY(r.rig.exitCodes.isEmpty());
    }

    void failOfANestedDisplayTestStands()
    {
        // Started by hand inside the button wait, the display test finds a digit that drops
        // its lowest bit; the sequence's own display run, which does not clear the pair,
        // then finds nothing wrong but leaves that Fail standing.
        RunAllRig r;
        MainPanel& p = r.panel;
        const double clickAt = T::kButtonStageStart + 2.0;
        const RunAllTimes times(clickAt + T::kDisplayTest);
        // The digit drops its bit until half-way through the nested test.
        const double mendedAt = clickAt + T::kDisplayTest / 2;
        r.rig.board->setReadBack([&r, mendedAt](std::int32_t, std::int32_t written) {
            // Clearing the lowest bit alters only odd digits: 15 reads back as 14, while 4 stays
            // 4. The fault has gone well before the sequence's own display stage.
            return r.rig.time.elapsed() < mendedAt ? (written & ~1) : written;
        });
        r.rig.time.at(clickAt, [&] { r.rig.click(QStringLiteral("btn7Seg")); });
        r.runAll();
        QCOMPARE(r.outcome(), QStringLiteral("PFFFP | lamp solid green | Test Complete"));
        // The very first step fails, at the moment of the click, since the right digit is written
        // 15 and reads 14. It is the only change to the pair: later bad digits find the box
        // already checked, and the second run neither clears it nor checks Pass.
        QCOMPARE(r.verdictChanges.filter(QStringLiteral("chk7Seg")),
                 QStringList{RunAllRig::at(clickAt) + " chk7Seg[1] on"});
        // The button's verdict had to wait until the nested test was over, although its own wait
        // had run out before that.
        QVERIFY(r.verdictChanges.contains(RunAllRig::at(times.buttonVerdict) + " chkButton[1] on"));
        QCOMPARE(r.rig.log->callsExcept(PanelRig::kPollCalls),
                 RunAllRig::ledToggle(1) + RunAllRig::ledToggle(0) + RunAllRig::displayTest() +
                     RunAllRig::displayTest() + RunAllRig::serialRun(9600, false) +
                     RunAllRig::serialRun(28800, true) + RunAllRig::serialRun(115200, true));
        QVERIFY(near(r.rig.time.elapsed(), times.end()));
        QVERIFY(named<QPushButton>(p, "btnRunAll")->isEnabled());
    }
};

QTEST_MAIN(TestRunAllInterrupted)
#include "tst_run_all_interrupted.moc"
