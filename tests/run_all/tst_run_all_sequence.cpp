/*
 * Runs the panel's Run All sequence on virtual time against a scripted board and serial port, and
 * checks its verdicts, its timing and the calls it makes. Each test builds its own RunAllRig and
 * scripts what the person, the board or the line will do at given seconds. Probes too are booked
 * with the rig's clock before runAll(), because the sequence has played to its end when that call
 * returns. Expected times come from RunAllTimes, which works out the later stages from the moments
 * of the button and DIP verdicts. Polling reads are left out of the call comparison, as their
 * number varies with the length of a run.
 */
#include "run_all_rig.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <cmath>

using Op = BoardScript::Op;
using Presses = QList<QPair<double, double>>;
using Steps = QList<QPair<double, std::int32_t>>;

// The aliases are needed here: the commas inside the written-out types would split the macro's
// argument. The declarations let QTest carry both types as data columns, and they must stand
// outside the unnamed namespace because they specialise a Qt template.
Q_DECLARE_METATYPE(Presses)
Q_DECLARE_METATYPE(Steps)

namespace {

// The clock is single precision at ten in the morning, so a wait may end a few
// milliseconds off its exact second.
constexpr double kClockSlack = 0.02;

// Takes the place of QCOMPARE on elapsed times, whose tolerance for doubles is far tighter than
// the clock's rounding. Expected 26.20, an actual 26.21 passes and 26.23 does not.
bool near(double actual, double expected)
{
    return std::abs(actual - expected) < kClockSlack;
}

// What a person sees of the sequence at one moment.
QString probe(RunAllRig& r)
{
    // The prompts are asked for isHidden() rather than isVisible(), so the answer tells whether
    // the label itself was hidden and does not hang on the window being on screen.
    const MainPanel& p = r.panel;
    const auto onOff = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
    // The seven texts go in with a single arg() call, which fills the places at once, so nothing
    // inserted is searched for place markers. The active flags are printed as numbers because a
    // running test is expected to hold -1, not 1.
    return QStringLiteral("[%1] runAll %2, korvel %3, button prompt %4, dip prompt %5, "
                          "button test %6, dip test %7")
        .arg(r.highlightedFrames().join(QLatin1Char(',')),
             onOff(named<QPushButton>(p, "btnRunAll")->isEnabled()),
             onOff(named<QPushButton>(p, "btnKorvel")->isEnabled()),
             onOff(!named<formkit::Label>(p, "lblBtnTest")->isHidden()),
             onOff(!named<formkit::Label>(p, "lblDIPTest")->isHidden()),
             QString::number(p.state().buttonTestActive), QString::number(p.state().dipTestActive));
}

// One letter for each stage in running order: LED, button, DIP switches, display, serial. P is
// Pass and F is Fail; elsewhere in these tests B stands for both boxes ticked and a dash for
// neither. The lamp and the status text follow.
const QString kAllGood = QStringLiteral("PPPPP | lamp solid green | Test Complete");
// With nobody at the board the two guided tests run out of time and fail, while the other three
// need no person. Many tests below expect this outcome because they script something other than
// the person.
const QString kNobodyActed = QStringLiteral("PFFPP | lamp solid green | Test Complete");

using T = RunAllTimes;
constexpr double kTick = T::kPollTick;

// Written without std::abs, so that it can be used in the static_asserts below.
constexpr bool same(double a, double b)
{
    return a - b < 1e-9 && b - a < 1e-9;
}

// The poll timer ticks every kTick from the panel's load, which is where the sequence starts.
double firstTickAfter(double t)
{
    // The small subtraction keeps a time that lies on a tick from being rounded up to the next one
    // by floating-point error. With ticks of 0.5, 2.2 gives 2.5, while 2.0 gives 2.0 itself, so a
    // time on a tick counts as its own first tick.
    return std::ceil(t / kTick - 1e-9) * kTick;
}

// Every change of a verdict box in a sequence with these times that passes its LED, display
// and serial tests: the LED box is cleared after the first toggle and set after the second,
// and each serial run clears the box the run before it set.
QStringList verdictChangesOf(const RunAllTimes& t, bool buttonPasses, bool dipPasses)
{
    // Builds a line in the form the rig records, the time with one decimal and then the box, as in
    // "0.0 chkLED[0] on". Index 0 is the Pass box of a pair and index 1 the Fail box.
    const auto at = [](double seconds, const char* change) {
        return QStringLiteral("%1 %2").arg(RunAllRig::at(seconds), QLatin1String(change));
    };
    // The order matters, since the list is compared whole with what the rig recorded. The display
    // test's Pass is expected at the moment the serial stage starts.
    QStringList changes = {
        at(0, "chkLED[0] on"),
        at(0, "chkLED[0] off"),
        at(T::kLedPause, "chkLED[0] on"),
        at(t.buttonVerdict, buttonPasses ? "chkButton[0] on" : "chkButton[1] on"),
        at(t.dipVerdict, dipPasses ? "chkDIP[0] on" : "chkDIP[1] on"),
        at(t.serialStageStart(), "chk7Seg[0] on")};
    // The first run finds its boxes already clear, so no "off" is expected before it. Three speeds
    // therefore give on, off, on, off, on.
    for (int run = 0; run < T::kSerialSpeeds; ++run) {
        if (run > 0)
            changes << at(t.serialRunStart(run), "chkSerial[0] off");
        changes << at(t.serialVerdict(run), "chkSerial[0] on");
    }
    return changes;
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot named with the suffix _data first, to
// fill the table whose rows the matching test then goes through. Every row gets a fresh rig, so
// rows and tests do not depend on one another.
class TestRunAllSequence : public QObject
{
    Q_OBJECT

private slots:
    void wholeRun_data()
    {
        QTest::addColumn<bool>("quickUser");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<double>("length");
        QTest::addColumn<QStringList>("verdictChanges");
        // The quick user acts within 0.1 s of each prompt: the button is seen down at the
        // first tick of its stage and up at the second; the switches ON at the first tick of
        // theirs, OFF two ticks later and ON two ticks after that, each at the first tick
        // after the prompt for it appeared.
        const double buttonUp = T::kButtonStageStart + 2 * kTick;
        // In numbers: the stage starts at 1.0, so the button is seen up at 2.0. The first tick
        // after the settling pause is 2.5, where the switches are seen ON; OFF follows at 3.5 and
        // ON again at 4.5, which is the DIP verdict's time.
        const RunAllTimes quick(buttonUp, firstTickAfter(buttonUp + T::kSettle) + 4 * kTick);
        QTest::newRow("all good, the user quick")
            << true << kAllGood << quick.end() << verdictChangesOf(quick, true, true);
        QTest::newRow("the user never acts") << false << kNobodyActed << RunAllRig::kSequenceLength
                                             << verdictChangesOf(RunAllRig::kNobody, false, false);
    }
    void wholeRun()
    {
        // The names and types fetched here must match the columns added in wholeRun_data(), or the
        // fetch fails when the test runs.
        QFETCH(bool, quickUser);
        QFETCH(QString, outcome);
        QFETCH(double, length);
        QFETCH(QStringList, verdictChanges);
        RunAllRig r;
        MainPanel& p = r.panel;
        if (quickUser)
            r.followPrompts();
        // Returns once the sequence is over, so what follows looks at the final state. The quick
        // user must be set up before this call.
        r.runAll();

        QCOMPARE(r.outcome(), outcome);
        QCOMPARE(r.verdictChanges, verdictChanges);
        QCOMPARE(r.rig.log->callsExcept(PanelRig::kPollCalls), RunAllRig::wholeSequence());
        QVERIFY2(near(r.rig.time.elapsed(), length),
                 qPrintable(RunAllRig::at(r.rig.time.elapsed())));
        // Every tick reads the button, then the switches: two calls a tick, nothing else.
        const int ticks = int(std::floor(r.rig.time.elapsed() / kTick));
        QCOMPARE(r.rig.board->callCount(Op::GetUserButton), 1 + ticks);
        QCOMPARE(r.rig.board->callCount(Op::GetDipSwitches), 1 + ticks);
        // Toggled twice, the LED is dark again, as it started.
        QCOMPARE(r.rig.board->ledLatch(), 1);
        QVERIFY(!named<formkit::Shape>(p, "shpLED")->isSolid());
        QCOMPARE(named<QPushButton>(p, "btnLED")->text(), QStringLiteral("Turn LED On"));
        // Run All can be used again, while the Korvel button stays disabled, as it was before the
        // run. The port keeps the settings of the last speed but is closed.
        QVERIFY(named<QPushButton>(p, "btnRunAll")->isEnabled());
        QVERIFY(!named<QPushButton>(p, "btnKorvel")->isEnabled());
        QVERIFY(named<QRadioButton>(p, "rad115200")->isChecked());
        QCOMPARE(r.rig.port->settings(), QStringLiteral("115200,n,8,1"));
        QVERIFY(!r.rig.port->isOpen());
        // The run asked for no message box and no program exit.
        QVERIFY(r.rig.messages.messages.empty());
        QVERIFY(r.rig.exitCodes.isEmpty());
    }

    void stagesAreHighlightedInTurn()
    {
        RunAllRig r;
        const RunAllTimes& n = RunAllRig::kNobody;
        // A moment inside each wait and each settling pause, and what shows then: the frame
        // highlighted, both prompts, and the two guided tests' flags (Run All and the Korvel
        // button stay off throughout).
        const auto shows = [](const char* frame, const char* buttonPrompt, const char* dipPrompt,
                              int buttonTest, int dipTest) {
            // The first arg() call fills places 1 to 3 together; each later call fills the lowest
            // place left, so the button flag goes to 4 and the DIP flag to 5. The wording must
            // match probe() letter for letter.
            return QStringLiteral("[%1] runAll off, korvel off, button prompt %2, dip prompt %3, "
                                  "button test %4, dip test %5")
                .arg(QLatin1String(frame), QLatin1String(buttonPrompt), QLatin1String(dipPrompt))
                .arg(buttonTest)
                .arg(dipTest);
        };
        // Keep these in rising time: the probes add to the list as the clock reaches them, while
        // the expected list is built in the order written here.
        const QList<QPair<double, QString>> moments = {
            {T::kLedPause / 2, shows("frmUserLED", "off", "off", 0, 0)},
            {T::kButtonStageStart + 2.0, shows("frmUserButton", "on", "off", -1, 0)},
            {n.buttonVerdict + T::kSettle / 2, shows("frmUserButton", "off", "off", 0, 0)},
            {n.dipStageStart() + 3.8, shows("frmDIPSwitch", "off", "on", 0, -1)},
            {n.dipVerdict + T::kSettle / 2, shows("frmDIPSwitch", "off", "off", 0, 0)},
            {n.displayStep(3) + 0.6 * T::kDisplayStep, shows("frm7Segment", "off", "off", 0, 0)},
            {n.serialRunStart(0) + 2.6, shows("frmSerialPort", "off", "off", 0, 0)},
        };
        QStringList seen;
        QStringList expected;
        for (const auto& [t, shown] : moments) {
            // The time is captured by value because the callback runs during runAll(), long after
            // this turn of the loop. The rig and the list outlive the run, so they can be captured
            // by reference.
            r.rig.time.at(t, [&r, &seen, t] { seen << RunAllRig::at(t) + " " + probe(r); });
            expected << RunAllRig::at(t) + " " + shown;
        }
        const QString before = probe(r);
        r.runAll();
        QCOMPARE(seen, expected);
        QCOMPARE(before, QStringLiteral("[] runAll on, korvel off, button prompt off, dip prompt "
                                        "off, button test 0, dip test 0"));
        // The panel must end looking just as it did before the run, with no frame highlighted,
        // both prompts hidden and Run All enabled again.
        QCOMPARE(probe(r), before);
        for (const formkit::Frame* frame : r.panel.findChildren<formkit::Frame*>())
            QCOMPARE(frame->backColor(), formkit::SystemColor::ButtonFace);
        QCOMPARE(r.outcome(), kNobodyActed);
        QCOMPARE(r.rig.log->callsExcept(PanelRig::kPollCalls), RunAllRig::wholeSequence());
    }

    void clearsTheBoardInOrderFirst()
    {
        RunAllRig r;
        MainPanel& p = r.panel;
        // All ten boxes are ticked first because a box that is already clear records no change
        // when cleared. Otherwise the order of clearing could not be seen.
        for (const QList<QCheckBox*>& group : verdictPairs(p)) {
            group[0]->setChecked(true);
            group[1]->setChecked(true);
        }
        // Drops the changes made by the ticking above, so that the list starts with what the
        // sequence does.
        r.verdictChanges.clear();
        QStringList callsAtClear;
        bool called = false;
        // Takes a copy of the changes at the first board call and leaves it alone on later ones.
        // The list therefore holds what was cleared before the sequence touched the board.
        r.rig.board->onCall = [&](const QString&) {
            if (!called)
                callsAtClear = r.verdictChanges;
            called = true;
        };
        r.runAll();
        const QStringList cleared = {"0.0 chkLED[0] off",    "0.0 chkLED[1] off",
                                     "0.0 chkButton[0] off", "0.0 chkButton[1] off",
                                     "0.0 chkDIP[0] off",    "0.0 chkDIP[1] off",
                                     "0.0 chk7Seg[0] off",   "0.0 chk7Seg[1] off",
                                     "0.0 chkSerial[0] off", "0.0 chkSerial[1] off"};
        // All ten are clear before the first board call.
        QCOMPARE(callsAtClear, cleared);
        QCOMPARE(r.outcome(), kNobodyActed);
        QCOMPARE(r.rig.log->callsExcept(PanelRig::kPollCalls), RunAllRig::wholeSequence());
    }

    void verdictBoxesAreTickedByHand()
    {
        RunAllRig r;
        MainPanel& p = r.panel;
        // Ticking one box of a pair must not untick the other, so both stay on and each stage
        // reads B in the outcome. The boxes are plain marks: clicking them makes no board call and
        // raises no message.
        for (const QList<QCheckBox*>& group : verdictPairs(p)) {
            for (QCheckBox* box : group) {
                QVERIFY(box->isEnabled());
                r.rig.click(box->objectName());
                QVERIFY(box->isChecked());
            }
        }
        QCOMPARE(r.outcome(), QStringLiteral("BBBBB | lamp empty | "));
        QVERIFY(r.rig.log->calls().isEmpty());
        QVERIFY(r.rig.messages.messages.empty());
        // The marks made by hand must not survive into the sequence's own verdicts; one left over
        // would show as a B.
        r.runAll();
        QCOMPARE(r.outcome(), kNobodyActed);
        QCOMPARE(r.rig.log->callsExcept(PanelRig::kPollCalls), RunAllRig::wholeSequence());
    }

    void buttonStage_data()
    {
        // Each press is a pair of times, down and then up, in seconds from the panel's load. The
        // stage end is the moment the verdict box is ticked.
        QTest::addColumn<Presses>("presses");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<double>("stageEnd");
        // The state left behind: 0 when no press was seen in the stage, 1 when the button was seen
        // down but not up again, 2 when both were seen.
        QTest::addColumn<int>("finalState");
        // The stage begins at 1.0; its ticks come at 1.5, 2.0, ... 6.0.
        static_assert(same(T::kButtonStageStart, 1.0) && same(kTick, 0.5),
                      "the presses below are placed between the ticks of the button stage");
        const double timeout = T::kButtonTimeout;
        QTest::newRow("never touched") << Presses{} << false << timeout << 0;
        // A press counts only if a tick falls inside it. Down from 1.6 to 1.9 lies wholly between
        // the ticks of 1.5 and 2.0, so the panel never learns of it.
        QTest::newRow("press and release between two ticks")
            << Presses{{1.6, 1.9}} << false << timeout << 0;
        QTest::newRow("two short presses, each between ticks")
            << Presses{{1.6, 1.9}, {2.1, 2.4}} << false << timeout << 0;
        // Down from 1.2 to 1.7 covers the tick of 1.5; the tick of 2.0 finds the button up and
        // ends the stage at once, well before its timeout.
        QTest::newRow("seen down at 1.5, up at 2.0") << Presses{{1.2, 1.7}} << true << 2.0 << 2;
        QTest::newRow("seen down at 1.5 to 3.0, up at 3.5")
            << Presses{{1.2, 3.2}} << true << 3.5 << 2;
        QTest::newRow("pressed in the last second, seen up at 6.0")
            << Presses{{5.2, 5.7}} << true << timeout << 2;
        // A button already held at 1.0 needs no new press: the ticks of 1.5 and 2.0 see it down
        // and 2.5 sees it up.
        QTest::newRow("down when the stage begins") << Presses{{0.2, 2.2}} << true << 2.5 << 2;
        // Without a release the state stays at 1 and the stage fails at its timeout, however long
        // the press was.
        QTest::newRow("held down past 5 s") << Presses{{1.2, 9.0}} << false << timeout << 1;
        // The tick of 0.5 does see this press, but it falls before the stage begins at 1.0 and
        // must not count towards it.
        QTest::newRow("pressed and released before the stage")
            << Presses{{0.2, 0.7}} << false << timeout << 0;
    }
    void buttonStage()
    {
        QFETCH(Presses, presses);
        QFETCH(bool, passes);
        QFETCH(double, stageEnd);
        QFETCH(int, finalState);
        RunAllRig r;
        r.holdButton(presses);
        r.runAll();

        // The switches are left alone in every row, so the third letter is F whether or not the
        // button passes.
        QCOMPARE(r.outcome(), passes ? QStringLiteral("PPFPP | lamp solid green | Test Complete")
                                     : kNobodyActed);
        const QString verdict =
            QStringLiteral("%1 chkButton[%2] on").arg(RunAllRig::at(stageEnd)).arg(passes ? 0 : 1);
        // Looks for the verdict with its time among all the changes, so an early or late verdict
        // fails even when the outcome is right.
        QVERIFY2(r.verdictChanges.contains(verdict), qPrintable(r.verdictChanges.join(", ")));
        // The rest of the sequence follows its settling pause, every wait at full length.
        QVERIFY(near(r.rig.time.elapsed(), RunAllTimes(stageEnd).end()));
        QCOMPARE(r.rig.log->callsExcept(PanelRig::kPollCalls), RunAllRig::wholeSequence());
        // The casts give both sides of the comparison the type of the panel's state fields.
        QCOMPARE(r.panel.state().buttonTestActive, qint16(0));
        QCOMPARE(r.panel.state().buttonTestState, qint16(finalState));
    }

    void dipStage_data()
    {
        // Each step is a time and the value the switches read from then on. A bit is 0 for ON and
        // 1 for OFF, so 0x00 is all ON and 0xFF all OFF.
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<double>("stageEnd");
        // The state left behind counts the goals reached in order: 1 for all ON, 2 for all OFF
        // after that, 3 for all ON again, which is the pass.
        QTest::addColumn<int>("finalState");
        // The stage begins at 6.2; its ticks come at 6.5, 7.0, ... 26.0.
        static_assert(same(T::kButtonTimeout + T::kSettle, 6.2) && same(kTick, 0.5),
                      "the steps below are placed between the ticks of the DIP stage");
        const double timeout = RunAllRig::kNobody.dipVerdict;
        QTest::newRow("never touched") << Steps{} << false << timeout << 0;
        // The steps are seen at the next ticks: ON at 7.0, OFF at 7.5 and ON again at 8.0, where
        // the verdict falls.
        QTest::newRow("ON, OFF, ON, a tick each")
            << Steps{{6.6, 0x00}, {7.1, 0xFF}, {7.6, 0x00}} << true << 8.0 << 3;
        // Switches already ON satisfy the first goal at the stage's first tick, 6.5. OFF is then
        // seen at 7.0 and ON at 7.5, half a second sooner than in the row above.
        QTest::newRow("all ON when the stage begins")
            << Steps{{0.0, 0x00}, {6.7, 0xFF}, {7.2, 0x00}} << true << 7.5 << 3;
        QTest::newRow("ON, OFF, left OFF")
            << Steps{{6.6, 0x00}, {7.1, 0xFF}} << false << timeout << 2;
        QTest::newRow("ON and left ON") << Steps{{6.6, 0x00}} << false << timeout << 1;
        // 0x80 leaves the highest of the eight bits set, so one switch is still OFF and the first
        // goal is not reached.
        QTest::newRow("switch 8 never ON") << Steps{{6.6, 0x80}} << false << timeout << 0;
        // The switches are OFF from 7.1 to 7.3, between the ticks of 7.0 and 7.5, so the panel
        // sees them ON throughout and stays at state 1.
        QTest::newRow("OFF between two ticks is missed")
            << Steps{{6.6, 0x00}, {7.1, 0xFF}, {7.3, 0x00}} << false << timeout << 1;
        // The last step comes just after the verdict. Polling goes on, but the closed stage must
        // neither pass nor move on from state 2.
        QTest::newRow("ON again only after 20 s")
            << Steps{{6.6, 0x00}, {7.1, 0xFF}, {timeout + 0.1, 0x00}} << false << timeout << 2;
        // Only the low eight bits are looked at: 0x1F00 and 0x0100 both count as all ON.
        QTest::newRow("upper bits do not count")
            << Steps{{6.6, 0x1F00}, {7.1, 0x00FF}, {7.6, 0x0100}} << true << 8.0 << 3;
    }
    void dipStage()
    {
        QFETCH(Steps, steps);
        QFETCH(bool, passes);
        QFETCH(double, stageEnd);
        QFETCH(int, finalState);
        RunAllRig r;
        r.setSwitches(steps);
        r.runAll();

        QCOMPARE(r.outcome(), passes ? QStringLiteral("PFPPP | lamp solid green | Test Complete")
                                     : kNobodyActed);
        const QString verdict =
            QStringLiteral("%1 chkDIP[%2] on").arg(RunAllRig::at(stageEnd)).arg(passes ? 0 : 1);
        QVERIFY2(r.verdictChanges.contains(verdict), qPrintable(r.verdictChanges.join(", ")));
        // Nobody presses the button here, so its stage takes its whole timeout and only the DIP
        // verdict's time varies.
        QVERIFY(near(r.rig.time.elapsed(), RunAllTimes(T::kButtonTimeout, stageEnd).end()));
        QCOMPARE(r.rig.log->callsExcept(PanelRig::kPollCalls), RunAllRig::wholeSequence());
        QCOMPARE(r.panel.state().dipTestActive, qint16(0));
        QCOMPARE(r.panel.state().dipTestState, qint16(finalState));
    }

    void dipPromptNamesTheNextGoalOneTickLate()
    {
        RunAllRig r;
        MainPanel& p = r.panel;
        r.setSwitches({{6.6, 0x00}, {7.1, 0xFF}, {7.6, 0x00}});
        QStringList prompts;
        // Each probe lies 0.1 s after a step or a little before the stage's first tick, so none
        // falls on a tick, where the order of the two would matter.
        for (const double t : {6.3, 6.6, 7.1, 7.6, 8.1}) {
            r.rig.time.at(t, [&p, &prompts, t] {
                prompts << QStringLiteral("%1 %2").arg(
                    RunAllRig::at(t), named<formkit::Label>(p, "lblDIPTest")->text());
            });
        }
        r.runAll();
        // Reached at the ticks of 7.0 (all ON), 7.5 (all OFF) and 8.0 (ON again).
        const QStringList expected = {"6.3 Set all switches ON", "6.6 Set all switches ON",
                                      "7.1 Set all switches ON", "7.6 Set all switches OFF",
                                      "8.1 Set all switches ON"};
        QCOMPARE(prompts, expected);
        QCOMPARE(r.outcome(), QStringLiteral("PFPPP | lamp solid green | Test Complete"));
        QCOMPARE(r.rig.log->callsExcept(PanelRig::kPollCalls), RunAllRig::wholeSequence());
    }

    void dipPromptLeftOverShowsUntilTheNextTick()
    {
        RunAllRig r;
        MainPanel& p = r.panel;
        // As an earlier sequence leaves it when it ends waiting for all OFF.
        named<formkit::Label>(p, "lblDIPTest")->setText(QStringLiteral("Set all switches OFF"));
        QStringList prompts;
        for (const double t : {6.3, 6.6}) {
            r.rig.time.at(t, [&p, &prompts, t] {
                prompts << QStringLiteral("%1 %2 %3")
                               .arg(RunAllRig::at(t),
                                    named<formkit::Label>(p, "lblDIPTest")->isHidden() ? "hidden"
                                                                                       : "shown",
                                    named<formkit::Label>(p, "lblDIPTest")->text());
            });
        }
        r.runAll();
        // The stage shows the label at 6.2 without rewording it, so the old text is seen until the
        // first tick, 6.5, writes the right one.
        const QStringList expected = {"6.3 shown Set all switches OFF",
                                      "6.6 shown Set all switches ON"};
        QCOMPARE(prompts, expected);
        QCOMPARE(r.outcome(), kNobodyActed);
        QCOMPARE(r.rig.log->callsExcept(PanelRig::kPollCalls), RunAllRig::wholeSequence());
    }

    void buttonPromptIsWordedAndShown()
    {
        RunAllRig r;
        MainPanel& p = r.panel;
        // Left reading "Release Button" by a press seen before the sequence.
        r.holdButton({{0.2, 0.7}, {1.8, 2.3}});
        QStringList prompts;
        for (const double t : {0.6, 1.1, 2.1, 2.6}) {
            r.rig.time.at(t, [&p, &prompts, t] {
                prompts << QStringLiteral("%1 %2 %3")
                               .arg(RunAllRig::at(t),
                                    named<formkit::Label>(p, "lblBtnTest")->isHidden() ? "hidden"
                                                                                       : "shown",
                                    named<formkit::Label>(p, "lblBtnTest")->text());
            });
        }
        r.runAll();
        // The prompt must already read "Press User Button" when it appears, whatever wording the
        // earlier press left. After the pass it is hidden, with its wording set back.
        const QStringList expected = {"0.6 hidden Release Button", "1.1 shown Press User Button",
                                      "2.1 shown Release Button", "2.6 hidden Press User Button"};
        QCOMPARE(prompts, expected);
        QCOMPARE(r.outcome(), QStringLiteral("PPFPP | lamp solid green | Test Complete"));
        QVERIFY(named<formkit::Label>(p, "lblBtnTest")->isHidden());
        QCOMPARE(r.rig.log->callsExcept(PanelRig::kPollCalls), RunAllRig::wholeSequence());
    }

    void ledVerdictIsTheSecondToggles_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("duringPause");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("ledCalls");
        QTest::addColumn<bool>("litAtEnd"); // as the last reading drew it
        const QString pass = kNobodyActed;
        const QString fail = QStringLiteral("FFFPP | lamp solid green | Test Complete");
        // The number given to ledToggle() is the LED reading the toggle starts from: 1 when dark,
        // 0 when lit. A good LED is dark before the first toggle and lit before the second.
        QTest::newRow("both toggles good")
            << 0 << "-" << pass << RunAllRig::ledToggle(1) + RunAllRig::ledToggle(0) << false;
        QTest::newRow("slow at first: the Fail is replaced")
            << 1 << "F" << pass << RunAllRig::ledToggle(1) + RunAllRig::ledToggle(0) << false;
        QTest::newRow("sticks lit after the first")
            << 2 << "-" << fail << RunAllRig::ledToggle(1) + RunAllRig::ledToggle(0) << true;
        // As the LED still reads dark after the pause, the second toggle tries to light it again
        // instead of putting it out, which is why both expected toggles start from 1.
        QTest::newRow("never lights")
            << 3 << "F" << fail << RunAllRig::ledToggle(1) + RunAllRig::ledToggle(1) << false;
    }
    void ledVerdictIsTheSecondToggles()
    {
        QFETCH(int, fault);
        QFETCH(QString, duringPause);
        QFETCH(QString, outcome);
        QFETCH(QStringList, ledCalls);
        QFETCH(bool, litAtEnd);
        RunAllRig r;
        MainPanel& p = r.panel;
        BoardScript& board = *r.rig.board;
        VirtualTime& time = r.rig.time;
        // Replaces only the reading; the latch still follows what the panel sets. The faults
        // change half-way through the pause, between the two toggles, where the panel does not
        // read the LED.
        board.yield(Op::GetLed, [&board, &time, fault](int) {
            switch (fault) {
            case 1: // dark until half-way through the pause
                return time.elapsed() < T::kLedPause / 2 ? 1 : board.ledLatch();
            case 2: // lit for good from half-way through the pause
                return time.elapsed() < T::kLedPause / 2 ? board.ledLatch() : 0;
            case 3:
                return 1;
            default:
                return board.ledLatch();
            }
        });
        QString pause;
        // Takes the first letter of the outcome, the LED's, while the first toggle's verdict is
        // still showing.
        r.rig.time.at(T::kLedPause / 2, [&] { pause = r.outcome().left(1); });
        r.runAll();
        QCOMPARE(pause, duringPause);
        QCOMPARE(r.outcome(), outcome);
        // The flag of serialRun() tells whether choosing that speed runs its handler. On a fresh
        // panel 9600 is already chosen, so the first run passes false.
        QCOMPARE(r.rig.log->callsExcept(PanelRig::kPollCalls),
                 ledCalls + RunAllRig::displayTest() + RunAllRig::serialRun(9600, false) +
                     RunAllRig::serialRun(28800, true) + RunAllRig::serialRun(115200, true));
        QCOMPARE(named<formkit::Shape>(p, "shpLED")->isSolid(), litAtEnd);
        QCOMPARE(named<QPushButton>(p, "btnLED")->text(),
                 litAtEnd ? QStringLiteral("Turn LED Off") : QStringLiteral("Turn LED On"));
    }

    void serialStage_data()
    {
        QTest::addColumn<QStringList>("broken");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("lampAfterEachRun");
        // One failed speed is enough for a serial Fail and a red lamp at the end, even when the
        // last run itself passed and showed green.
        const QString red = QStringLiteral("PFFPF | lamp solid red | Test Complete");
        QTest::newRow("every speed echoes")
            << QStringList{} << kNobodyActed << QStringList{"green", "green", "green"};
        QTest::newRow("9600 fails, the others pass")
            << QStringList{"9600,n,8,1"} << red << QStringList{"red", "green", "green"};
        QTest::newRow("only 28800 fails")
            << QStringList{"28800,n,8,1"} << red << QStringList{"green", "red", "green"};
        QTest::newRow("only 115200 fails")
            << QStringList{"115200,n,8,1"} << red << QStringList{"green", "green", "red"};
        QTest::newRow("every speed fails")
            << QStringList{"9600,n,8,1", "28800,n,8,1", "115200,n,8,1"} << red
            << QStringList{"red", "red", "red"};
    }
    void serialStage()
    {
        QFETCH(QStringList, broken);
        QFETCH(QString, outcome);
        QFETCH(QStringList, lampAfterEachRun);
        RunAllRig r;
        MainPanel& p = r.panel;
        r.breakLineAt(broken);
        QStringList atOpen;
        // Caught at the moment of opening, when the new speed must already be set on the port and
        // named in the status text.
        r.rig.port->onCall = [&](const QString& call) {
            if (call == QLatin1String("port.open"))
                atOpen << QStringLiteral("%1 / %2").arg(
                    r.rig.port->settings(), named<formkit::Label>(p, "lblSerialStatus")->text());
        };
        // Half a wait after each run's verdict.
        QStringList lamps;
        for (int run = 0; run < T::kSerialSpeeds; ++run) {
            // The time is worked out here, while the loop's run number is current; the callback
            // itself does not use that number, so capturing by reference does no harm.
            r.rig.time.at(RunAllRig::kNobody.serialVerdict(run) + T::kSerialWait / 2, [&] {
                // Every colour but pure green is reported as red.
                lamps << (named<formkit::Shape>(p, "shpSerialStatus")->fillColor() ==
                                  formkit::rgb(0, 255, 0)
                              ? QStringLiteral("green")
                              : QStringLiteral("red"));
            });
        }
        r.runAll();

        QCOMPARE(r.outcome(), outcome);
        QCOMPARE(lamps, lampAfterEachRun);
        const QStringList opened = {"9600,n,8,1 / Testing @ 9600", "28800,n,8,1 / Testing @ 28800",
                                    "115200,n,8,1 / Testing @ 115200"};
        QCOMPARE(atOpen, opened);
        // A broken line changes the verdicts but neither the calls nor the length: the remaining
        // speeds are still tried.
        QCOMPARE(r.rig.log->callsExcept(PanelRig::kPollCalls), RunAllRig::wholeSequence());
        QVERIFY(named<QRadioButton>(p, "rad115200")->isChecked());
        QVERIFY(!named<QRadioButton>(p, "rad9600")->isChecked() &&
                !named<QRadioButton>(p, "rad28800")->isChecked());
        QCOMPARE(r.rig.port->settings(), QStringLiteral("115200,n,8,1"));
        QVERIFY(near(r.rig.time.elapsed(), RunAllRig::kSequenceLength));
        // The controls of the serial frame must be back for use by hand after the run.
        QVERIFY(named<QPushButton>(p, "btnSerial")->isEnabled());
        QVERIFY(!named<QCheckBox>(p, "chkCom", 0)->isHidden() &&
                !named<QCheckBox>(p, "chkCom", 1)->isHidden());
    }

    void serialRunsUseThePortChosenByTheBoxes()
    {
        RunAllRig r;
        r.rig.click(QStringLiteral("chkCom[1]"));
        QList<int> ports;
        r.rig.port->onCall = [&](const QString& call) {
            if (call == QLatin1String("port.open"))
                ports << r.rig.port->portNumber();
        };
        // Clears away whatever the click may have logged, so that only the sequence's calls are
        // compared.
        r.rig.log->clear();
        r.runAll();
        // The second box stands for port 2, and all three runs must open it. The extra parentheses
        // keep the commas in the braces from being taken as separate macro arguments.
        QCOMPARE(ports, (QList<int>{2, 2, 2}));
        QCOMPARE(r.outcome(), kNobodyActed);
        QCOMPARE(r.rig.log->callsExcept(PanelRig::kPollCalls), RunAllRig::wholeSequence());
    }

    void secondSequenceStartsAfresh()
    {
        RunAllRig r;
        MainPanel& p = r.panel;
        r.followPrompts();
        r.runAll();
        QCOMPARE(r.outcome(), kAllGood);
        QCOMPARE(p.state().buttonTestState, qint16(2));
        QCOMPARE(p.state().dipTestState, qint16(3));

        // The person walks away; the states the first run left must not pass the second.
        r.holdButton({});
        r.setSwitches({});
        r.rig.log->clear();
        r.verdictChanges.clear();
        // The clock runs on from the first sequence, so lengths and recorded times are measured
        // from this point.
        const double start = r.rig.time.elapsed();
        r.runAll();
        QCOMPARE(r.outcome(), kNobodyActed);
        QVERIFY(near(r.rig.time.elapsed() - start, RunAllRig::kSequenceLength));
        // 115200 was left chosen, so choosing 9600 now runs its handler.
        QCOMPARE(r.rig.log->callsExcept(PanelRig::kPollCalls),
                 RunAllRig::ledToggle(1) + RunAllRig::ledToggle(0) + RunAllRig::displayTest() +
                     RunAllRig::serialRun(9600, true) + RunAllRig::serialRun(28800, true) +
                     RunAllRig::serialRun(115200, true));
        // After an all-good run only the five Pass boxes are ticked, so clearing records five
        // changes rather than ten; the Fail boxes are already clear.
        QCOMPARE(r.verdictChanges.mid(0, 5),
                 (QStringList{RunAllRig::at(start) + " chkLED[0] off",
                              RunAllRig::at(start) + " chkButton[0] off",
                              RunAllRig::at(start) + " chkDIP[0] off",
                              RunAllRig::at(start) + " chk7Seg[0] off",
                              RunAllRig::at(start) + " chkSerial[0] off"}));
        QCOMPARE(p.state().buttonTestState, qint16(0));
        QCOMPARE(p.state().dipTestState, qint16(0));
    }
};

// Supplies main() with the application object that widgets need. The generated file is included
// below it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestRunAllSequence)
#include "tst_run_all_sequence.moc"
