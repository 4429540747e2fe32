// A person at the bench window drives the panel's guided tests inside the real Run All
// sequence: the panel on virtual time with its real poll timer, the bench's own board model
// and driver, and the person's hands scheduled on the same virtual clock.
//
// Run All starts at 0 s, right after load; the poll timer ticks at 0.5 s, 1.0 s, 1.5 s, ...
// The LED stage ends at 1.0 s. The button stage waits from 1.0 s until the tick that sees the
// release, or until 6.0 s, then 0.2 s more; the DIP stage follows. The serial stage runs on
// the same virtual clock over the bench's cable, and passes.
#include "bench_rig.h"

#include "kits/formkit/units.h"
#include "run_all_times.h"
#include "virtual_time.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <cmath>

namespace {

QString stamp(double t)
{
    return QString::number(t, 'f', 2);
}

// When a check box was last checked, on the virtual clock; -1 when it never was.
class CheckedAt : public QObject
{
public:
    CheckedAt(QCheckBox* box, VirtualTime& time)
    {
        connect(box, &QCheckBox::toggled, this, [this, &time](bool on) {
            if (on)
                at = time.elapsed();
        });
    }
    double at = -1;
};

// What a prompt label tells the person just now.
QString prompt(const QLabel* label)
{
    return label->isHidden() ? QStringLiteral("(no prompt)") : label->text();
}

bool near(double a, double b)
{
    return std::abs(a - b) < 0.01;
}

// The frame that Run All highlights just now, if any.
QString highlightedStage(const MainPanel& panel)
{
    for (QObject* frame : {static_cast<QObject*>(named<formkit::Frame>(panel, "frmUserLED")),
                           static_cast<QObject*>(named<formkit::Frame>(panel, "frmUserButton")),
                           static_cast<QObject*>(named<formkit::Frame>(panel, "frmDIPSwitch")),
                           static_cast<QObject*>(named<formkit::Frame>(panel, "frm7Segment")),
                           static_cast<QObject*>(named<formkit::Frame>(panel, "frmSerialPort"))}) {
        if (frame->property("BackColor").value<formkit::OleColor>() ==
            formkit::SystemColor::InfoBackground)
            return frame->objectName();
    }
    return QStringLiteral("none");
}

} // namespace

class TestBenchByHand : public QObject
{
    Q_OBJECT

    // The person presses the bench's push-button with the mouse at 1.7 s and lets go at
    // 2.8 s: the ticks at 2.0 s and 3.0 s see both, so the DIP stage starts at 3.2 s.
    static void passTheButtonTest(BenchRig& rig, VirtualTime& time)
    {
        time.at(1.7, [&rig] { rig.pressButton(); });
        time.at(2.8, [&rig] { rig.releaseButton(); });
    }

