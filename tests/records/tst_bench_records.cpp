// Records of the panel on the virtual bench, with each of the bench's faults: the reason
// behind each Fail names what the fault did (the altered byte's index and values, the digit
// and bit that dropped), and the record lists the fault. Single tests and whole Run Alls on
// virtual time, the cable's line included.
#include "panel_controls.h"
#include "record_kit.h"

#include "message_recorder.h"
#include "virtual_time.h"

#include "apps/velmora_test_app/bench_faults.h"
#include "apps/velmora_test_app/composition.h"
#include "components/virtual_board/bench/virtual_bench.h"
#include "components/virtual_board/model/board_model.h"
#include "components/virtual_board/model/serial_cable.h"
#include "kits/programkit_core/timing.h"
#include "windows/test_panel/main_panel.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

using virtualboard::BoardModel;

// The panel on a virtual bench as main wires it, with a recorder that asks the bench for
// its faults; ports the cable is not in get a name that surely does not exist.
class RecordedBench
{
public:
    // bench is declared before kit and so exists when the recorder's settings are given functions
    // that reach into it. Both functions ask the bench at the time of the call, so a fault set
    // after construction is seen.
    RecordedBench(formkit::TimeSource& time, std::function<double()> clock)
        : bench(time), kit(std::move(clock), {}, [this](records::RecorderSettings& s) {
              s.deviceForPort = [this](int port) { return bench.serialPortPath(port); };
              s.benchFaults = [this] { return records::benchFaults(bench.model()); };
          })
    {
        // As main does: a fault set and cleared between two calls is kept too.
        QObject::connect(&bench.model(), &BoardModel::changed, &bench.model(),
                         [this] { kit.recorder->sampleFaults(); });
        // The exit function only collects the code: a fatal error in the panel then leaves the
        // test program running, and the test can look at the code afterwards.
        MainPanelDeps deps =
            panelOnBench(bench, messages, time, [this](int code) { exitCodes << code; });
        // Set before the panel is made from deps, so the recorder is told of everything from the
        // load on.
        deps.observer = kit.recorder.get();
        panel = std::make_unique<MainPanel>(std::move(deps));
        panel->load();
    }
    // The panel uses the bench, the messages and the recorder, so it goes while they are all still
    // there. Being declared last has the same effect; the reset keeps it so if the members are
    // moved about.
    ~RecordedBench() { panel.reset(); }

    BoardModel& board() { return bench.model(); }
    // Turns the words of a data row into the model's faults. An empty string changes nothing, and
    // words it does not know end the program, so a misspelt row cannot run as a board without
    // faults.
    void setFault(const QString& fault)
    {
        // Starts from the faults already set, so calls add up, except that a second line fault
        // takes the place of the first.
        virtualboard::BoardFaults f = board().faults();
        if (fault == QLatin1String("led stuck"))
            f.ledStuck = true;
        else if (fault.startsWith(QLatin1String("digit"))) {
            // "digit D bit B"
            const QStringList words = fault.split(QLatin1Char(' '));
            // "digit 0 bit 2" splits at the spaces into digit, 0, bit, 2, so the numbers are words
            // 1 and 3.
            f.dropDigit = words[1].toInt();
            f.dropBit = words[3].toInt();
            f.digitDropsBit = true;
        } else if (fault == QLatin1String("loses a byte"))
            f.line = BoardModel::LineFault::LoseByte;
        else if (fault == QLatin1String("alters a byte"))
            f.line = BoardModel::LineFault::AlterByte;
        else if (fault == QLatin1String("adds a byte"))
            f.line = BoardModel::LineFault::AddByte;
        else if (fault == QLatin1String("loopback never starts"))
            f.loopbackNeverStarts = true;
        else if (!fault.isEmpty())
            qFatal("no such fault: %s", qPrintable(fault));
        board().setFaults(f);
    }

    VirtualBench bench;
    RecordKit kit;
    MessageRecorder messages;
    // The codes the panel wanted to end the program with, in order; a run without a fatal error
    // adds none.
    QList<int> exitCodes;
    std::unique_ptr<MainPanel> panel;
};

