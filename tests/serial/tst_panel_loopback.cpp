// The panel's serial loopback test end to end: the real MainPanel, the virtual board, the
// real serial port code over the virtual cable's pseudo-terminal, on virtual time (the
// panel's waits, the UART's pacing and the cable's timers on one clock; a run is 3 s of it).
#include "apps/velmora_test_app/composition.h"
#include "components/virtual_board/bench/virtual_bench.h"
#include "components/virtual_board/model/board_model.h"
#include "components/virtual_board/model/serial_cable.h"
#include "message_recorder.h"
#include "panel_controls.h"
#include "virtual_time.h"
#include "windows/test_panel/main_panel.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPort>
#include <QTimer>
#include <QtTest>

#include <optional>

using virtualboard::BoardModel;

namespace {

// Puts the panel and the virtual board on one virtual clock. time comes first because bench is
// built from it, and panel comes last so that it is destroyed before the bench, the messages and
// the endedWith its callback writes to.
struct Rig
{
    VirtualTime time;
    VirtualBench bench{time};
    MessageRecorder messages;
    std::optional<int> endedWith;
    std::unique_ptr<MainPanel> panel;

    Rig()
    {
        panel = std::make_unique<MainPanel>(
            panelOnBench(bench, messages, time, [this](int code) { endedWith = code; }));
        panel->load();
    }

    BoardModel& board() { return bench.model(); }

    void runSerialTest()
    {
        // The whole serial test runs inside this click, waits included, so callers can check the
        // result on the next line. Anything that should happen during a run has to be queued as an
        // event beforehand.
        QTest::mouseClick(named<QPushButton>(*panel, "btnSerial"), Qt::LeftButton);
    }
    // Box 0 stands for passed and box 1 for failed. Both are checked because passed() and failed()
    // are not opposites: with neither or both ticked, each returns false.
    bool passed() const
    {
        return named<QCheckBox>(*panel, "chkSerial", 0)->isChecked() &&
               !named<QCheckBox>(*panel, "chkSerial", 1)->isChecked();
    }
    bool failed() const
    {
        return !named<QCheckBox>(*panel, "chkSerial", 0)->isChecked() &&
               named<QCheckBox>(*panel, "chkSerial", 1)->isChecked();
    }
    bool lampSolid(formkit::OleColor colour) const
    {
        return named<formkit::Shape>(*panel, "shpSerialStatus")->isSolid() &&
               named<formkit::Shape>(*panel, "shpSerialStatus")->fillColor() == colour;
    }
    // The test ended tidily: port closed, loopback stopped, controls back, program alive.
    bool restored()
    {
        // isHidden looks at the box's own state, so the check does not depend on the panel being
        // on screen. endedWith stays empty as long as the panel has not asked the program to end.
        return !panel->state().portOpen && !bench.model().uart().isLooping() &&
               named<QPushButton>(*panel, "btnSerial")->isEnabled() &&
               !named<QCheckBox>(*panel, "chkCom", 0)->isHidden() &&
               !named<QCheckBox>(*panel, "chkCom", 1)->isHidden() && !endedWith && !panel->isGone();
    }
};

const formkit::OleColor kGreen = formkit::rgb(0, 255, 0);
const formkit::OleColor kRed = formkit::rgb(255, 0, 0);

} // namespace