    // The person goes along the switches from 1 to 8, one every 80 ms from start, and flips
    // each that is not yet ON (or OFF): a mouse click on its slide, or its key 1 to 8 at the
    // bench window. What the prompt said when the person began goes to seen.
    static void setAllSwitches(BenchRig& rig, VirtualTime& time, double start, bool on,
                               const QString& hands, QStringList& seen)
    {
        time.at(start, [&rig, &seen, start] {
            seen << stamp(start) + QStringLiteral(": ") +
                        prompt(named<formkit::Label>(*rig.panel, "lblDIPTest"));
        });
        for (int n = 1; n <= 8; ++n) {
            time.at(start + 0.08 * (n - 1), [&rig, n, on, hands] {
                if (rig.board().isSwitchOn(n) == on)
                    return;
                if (hands == QLatin1String("keys"))
                    rig.typeSwitch(n);
                else
                    rig.clickSwitch(n);
            });
        }
    }

private slots:
    void buttonTestByHand_data()
    {
        QTest::addColumn<QString>("hands");
        QTest::addColumn<double>("pressAt");
        QTest::addColumn<double>("releaseAt");
        // The panel's prompt when the person presses and when the person lets go, and
        // whether its picture shows the button down then.
        QTest::addColumn<QString>("promptAtPress");
        QTest::addColumn<QString>("promptAtRelease");
        QTest::addColumn<bool>("panelShowsItDown");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<double>("verdictAt");

        QTest::newRow("mouse held across two ticks") << "mouse" << 1.7 << 2.8 << "Press User Button"
                                                     << "Release Button" << true << "Pass" << 3.0;
        QTest::newRow("Space held across two ticks") << "space" << 1.7 << 2.8 << "Press User Button"
                                                     << "Release Button" << true << "Pass" << 3.0;
        QTest::newRow("mouse held from before the stage")
            << "mouse" << 0.6 << 1.8 << "(no prompt)"
            << "Release Button" << true << "Pass" << 2.0;
        // Pressed after the tick at 1.5 s and let go before the one at 2.0 s: no tick
        // sees it, as on a real board.
        QTest::newRow("mouse press inside one tick period")
            << "mouse" << 1.6 << 1.9 << "Press User Button"
            << "Press User Button" << false << "Fail" << 6.0;
        QTest::newRow("Space press inside one tick period")
            << "space" << 1.6 << 1.9 << "Press User Button"
            << "Press User Button" << false << "Fail" << 6.0;
        QTest::newRow("mouse held past the wait") << "mouse" << 1.7 << 6.6 << "Press User Button"
                                                  << "(no prompt)" << true << "Fail" << 6.0;
    }
    void buttonTestByHand()
    {
        QFETCH(QString, hands);
        QFETCH(double, pressAt);
        QFETCH(double, releaseAt);
        QFETCH(QString, promptAtPress);
        QFETCH(QString, promptAtRelease);
        QFETCH(bool, panelShowsItDown);
        QFETCH(QString, verdict);
        QFETCH(double, verdictAt);

        VirtualTime time;
        BenchRig rig(time, [&time] { return time.elapsed(); });
        auto* button = rig.benchControl<virtualboard::PushButtonCap>(QStringLiteral("btnUser"));
        const bool space = hands == QLatin1String("space");
        if (space) {
            // The person brings the bench window to the front; its push-button has the focus.
            rig.window()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(rig.window()));
            QVERIFY(button->hasFocus());
        }
        CheckedAt passAt(named<QCheckBox>(*rig.panel, "chkButton", 0), time);
        CheckedAt failAt(named<QCheckBox>(*rig.panel, "chkButton", 1), time);

        QString seenAtPress;
        bool boardDownWhileHeld = false;
        QString seenAtRelease;
        bool shownDown = false;
        time.at(pressAt, [&] {
            seenAtPress = prompt(named<formkit::Label>(*rig.panel, "lblBtnTest"));
            space ? rig.pressSpace() : rig.pressButton();
            boardDownWhileHeld = rig.board().isButtonPressed();
        });
        time.at(releaseAt, [&] {
            seenAtRelease = prompt(named<formkit::Label>(*rig.panel, "lblBtnTest"));
            shownDown = named<formkit::Shape>(*rig.panel, "shpBtnUp")->isHidden();
            space ? rig.releaseSpace() : rig.releaseButton();
        });

        QTest::mouseClick(named<QPushButton>(*rig.panel, "btnRunAll"), Qt::LeftButton);

