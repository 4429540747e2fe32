// Thousands of random clicks on every control a person can reach, the panel's and the bench
// window's, over half an hour of virtual time: tests started inside one another's waits, Run
// All inside a serial run, ports switched and the cable moved mid-test, faults set and cleared.
// After every event the status board must make sense, and at the end the close must leave the
// board closed once with nothing after.
#include "bench_rig.h"
#include "panel_rig.h"
#include "virtual_time.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <functional>
#include <random>
#include <vector>

using Op = BoardScript::Op;

namespace {

constexpr int kEvents = 4000;

// Spreads kEvents actions over virtual time, in bursts and lulls, so that tests
// nest deep and also run out.
template <class Action> double schedule(VirtualTime& time, std::mt19937& random, Action action)
{
    // Mostly quick clicks, now and then a lull of a test's length or more.
    std::exponential_distribution<double> quick(2.0);
    std::exponential_distribution<double> lull(1.0 / 20.0);
    std::bernoulli_distribution pause(0.1);
    double at = 0;
    for (int i = 0; i < kEvents; ++i) {
        at += pause(random) ? lull(random) : quick(random);
        time.at(at, [action, pick = random()] { action(pick); });
    }
    return at;
}

// What is wrong with the status board now, or nothing.
QString faultOfTheBoard(const MainPanel& p)
{
    const std::pair<const char*, QList<QCheckBox*>> rows[] = {
        {"LED", controlGroup<QCheckBox>(p, "chkLED")},
        {"button", controlGroup<QCheckBox>(p, "chkButton")},
        {"DIP", controlGroup<QCheckBox>(p, "chkDIP")},
        {"display", controlGroup<QCheckBox>(p, "chk7Seg")},
        {"serial", controlGroup<QCheckBox>(p, "chkSerial")}};
    for (const auto& [name, pair] : rows) {
        if (pair[0]->isChecked() && pair[1]->isChecked())
            return QStringLiteral("the %1 row holds both ticks").arg(QLatin1String(name));
    }
    const bool solid = named<formkit::Shape>(p, "shpSerialStatus")->isSolid();
    const formkit::OleColor colour = named<formkit::Shape>(p, "shpSerialStatus")->fillColor();
    if (named<QCheckBox>(p, "chkSerial", 0)->isChecked() &&
        !(solid && colour == formkit::rgb(0, 255, 0)))
        return QStringLiteral("serial Pass beside a lamp that is not solid green");
    if (named<QCheckBox>(p, "chkSerial", 1)->isChecked() &&
        !(solid && colour == formkit::rgb(255, 0, 0)))
        return QStringLiteral("serial Fail beside a lamp that is not solid red");
    return {};
}

// The same fixed seeds for every storm.
void seedRows()
{
    QTest::addColumn<unsigned>("seed");
    for (const unsigned seed : {1u, 4242u, 20261220u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

// A person's click on a panel control they can reach: a check box on its box, anything
// else in its middle.
void clickIfReachable(QAbstractButton* control)
{
    if (control && control->isEnabled() && control->isVisibleTo(control->window()))
        QTest::mouseClick(control, Qt::LeftButton, {},
                          qobject_cast<QCheckBox*>(control) ? QPoint(4, control->height() / 2)
                                                            : control->rect().center());
}

// The first thing found wrong in a storm, with the seed and the event that replay it.
struct FirstFault
{
    unsigned seed = 0;
    QString text;

    // After event number events (what), at seconds of virtual time; the program's end
    // (exitCodes) counts as a fault until the close that ends it on purpose.
    void check(const MainPanel& p, bool closed, const QList<int>& exitCodes, int events,
               const QString& what, double seconds)
    {
        QString fault = faultOfTheBoard(p);
        if (fault.isEmpty() && !closed && (p.isGone() || !exitCodes.isEmpty()))
            fault = QStringLiteral("the program ended");
        if (!fault.isEmpty() && text.isEmpty())
            text = QStringLiteral("seed %1, event %2 (%3) at %4 s: %5")
                       .arg(seed)
                       .arg(events)
                       .arg(what)
                       .arg(seconds, 0, 'f', 2)
                       .arg(fault);
    }
};

} // namespace

class TestPanelStress : public QObject
{
    Q_OBJECT

private slots:
    void randomClicksKeepTheStatusBoardTrue_data() { seedRows(); }
    void randomClicksKeepTheStatusBoardTrue()
    {
        QFETCH(unsigned, seed);
        VirtualTime time;
        BenchRig rig(time, [&time] { return time.elapsed(); });
        MainPanel& p = *rig.panel;
        QVERIFY(p.state().boardOpen != 0);
        // Thousands of repaints of both windows would take most of the time and test nothing.
        p.setUpdatesEnabled(false);
        rig.window()->setUpdatesEnabled(false);
        std::mt19937 random(seed);

        // Every control a person can reach, with what a click on it does.
        std::vector<std::pair<QString, std::function<void()>>> controls;
        const auto panelClick = [&](QAbstractButton* control) {
            controls.emplace_back(control->objectName(), [control] { clickIfReachable(control); });
        };
        for (QAbstractButton* control : std::initializer_list<QAbstractButton*>{
                 named<QPushButton>(p, "btnLED"), named<QPushButton>(p, "btn7Seg"),
                 named<QPushButton>(p, "btnSerial"), named<QPushButton>(p, "btnRunAll"),
                 named<QCheckBox>(p, "chkCom", 0), named<QCheckBox>(p, "chkCom", 1),
                 named<QRadioButton>(p, "rad9600"), named<QRadioButton>(p, "rad28800"),
                 named<QRadioButton>(p, "rad115200")})
            panelClick(control);
        bool buttonDown = false;
        controls.emplace_back(QStringLiteral("btnUser"), [&] {
            buttonDown ? rig.releaseButton() : rig.pressButton();
            buttonDown = !buttonDown;
        });
        for (int n = 1; n <= 8; ++n)
            controls.emplace_back(QStringLiteral("dipSwitch[%1]").arg(n),
                                  [&rig, n] { rig.clickSwitch(n); });
        for (const char* box : {"chkLedStuck", "chkDigitDropsBit", "chkLoopbackNeverStarts"})
            controls.emplace_back(QLatin1String(box),
                                  [&rig, box] { rig.clickBenchBox(QLatin1String(box)); });
        for (const char* option : {"radLineOk", "radLineLoses", "radLineAlters", "radLineAdds",
                                   "radUnplugged", "radCom1", "radCom2"})
            controls.emplace_back(QLatin1String(option),
                                  [&rig, option] { rig.clickBench(QLatin1String(option)); });

        FirstFault firstFault{seed, {}};
        int events = 0;
        bool closed = false;
        const auto check = [&](const QString& after) {
            firstFault.check(p, closed, rig.exitCodes, events, after, time.elapsed());
        };
        const double at = schedule(time, random, [&](unsigned pick) {
            const auto& control = controls[pick % controls.size()];
            ++events;
            control.second();
            check(control.first);
        });
        // The close comes while whatever was started last still runs.
        time.at(at + 1.0, [&] {
            check(QStringLiteral("before the close"));
            closed = true;
            p.close();
        });
        time.advance(at + 1.0);
        QVERIFY2(firstFault.text.isEmpty(), qPrintable(firstFault.text));
        QCOMPARE(events, kEvents);

        // The board was closed once, and nothing reached it afterwards, however long the
        // interrupted tests would have gone on, nor when the window went.
        time.advance(120.0);
        rig.panel.reset();
        QVERIFY2(rig.callCount(QStringLiteral("CloseBoard")) == 1,
                 qPrintable(QString::number(seed)));
        QVERIFY2(rig.calls().back().name == QLatin1String("CloseBoard"),
                 qPrintable(QStringLiteral("seed %1: %2 after CloseBoard")
                                .arg(seed)
                                .arg(rig.calls().back().name)));
        QCOMPARE(rig.exitCodes, QList<int>{0});
    }

    // The same storm on a scripted board and cable, on which a serial run passes in virtual
    // time: the serial row then sees Pass, Fail and runs inside runs.
    void randomClicksOnAScriptedBoard_data() { seedRows(); }
    void randomClicksOnAScriptedBoard()
    {
        QFETCH(unsigned, seed);
        std::mt19937 random(seed);
        PanelRig rig;
        // The board's hands and faults, changed by the storm.
        bool buttonDown = false;
        std::int32_t switches = 0xFF;
        bool ledStuck = false;
        bool digitDropsBit = false;
        int line = 0; // 0 good, 1 loses, 2 alters, 3 adds a byte, 4 loopback never starts
        rig.board->yield(Op::GetUserButton, [&](int) { return buttonDown ? 0 : 1; });
        rig.board->yield(Op::GetDipSwitches, [&](int) { return switches; });
        rig.board->yield(Op::GetLed, [&](int) { return ledStuck ? 1 : rig.board->ledLatch(); });
        rig.board->setReadBack([&](std::int32_t, std::int32_t written) {
            return digitDropsBit ? (written & ~1) : written;
        });
        MainPanel& p = rig.load();
        p.setUpdatesEnabled(false);
        rig.port->reply = [&](const QByteArray& written) {
            if (!rig.board->loopbackRunning() || line == 4)
                return QByteArray();
            QByteArray echo = written;
            if (line == 1)
                echo.chop(1);
            else if (line == 2)
                echo[7] = char(echo[7] ^ 0x20);
            else if (line == 3)
                echo.append('\x55');
            return echo;
        };

        // What the storm does, each as likely as the others: a click on a panel control, or a
        // change of the board's hands or faults, which takes the rest of the pick.
        std::vector<std::pair<QString, std::function<void(unsigned rest)>>> actions;
        for (const char* name : {"btnLED", "btn7Seg", "btnSerial", "btnRunAll", "chkCom[0]",
                                 "chkCom[1]", "rad9600", "rad28800", "rad115200"}) {
            const QString control = QString::fromLatin1(name);
            actions.emplace_back(control, [&rig, control](unsigned) {
                clickIfReachable(rig.control<QAbstractButton>(control));
            });
        }
        actions.emplace_back(QStringLiteral("button"), [&](unsigned) { buttonDown = !buttonDown; });
        actions.emplace_back(QStringLiteral("switch"),
                             [&](unsigned rest) { switches ^= 1 << (rest % 8); });
        actions.emplace_back(QStringLiteral("all switches"),
                             [&](unsigned) { switches = switches == 0 ? 0xFF : 0; });
        actions.emplace_back(QStringLiteral("LED stuck"), [&](unsigned) { ledStuck = !ledStuck; });
        actions.emplace_back(QStringLiteral("digit drops a bit"),
                             [&](unsigned) { digitDropsBit = !digitDropsBit; });
        actions.emplace_back(QStringLiteral("line"), [&](unsigned rest) { line = int(rest % 5); });

        // The serial row's verdicts as the runs set them.
        bool serialPassed = false;
        bool serialFailed = false;
        connect(rig.control<QCheckBox>("chkSerial[0]"), &QCheckBox::toggled, this,
                [&serialPassed](bool on) { serialPassed = serialPassed || on; });
        connect(rig.control<QCheckBox>("chkSerial[1]"), &QCheckBox::toggled, this,
                [&serialFailed](bool on) { serialFailed = serialFailed || on; });

        FirstFault firstFault{seed, {}};
        int events = 0;
        bool closed = false;
        const double at = schedule(rig.time, random, [&](unsigned pick) {
            ++events;
            const auto& [what, act] = actions[pick % actions.size()];
            act(unsigned(pick / actions.size()));
            firstFault.check(p, closed, rig.exitCodes, events, what, rig.time.elapsed());
        });
        rig.time.at(at + 1.0, [&] {
            closed = true;
            p.close();
        });
        rig.time.advance(at + 1.0);
        QVERIFY2(firstFault.text.isEmpty(), qPrintable(firstFault.text));
        QCOMPARE(events, kEvents);
        rig.time.advance(120.0);
        rig.panel.reset();
        const QStringList calls = rig.boardCalls();
        QVERIFY2(calls.count(QStringLiteral("CloseBoard")) == 1 &&
                     calls.last() == QLatin1String("CloseBoard"),
                 qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(calls.last())));
        QCOMPARE(rig.exitCodes, QList<int>{0});
        // The serial row saw both verdicts, so the storm did reach it.
        QVERIFY(rig.board->callCount(Op::StartSerialLoopback) > 0);
        QVERIFY(serialPassed);
        QVERIFY(serialFailed);
    }
};

QTEST_MAIN(TestPanelStress)
#include "tst_panel_stress.moc"