class TestPanelLoopback : public QObject
{
    Q_OBJECT

private slots:
    void passesAtEachSpeed_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("baud");
        QTest::newRow("9600") << "rad9600" << 9600;
        QTest::newRow("28800") << "rad28800" << 28800;
        QTest::newRow("115200") << "rad115200" << 115200;
    }
    void passesAtEachSpeed()
    {
        QFETCH(QString, option);
        QFETCH(int, baud);
        Rig rig;
        // A board that did not open would make the later checks fail for another reason, so this
        // is settled first.
        QVERIFY(rig.panel->state().boardOpen != 0);
        QTest::mouseClick(rig.panel->findChild<QRadioButton*>(option), Qt::LeftButton);
        QCOMPARE(rig.panel->state().portSettings, QStringLiteral("%1,n,8,1").arg(baud));

        rig.runSerialTest();
        // The speed must have reached the board's UART as well as the PC's port settings; the
        // loopback needs both ends alike. The 256 bytes are counted at the cable, which shows that
        // the data really went over it.
        QCOMPARE(rig.board().uart().baud(), baud);
        QCOMPARE(rig.bench.cable().bytesFromPc(), qint64(256));
        QVERIFY(rig.passed());
        QVERIFY(rig.lampSolid(kGreen));
        QVERIFY(rig.restored());
        QVERIFY(rig.messages.messages.empty());
    }

    void speedChosenWhileTheTestWaitsFails()
    {
        Rig rig;
        // Runs at the first event the test's wait handles, just after the message went out.
        QTimer::singleShot(0, rig.panel.get(),
                           [&] { named<QRadioButton>(*rig.panel, "rad28800")->setChecked(true); });
        rig.runSerialTest();
        // The two ends now differ: the board was told 9600 before the change, while the port moved
        // to 28800. The run fails on its data, without a port error, so no message is expected.
        QCOMPARE(rig.board().uart().baud(), 9600);
        QCOMPARE(rig.panel->state().portSettings, QStringLiteral("28800,n,8,1"));
        QVERIFY(rig.failed());
        QVERIFY(rig.lampSolid(kRed));
        QVERIFY(rig.restored());
        QVERIFY(rig.messages.messages.empty());
    }

    void cablePulledOutDuringTheTestFails()
    {
        Rig rig;
        // plug(0) takes the cable out of every port. By now the port is open, so the run ends as a
        // plain failure without a message, unlike the next test, where opening the port already
        // fails.
        QTimer::singleShot(0, rig.panel.get(), [&] { rig.bench.cable().plug(0); });
        rig.runSerialTest();
        QVERIFY(rig.failed());
        QVERIFY(rig.lampSolid(kRed));
        QVERIFY(rig.restored());
        QVERIFY(rig.messages.messages.empty());
    }

    void unpluggedCableFailsWithThePortsError()
    {
        Rig rig;
        rig.bench.cable().plug(0);
        rig.runSerialTest();
        QCOMPARE(rig.messages.messages.size(), std::size_t(1));
        // Nothing is plugged into COM1: no device of the PC is opened in its place.
        QVERIFY(rig.messages.messages[0].text.contains(
            QLatin1String("COM1: the virtual board's cable is not plugged into COM1")));
        QVERIFY(rig.failed());
        QVERIFY(rig.lampSolid(kRed));
        QVERIFY(rig.restored());
    }

    // The port error is reported, the test fails, and the panel goes on: back on COM1,
    // where the cable is, the next run passes.
    void com2WithoutTheCableReportsThePortErrorThenGoesOn()
    {
        Rig rig;
        QTest::mouseClick(named<QCheckBox>(*rig.panel, "chkCom", 1), Qt::LeftButton);
        QVERIFY(named<QCheckBox>(*rig.panel, "chkCom", 1)->isChecked());
        // The boxes count from 0 and the ports from 1, so box 1 selects COM2.
        QCOMPARE(rig.panel->state().portNumber, 2);
        rig.runSerialTest();
        QCOMPARE(rig.messages.messages.size(), std::size_t(1));
        const QString text = rig.messages.messages[0].text;
        QVERIFY(text.contains(QString::number(int(QSerialPort::DeviceNotFoundError))));
        QVERIFY(text.contains(
            QLatin1String("COM2: the virtual board's cable is not plugged into COM2")));
        QVERIFY(rig.failed());
        QVERIFY(rig.lampSolid(kRed));
        QVERIFY(rig.restored());

        QTest::mouseClick(named<QCheckBox>(*rig.panel, "chkCom", 0), Qt::LeftButton);
        QCOMPARE(rig.panel->state().portNumber, 1);
        rig.runSerialTest();
        QVERIFY(rig.passed());
        QVERIFY(rig.lampSolid(kGreen));
        // Still the one message from the COM2 run: the passing run adds none, and the earlier
        // error is not reported again.
        QCOMPARE(rig.messages.messages.size(), std::size_t(1));
    }

    void boardFaultFails_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("line loses a byte") << int(BoardModel::LineFault::LoseByte);
        QTest::newRow("line alters a byte") << int(BoardModel::LineFault::AlterByte);
        QTest::newRow("line adds a byte") << int(BoardModel::LineFault::AddByte);
        // -1 marks the one fault that is not a LineFault. The test tells them apart by sign, so
        // this works as long as no LineFault value is negative.
        QTest::newRow("loopback never starts") << -1;
    }
    void boardFaultFails()
    {
        QFETCH(int, fault);
        Rig rig;
        if (fault < 0)
            rig.board().setFaults({.loopbackNeverStarts = true});
        else
            rig.board().setFaults({.line = BoardModel::LineFault(fault)});
        QTest::mouseClick(named<QRadioButton>(*rig.panel, "rad115200"), Qt::LeftButton);
        rig.runSerialTest();
        QVERIFY(rig.failed());
        QVERIFY(rig.lampSolid(kRed));
        // The tidy end is required after a fault too, including a loopback that never started:
        // port closed, controls back, and no message, since the port itself worked.
        QVERIFY(rig.restored());
        QVERIFY(rig.messages.messages.empty());
    }
};

QTEST_MAIN(TestPanelLoopback)
#include "tst_panel_loopback.moc"