        QVERIFY(named<QPushButton>(*rig.panel, "btnRunAll")->isEnabled());
        QVERIFY(rig.exitCodes.isEmpty());
        QVERIFY(boardDownWhileHeld);
        QVERIFY(!rig.board().isButtonPressed());
        QCOMPARE(seenAtPress, promptAtPress);
        QCOMPARE(seenAtRelease, promptAtRelease);
        QCOMPARE(shownDown, panelShowsItDown);
        QCOMPARE(BenchRig::verdict(controlGroup<QCheckBox>(*rig.panel, "chkButton")), verdict);
        QCOMPARE(BenchRig::verdict(controlGroup<QCheckBox>(*rig.panel, "chkSerial")),
                 QStringLiteral("Pass"));
        const double at = verdict == QLatin1String("Pass") ? passAt.at : failAt.at;
        QVERIFY2(near(at, verdictAt), qPrintable(stamp(at)));
    }

    void dipTestByHand_data()
    {
        // How the person sets the switches each time: "click", "keys", or "none" when the
        // person stops there.
        QTest::addColumn<QString>("allOn");
        QTest::addColumn<QString>("allOff");
        QTest::addColumn<QString>("allOnAgain");
        QTest::addColumn<QStringList>("prompts");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<double>("verdictAt");

        // From 3.32 s the switches go ON; the tick at 4.0 s sees all eight ON, and the one at
        // 4.5 s asks for OFF. From 4.62 s they go OFF, seen at 5.5 s; at 6.0 s the prompt
        // asks for ON again, and from 6.12 s they go ON, seen at 7.0 s.
        const QStringList all = {"3.32: Set all switches ON", "4.62: Set all switches OFF",
                                 "6.12: Set all switches ON"};
        QTest::newRow("clicks ON, OFF, ON") << "click"
                                            << "click"
                                            << "click" << all << "Pass" << 7.0;
        QTest::newRow("keys ON, OFF, ON") << "keys"
                                          << "keys"
                                          << "keys" << all << "Pass" << 7.0;
        QTest::newRow("clicks ON, keys OFF, clicks ON") << "click"
                                                        << "keys"
                                                        << "click" << all << "Pass" << 7.0;
        QTest::newRow("never back ON") << "click"
                                       << "keys"
                                       << "none" << all.mid(0, 2) << "Fail" << 23.2;
        QTest::newRow("never OFF") << "keys"
                                   << "none"
                                   << "none" << all.mid(0, 1) << "Fail" << 23.2;
    }
    void dipTestByHand()
    {
        QFETCH(QString, allOn);
        QFETCH(QString, allOff);
        QFETCH(QString, allOnAgain);
        QFETCH(QStringList, prompts);
        QFETCH(QString, verdict);
        QFETCH(double, verdictAt);

        VirtualTime time;
        BenchRig rig(time, [&time] { return time.elapsed(); });
        CheckedAt passAt(named<QCheckBox>(*rig.panel, "chkDIP", 0), time);
        CheckedAt failAt(named<QCheckBox>(*rig.panel, "chkDIP", 1), time);
        passTheButtonTest(rig, time);
        QStringList seen;
        const std::array<std::pair<double, QString>, 3> batches{
            {{3.32, allOn}, {4.62, allOff}, {6.12, allOnAgain}}};
        for (std::size_t i = 0; i < batches.size(); ++i) {
            if (batches[i].second != QLatin1String("none"))
                setAllSwitches(rig, time, batches[i].first, i != 1, batches[i].second, seen);
        }

        QTest::mouseClick(named<QPushButton>(*rig.panel, "btnRunAll"), Qt::LeftButton);

        QVERIFY(named<QPushButton>(*rig.panel, "btnRunAll")->isEnabled());
        QVERIFY(rig.exitCodes.isEmpty());
        QCOMPARE(BenchRig::verdict(controlGroup<QCheckBox>(*rig.panel, "chkButton")),
                 QStringLiteral("Pass"));
        QCOMPARE(seen, prompts);
        QCOMPARE(BenchRig::verdict(controlGroup<QCheckBox>(*rig.panel, "chkDIP")), verdict);
        QCOMPARE(BenchRig::verdict(controlGroup<QCheckBox>(*rig.panel, "chkSerial")),
                 QStringLiteral("Pass"));
        const double at = verdict == QLatin1String("Pass") ? passAt.at : failAt.at;
        QVERIFY2(near(at, verdictAt), qPrintable(stamp(at)));
        // The panel's picture follows the bench: switch n is dipOn(8 - n).
        for (int n = 1; n <= 8; ++n)
            QCOMPARE(rig.panel->state().dipOn[std::size_t(8 - n)] != 0, rig.board().isSwitchOn(n));
    }

    // Pulled with the bench window's own control during Run All, untouched otherwise, so
    // every wait runs its full length (the serial stage's first run holds the port open
    // for two waits and stops the loopback after the first).
    void pullingTheBoardDuringRunAll_data()
    {
        QTest::addColumn<double>("pullAt");
        QTest::addColumn<QString>("stage");
        // How long the person leaves the driver's message about the removal open; the poll
        // ticks go on under a modal box.
        QTest::addColumn<double>("readingFor");

        using T = RunAllTimes;
        const RunAllTimes times;
        const double inButtonStage = T::kButtonStageStart + 2.1;
        const double inDipStage = times.dipStageStart() + 4.1;
        const double inDisplayStage = times.displayStep(3) + 0.9 * T::kDisplayStep;
        const double looping = times.serialRunStart(0) + 0.7;
        const double stopped = times.loopbackStop(0) + 0.7;
        QTest::newRow("LED stage") << 0.7 * T::kLedPause << "frmUserLED" << 0.0;
        QTest::newRow("button stage") << inButtonStage << "frmUserButton" << 0.0;
        QTest::newRow("DIP stage") << inDipStage << "frmDIPSwitch" << 0.0;
        QTest::newRow("display stage") << inDisplayStage << "frm7Segment" << 0.0;
        QTest::newRow("serial stage, port open, looping") << looping << "frmSerialPort" << 0.0;
        QTest::newRow("serial stage, loopback stopped") << stopped << "frmSerialPort" << 0.0;
        QTest::newRow("DIP stage, message left open") << inDipStage << "frmDIPSwitch" << 2.0;
        QTest::newRow("display stage, message left open") << inDisplayStage << "frm7Segment" << 2.0;
    }
    void pullingTheBoardDuringRunAll()
    {
        QFETCH(double, pullAt);
        QFETCH(QString, stage);
        QFETCH(double, readingFor);

        VirtualTime time;
        BenchRig rig(time, [&time] { return time.elapsed(); });
        const QString removal = QStringLiteral("Message from Velmora board driver");
        rig.messages.onShow = [&](const MessageRecorder::Message& m) {
            if (m.title == removal && readingFor > 0)
                time.advance(readingFor);
        };
        QString stageAtPull;
        time.at(pullAt, [&] {
            stageAtPull = highlightedStage(*rig.panel);
            rig.clickBenchBox(QStringLiteral("chkBoardPulled"));
        });

        QTest::mouseClick(named<QPushButton>(*rig.panel, "btnRunAll"), Qt::LeftButton);

        QCOMPARE(stageAtPull, stage);
        QVERIFY(rig.board().isPulled());
        // The driver's word about the removal, then the fatal-error report with the code
        // and description of the first call that failed.
        QCOMPARE(rig.messages.messages.size(), std::size_t(2));
        QCOMPARE(rig.messages.messages[0].title, removal);
        QCOMPARE(rig.messages.messages[0].text,
                 QStringLiteral("The Velmora board has been removed from the PC."));
        QCOMPARE(rig.messages.messages[1].title, QStringLiteral("VelmoraTestApp"));
        QCOMPARE(rig.messages.messages[1].text,
                 QStringLiteral("Error 19 (0x00000013)\n\nNo such device: the Velmora board is "
                                "not in the PC"));
        QCOMPARE(rig.exitCodes, QList<int>{1});

        // Every call before the pull succeeded; the first one after it failed and ended the
        // program, which then closed the board once (that failure is not reported again)
        // and called nothing more.
        const auto& calls = rig.calls();
        const auto firstFailed =
            std::find_if(calls.begin(), calls.end(), [](const DriverCall& c) { return c.failed; });
        QVERIFY(firstFailed != calls.end());
        QVERIFY(firstFailed->at >= pullAt);
        QVERIFY2(firstFailed->at <= pullAt + 0.5 + readingFor, qPrintable(firstFailed->name));
        QCOMPARE(calls.end() - firstFailed, 2);
        QCOMPARE((firstFailed + 1)->name, QStringLiteral("CloseBoard"));
        QCOMPARE(rig.callCount(QStringLiteral("CloseBoard")), 1);

        QVERIFY(rig.panel->isGone());
        QVERIFY(rig.panel->isHidden());
        QVERIFY(!rig.panel->state().buttonPollOn);
        QVERIFY(!rig.panel->state().portOpen);
        QVERIFY(!rig.panel->state().driverMade);

        // Nothing wakes up later, and the window's end calls nothing either.
        const std::size_t made = calls.size();
        time.advance(60);
        rig.panel.reset();
        QCOMPARE(rig.calls().size(), made);
        QCOMPARE(rig.messages.messages.size(), std::size_t(2));
        QCOMPARE(rig.exitCodes, QList<int>{1});
    }
};

QTEST_MAIN(TestBenchByHand)
#include "tst_bench_by_hand.moc"