// Answers the prompts at once, straight on the board: presses the button once when asked,
// lets go when asked, sets the switches as asked. Looks every 50 ms of the rig's time.
class QuickHands
{
public:
    // The timer calls look(), which uses m_rig, so m_rig is declared first. The interval is set
    // before the timer is switched on.
    QuickHands(RecordedBench& rig, formkit::TimeSource& time)
        : m_rig(rig), m_eyes(time.createRepeatingTimer([this] { look(); }))
    {
        m_eyes->setInterval(50);
        m_eyes->setEnabled(true);
    }

private:
    void look()
    {
        // The timer can still fire after a fatal error has closed the panel; there are no prompts
        // to read then.
        if (m_rig.panel->isGone())
            return;
        const MainPanel& p = *m_rig.panel;
        BoardModel& board = m_rig.board();
        // A hidden prompt means the button stage is not on, so the next one gets a fresh press.
        if (named<formkit::Label>(p, "lblBtnTest")->isHidden()) {
            m_pressed = false;
        } else if (named<formkit::Label>(p, "lblBtnTest")->text() ==
                       QLatin1String("Press User Button") &&
                   !m_pressed) {
            board.setButtonPressed(true);
            // The prompt may still be there at the next look. Without this mark the button would
            // be pressed again every 50 ms for as long as the text stays.
            m_pressed = true;
        } else if (named<formkit::Label>(p, "lblBtnTest")->text() ==
                   QLatin1String("Release Button")) {
            board.setButtonPressed(false);
        }
        if (!named<formkit::Label>(p, "lblDIPTest")->isHidden()) {
            // Any text but this one is taken as the request to set the switches off.
            const bool on = named<formkit::Label>(p, "lblDIPTest")->text() ==
                            QLatin1String("Set all switches ON");
            // The model numbers its switches from 1 to 8, not from 0. Setting them again at the
            // next look changes nothing.
            for (int n = 1; n <= 8; ++n)
                board.setSwitchOn(n, on);
        }
    }

    RecordedBench& m_rig;
    std::unique_ptr<formkit::RepeatingTimer> m_eyes;
    // True once the prompt now shown has had its press; look() clears it when the prompt is
    // hidden.
    bool m_pressed = false;
};

// The one record of a test. No record and more than one both give an empty object, so the callers'
// check that it is not empty catches a lost record and a doubled one alike.
QJsonObject only(const QList<QJsonObject>& records)
{
    return records.size() == 1 ? records[0] : QJsonObject();
}

// The names in the order the record has them. A record without the field gives an empty list too.
QStringList faultsOf(const QJsonObject& record)
{
    QStringList list;
    for (const QJsonValue v : record.value(QLatin1String("bench_faults")).toArray())
        list << v.toString();
    return list;
}

// Empty if the stage has no reason, which is what the rows for a passed stage expect.
QString reasonOf(const QJsonObject& record, const QString& stage)
{
    return RecordKit::stage(record, stage).value(QLatin1String("reason")).toString();
}

} // namespace

// Each test clicks a real button and reads the record straight after. That works because the
// panel's waits take virtual time and the whole test passes inside the click.
class TestBenchRecords : public QObject
{
    Q_OBJECT

private slots:
    void singleTestWithEachFault_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("LED, no fault") << ""
                                       << "btnLED"
                                       << "pass"
                                       << "" << QStringList{};
        QTest::newRow("LED stuck") << "led stuck"
                                   << "btnLED"
                                   << "fail"
                                   << "asked for lit, read back dark" << QStringList{"led_stuck"};
        QTest::newRow("display, no fault") << ""
                                           << "btn7Seg"
                                           << "pass"
                                           << "" << QStringList{};
        // Bit 1 is worth 2. Digit 0 shows 0 and 1 in the first two steps, neither of which has
        // that bit, so the fault first shows at step 2: 2 without its bit 1 is 0.
        QTest::newRow("digit 0 drops bit 1")
            << "digit 0 bit 1"
            << "btn7Seg"
            << "fail"
            << "step 2: digit 0 written 2, read back 0 (bit 1 dropped)"
            << QStringList{"digit_0_drops_bit_1"};
        // Digit 1 starts at 15, binary 1111, so a dropped bit shows at once: 15 less bit 3, worth
        // 8, is 7.
        QTest::newRow("digit 1 drops bit 3")
            << "digit 1 bit 3"
            << "btn7Seg"
            << "fail"
            << "step 0: digit 1 written 15, read back 7 (bit 3 dropped)"
            << QStringList{"digit_1_drops_bit_3"};
        QTest::newRow("serial, no fault") << ""
                                          << "btnSerial"
                                          << "pass"
                                          << "" << QStringList{};
        // The first byte is the one lost. The rest move up one place, so 0x01 arrives where 0x00
        // was expected; the reason names the first difference and not the 254 that follow.
        QTest::newRow("line loses a byte")
            << "loses a byte"
            << "btnSerial"
            << "fail"
            << "9600 baud: 255 of 256 bytes came back; byte 0 sent 0x00, received 0x01"
            << QStringList{"line_loses_byte"};
        // The count is right here, so only comparing the bytes finds the fault: 0x00 comes back
        // with one bit set, as 0x10.
        QTest::newRow("line alters a byte")
            << "alters a byte"
            << "btnSerial"
            << "fail"
            << "9600 baud: 256 of 256 bytes came back; byte 0 sent 0x00, received 0x10"
            << QStringList{"line_alters_byte"};
        // The extra 0xFF comes after the first byte, so byte 0 agrees and byte 1 is the first that
        // differs.
        QTest::newRow("line adds a byte")
            << "adds a byte"
            << "btnSerial"
            << "fail"
            << "9600 baud: 257 of 256 bytes came back; byte 1 sent 0x01, received 0xFF"
            << QStringList{"line_adds_byte"};
        // With nothing received there is no byte to compare, and the reason leaves that part out.
        QTest::newRow("loopback never starts")
            << "loopback never starts"
            << "btnSerial"
            << "fail"
            << "9600 baud: nothing came back" << QStringList{"loopback_never_starts"};
    }
    void singleTestWithEachFault()
    {
        QFETCH(QString, fault);
        QFETCH(QString, button);
        QFETCH(QString, verdict);
        QFETCH(QString, reason);
        QFETCH(QStringList, faults);
        const bool serial = button == QLatin1String("btnSerial");
        VirtualTime time;
        RecordedBench rig(time, [&time] { return time.elapsed(); });
        // The panel is loaded by now, so the fault meets the test itself and not the start of the
        // panel.
        rig.setFault(fault);
        QTest::mouseClick(rig.panel->findChild<QPushButton*>(button), Qt::LeftButton);

        const QJsonObject record = only(rig.kit.records());
        QVERIFY(!record.isEmpty());
        QCOMPARE(RecordKit::missingFields(record), QStringList());
        const QString stage = button == QLatin1String("btnLED")    ? QStringLiteral("led")
                              : button == QLatin1String("btn7Seg") ? QStringLiteral("display")
                                                                   : QStringLiteral("serial");
        // The stage's name is used twice, so a passed LED test reads "led completed: led=pass".
        QCOMPARE(RecordKit::summary(record),
                 QStringLiteral("%1 completed: %1=%2").arg(stage, verdict));
        QCOMPARE(reasonOf(record, stage), reason);
        QCOMPARE(faultsOf(record), faults);
        // The port, the device and the speeds are checked where the cable was used. The device is
        // the path the recorder got from the bench for that port, and a single test runs at one
        // speed.
        if (serial) {
            QCOMPARE(record.value(QLatin1String("com_port")).toString(), QStringLiteral("COM1"));
            QCOMPARE(record.value(QLatin1String("device")).toString(),
                     rig.bench.cable().pcEndPath());
            QCOMPARE(record.value(QLatin1String("speeds")).toArray(), QJsonArray{9600});
        }
        // A failed stage is told by its verdict and its record, not in a message box.
        QVERIFY(rig.messages.messages.empty());
    }

    void runAllWithEachFault_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("reason");
        const QString good = QStringLiteral(
            "run_all completed: led=pass button=pass dip=pass display=pass serial=pass");
        const QString serialFails = QStringLiteral(
            "run_all completed: led=pass button=pass dip=pass display=pass serial=fail");
        QTest::newRow("no-fault") << "" << good << ""
                                  << "";
        QTest::newRow("led-stuck") << "led stuck"
                                   << "run_all completed: led=fail button=pass dip=pass "
                                      "display=pass serial=pass"
                                   << "led"
                                   << "asked for lit, read back dark";
        // Bit 2 is worth 4, and 0 to 3 do without it, so step 4 is the first to fail: 4 comes back
        // as 0.
        QTest::newRow("display-drops-a-bit")
            << "digit 0 bit 2"
            << "run_all completed: led=pass button=pass dip=pass display=fail serial=pass"
            << "display"
            << "step 4: digit 0 written 4, read back 0 (bit 2 dropped)";
        // The line's fault stays on for the whole Run All, so each of the three speeds fails in
        // the same way and the stage's reason joins the three with "; ".
        const auto allThree = [](const QString& one) {
            return QStringList{QStringLiteral("9600 baud: ") + one,
                               QStringLiteral("28800 baud: ") + one,
                               QStringLiteral("115200 baud: ") + one}
                .join(QStringLiteral("; "));
        };
        QTest::newRow("line-loses-a-byte")
            << "loses a byte" << serialFails << "serial"
            << allThree("255 of 256 bytes came back; byte 0 sent 0x00, received 0x01");
        QTest::newRow("line-alters-a-byte")
            << "alters a byte" << serialFails << "serial"
            << allThree("256 of 256 bytes came back; byte 0 sent 0x00, received 0x10");
        QTest::newRow("line-adds-a-byte")
            << "adds a byte" << serialFails << "serial"
            << allThree("257 of 256 bytes came back; byte 1 sent 0x01, received 0xFF");
        QTest::newRow("loopback-never-starts")
            << "loopback never starts" << serialFails << "serial" << allThree("nothing came back");
    }
    void runAllWithEachFault()
    {
        QFETCH(QString, fault);
        QFETCH(QString, summary);
        QFETCH(QString, stage);
        QFETCH(QString, reason);
        VirtualTime time;
        RecordedBench rig(time, [&time] { return time.elapsed(); });
        rig.setFault(fault);
        // The hands must be at work before the click, since the click returns only when the run is
        // over. Without them the button and switch stages would get no answer.
        QuickHands hands(rig, time);
        QTest::mouseClick(named<QPushButton>(*rig.panel, "btnRunAll"), Qt::LeftButton);

        const QJsonObject record = only(rig.kit.records());
        QVERIFY(!record.isEmpty());
        QCOMPARE(RecordKit::missingFields(record), QStringList());
        QCOMPARE(RecordKit::summary(record), summary);
        if (!stage.isEmpty())
            QCOMPARE(reasonOf(record, stage), reason);
        // The brackets around the array keep its commas from being read as further arguments of
        // the macro.
        QCOMPARE(record.value(QLatin1String("speeds")).toArray(),
                 (QJsonArray{9600, 28800, 115200}));
        // The faults are still set after the run, so the bench itself says what the record has to
        // list.
        QCOMPARE(faultsOf(record), records::benchFaults(rig.board()));
        // Two empty lists would satisfy the line above. This one makes sure that a row with a
        // fault has one in its record, and that the row without has none.
        QCOMPARE(faultsOf(record).isEmpty(), fault.isEmpty());
    }

    void pulledBoardEndsRunAllWithItsRecord()
    {
        VirtualTime time;
        RecordedBench rig(time, [&time] { return time.elapsed(); });
        // Nobody answers the prompts in this test, so at 3.2 s the LED stage is done and the
        // button stage is still waiting. The board goes in the middle of it, which is why the
        // record says not_run(cut) there and plain not_run for the stages after it.
        time.at(3.2, [&rig] {
            virtualboard::BoardFaults pulled = rig.board().faults();
            pulled.pulled = true;
            rig.board().setFaults(pulled);
        });
        QTest::mouseClick(named<QPushButton>(*rig.panel, "btnRunAll"), Qt::LeftButton);

        const QJsonObject record = only(rig.kit.records());
        QCOMPARE(RecordKit::summary(record),
                 QStringLiteral("run_all fatal_error: led=pass button=not_run(cut) dip=not_run "
                                "display=not_run serial=not_run"));
        const QJsonObject ending = record.value(QLatin1String("ending")).toObject();
        // 19 is ENODEV on Linux, whose text, "No such device", opens the description.
        QCOMPARE(ending.value(QLatin1String("code")).toInt(), 19);
        QCOMPARE(ending.value(QLatin1String("description")).toString(),
                 QStringLiteral("No such device: the Velmora board is not in the PC"));
        QCOMPARE(faultsOf(record), QStringList{QStringLiteral("board_pulled")});
        // One request to exit, with a code that tells failure, and no second one after it.
        QCOMPARE(rig.exitCodes, QList<int>{1});
    }
};

QTEST_MAIN(TestBenchRecords)
#include "tst_bench_records.moc"
