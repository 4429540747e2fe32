// Which device COM1 and COM2 reach: the virtual board's cable where it is plugged, a real
// device only where the user named one (--com1, --com2), and nothing at all elsewhere. The
// "real device" here is a pseudo-terminal whose far end the test plays.
#include "apps/velmora_test_app/composition.h"
#include "components/pc_serial_port/pc_serial_port.h"
#include "components/virtual_board/bench/virtual_bench.h"
#include "components/virtual_board/model/serial_cable.h"
#include "kits/programkit_core/timing.h"
#include "message_recorder.h"
#include "panel_controls.h"
#include "records/test_recorder.h"
#include "virtual_time.h"
#include "windows/test_panel/main_panel.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QtTest>

#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The port code takes a lock file by the port's name before it opens it: a name of this
// process's own, so that another test looking for a missing port at the same moment does not
// hold its lock.
const QString kMissing =
    QStringLiteral("/dev/velmora-test-no-such-port-%1").arg(QCoreApplication::applicationPid());
const formkit::OleColor kGreen = formkit::rgb(0, 255, 0);
const formkit::OleColor kRed = formkit::rgb(255, 0, 0);

// A device at the end of a serial line: a pseudo-terminal whose master the test holds. With
// a loopback plug it sends back every byte it gets, as a plug joining TX to RX does.
class Device
{
public:
    explicit Device(bool loopback)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0)
            return;
        termios t{};
        ::grantpt(m_master);
        ::tcgetattr(m_master, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(m_master, TCSANOW, &t);
        ::unlockpt(m_master);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        char name[128] = {};
        ::ptsname_r(m_master, name, sizeof name);
        m_path = QString::fromLocal8Bit(name);
        // The device's own hold on its line, so the master never reads a hang-up.
        m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        m_readable = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
        QObject::connect(m_readable.get(), &QSocketNotifier::activated, [this, loopback] {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(m_master, buffer, sizeof buffer)) > 0) {
                m_received.append(buffer, n);
                if (loopback)
                    (void)!::write(m_master, buffer, size_t(n));
            }
        });
    }
    ~Device()
    {
        m_readable.reset();
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    bool isValid() const { return m_master >= 0 && m_slave >= 0; }
    QString path() const { return m_path; }
    QByteArray received() const { return m_received; }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    QByteArray m_received;
    std::unique_ptr<QSocketNotifier> m_readable;
};

// The panel on virtual time: its waits, the board's line and the cable's timers keep the
// virtual clock, which takes in what the pseudo-terminals pass on before it moves.
struct Rig
{
    VirtualTime time;
    std::unique_ptr<VirtualBench> bench = std::make_unique<VirtualBench>(time);
    MessageRecorder messages;
    std::optional<int> endedWith;
    // Told how the tests ran, when given.
    TestObserver* observer = nullptr;
    // The record of each run, once recordRuns has put a recorder behind the panel.
    QList<QJsonObject> records;
    std::unique_ptr<records::TestRecorder> recorder;
    void recordRuns()
    {
        records::RecorderSettings settings;
        records::RecordListener listener;
        listener.recorded = [this](const records::RunRecord& record) {
            records << records::toJson(record);
        };
        settings.outputs = {std::make_shared<records::ListenerOutput>(std::move(listener))};
        recorder = std::make_unique<records::TestRecorder>(std::move(settings));
        observer = recorder.get();
    }
    // How the PC port reads its device's line counters, when a test fakes the driver's call.
    std::function<LineCounterReading(int fd)> counterCall;
    std::unique_ptr<MainPanel> panel;

    // The program's own wiring, as main.cpp does it after reading --com1 and --com2.
    void start(const QString& com1 = {}, const QString& com2 = {})
    {
        bench->useRealDevice(1, com1);
        bench->useRealDevice(2, com2);
        MainPanelDeps deps =
            panelOnBench(*bench, messages, time, [this](int code) { endedWith = code; });
        deps.observer = observer;
        if (counterCall) {
            auto port = std::make_unique<PcSerialPort>(
                [this](int number) { return bench->serialPortRoute(number); });
            port->setCounterCall(counterCall);
            deps.serialPort = std::move(port);
        }
        panel = std::make_unique<MainPanel>(std::move(deps));
        panel->load();
    }
    ~Rig() { panel.reset(); }

    void runSerialTest()
    {
        QTest::mouseClick(named<QPushButton>(*panel, "btnSerial"), Qt::LeftButton);
    }
    bool verdict(bool pass, formkit::OleColor lamp) const
    {
        return named<QCheckBox>(*panel, "chkSerial", 0)->isChecked() == pass &&
               named<QCheckBox>(*panel, "chkSerial", 1)->isChecked() == !pass &&
               named<formkit::Shape>(*panel, "shpSerialStatus")->isSolid() &&
               named<formkit::Shape>(*panel, "shpSerialStatus")->fillColor() == lamp;
    }
    bool restored() const
    {
        return !panel->state().portOpen && named<QPushButton>(*panel, "btnSerial")->isEnabled() &&
               !named<QCheckBox>(*panel, "chkCom", 0)->isHidden() && !endedWith && !panel->isGone();
    }
};

QString errorMessage(QSerialPort::SerialPortError code, const QString& description)
{
    return formkit::fatalErrorText(formkit::ComponentError{std::int32_t(code), description});
}

} // namespace

class TestRealSerialDevice : public QObject
{
    Q_OBJECT

private slots:
    void routes_data()
    {
        QTest::addColumn<QString>("com1");
        QTest::addColumn<QString>("com2");
        QTest::addColumn<int>("plug"); // where the cable is put afterwards; -1: left alone
        QTest::addColumn<int>("cableAt");
        QTest::addColumn<QString>("route1"); // "cable", a device, or the reason for nothing
        QTest::addColumn<QString>("route2");
        const QString none1 =
            QStringLiteral("COM1: the virtual board's cable is not plugged into COM1");
        const QString none2 =
            QStringLiteral("COM2: the virtual board's cable is not plugged into COM2");
        QTest::newRow("no options") << QString() << QString() << -1 << 1 << "cable" << none2;
        QTest::newRow("cable in COM2") << QString() << QString() << 2 << 2 << none1 << "cable";
        QTest::newRow("cable unplugged") << QString() << QString() << 0 << 0 << none1 << none2;
        QTest::newRow("--com1 unplugs the cable from COM1")
            << "/dev/ttyUSB0" << QString() << -1 << 0 << "/dev/ttyUSB0" << none2;
        QTest::newRow("--com2 leaves the cable in COM1")
            << QString() << "/dev/ttyS1" << -1 << 1 << "cable"
            << "/dev/ttyS1";
        QTest::newRow("--com1, cable plugged back into COM1")
            << "/dev/ttyUSB0" << QString() << 1 << 1 << "cable" << none2;
        QTest::newRow("--com1, cable moved to COM2")
            << "/dev/ttyUSB0" << QString() << 2 << 2 << "/dev/ttyUSB0"
            << "cable";
        QTest::newRow("both named") << "/dev/ttyUSB0"
                                    << "/dev/ttyUSB1" << -1 << 0 << "/dev/ttyUSB0"
                                    << "/dev/ttyUSB1";
    }
    void routes()
    {
        QFETCH(QString, com1);
        QFETCH(QString, com2);
        QFETCH(int, plug);
        QFETCH(int, cableAt);
        QFETCH(QString, route1);
        QFETCH(QString, route2);
        formkit::SystemTimeSource time;
        VirtualBench bench(time);
        QVERIFY2(bench.cable().isValid(), qPrintable(bench.cable().errorString()));
        // main.cpp names COM1's device before COM2's.
        bench.useRealDevice(1, com1);
        bench.useRealDevice(2, com2);
        if (plug >= 0)
            bench.cable().plug(plug);
        QCOMPARE(bench.cable().port(), cableAt);
        const QString expected[2] = {route1, route2};
        for (int port = 1; port <= 2; ++port) {
            const SerialPortRoute route = bench.serialPortRoute(port);
            const QString& want = expected[port - 1];
            if (want == QLatin1String("cable")) {
                QCOMPARE(route.device, bench.cable().pcEndPath());
                QVERIFY(!route.named);
            } else if (want.startsWith(QLatin1String("/dev/"))) {
                QCOMPARE(route.device, want);
                QVERIFY(route.named);
            } else {
                QCOMPARE(route.device, QString());
                QCOMPARE(route.absentReason, want);
            }
        }
    }

    void namedDeviceWithLoopbackPasses()
    {
        Device device(true);
        QVERIFY(device.isValid());
        Rig rig;
        rig.start(device.path());
        QCOMPARE(rig.bench->cable().port(), 0);
        QVERIFY(rig.panel->state().boardOpen != 0);
        rig.runSerialTest();
        QVERIFY2(rig.messages.messages.empty(), qPrintable(rig.messages.texts().join('\n')));
        QVERIFY(rig.verdict(true, kGreen));
        QVERIFY(rig.restored());
        QByteArray all;
        for (int code = 0; code <= 255; ++code)
            all.append(char(code));
        QCOMPARE(device.received(), all);
        // The virtual board's cable, unplugged, carried nothing.
        QCOMPARE(rig.bench->cable().bytesFromPc(), qint64(0));
    }

    void namedDeviceWithNothingBehindItFails()
    {
        Device device(false);
        QVERIFY(device.isValid());
        Rig rig;
        rig.start({}, device.path());
        QTest::mouseClick(named<QCheckBox>(*rig.panel, "chkCom", 1), Qt::LeftButton, {},
                          QPoint(6, named<QCheckBox>(*rig.panel, "chkCom", 1)->height() / 2));
        QCOMPARE(rig.panel->state().portNumber, 2);
        rig.runSerialTest();
        QVERIFY(rig.messages.messages.empty());
        QVERIFY(rig.verdict(false, kRed));
        QVERIFY(rig.restored());
        QCOMPARE(device.received().size(), 256);
    }

    // A pseudo-terminal keeps no line counters: the record of the run says so, beside how
    // long the bytes took against the line time of the message at that speed.
    void recordSaysThePseudoTerminalKeepsNoCounters()
    {
        Device device(true);
        QVERIFY(device.isValid());
        Rig rig;
        rig.recordRuns();
        rig.start(device.path());
        rig.runSerialTest();
        QVERIFY(rig.verdict(true, kGreen));
        QCOMPARE(rig.records.size(), 1);
        const QJsonObject run = rig.records[0]["stages"][0]["evidence"]["runs"][0].toObject();
        for (const char* when : {"before", "after"}) {
            const QString none = run["line_counters"][QLatin1String(when)]["none"].toString();
            QVERIFY2(none.startsWith(QStringLiteral("the device keeps no line counters (")),
                     qPrintable(none));
        }
        QCOMPARE(run["line_counters"]["line_time_s"].toDouble(), 0.267);
        QVERIFY(run["line_counters"]["bytes_took_s"].toDouble(-1) >= 0);
    }

    // Counters that rose during a run name themselves in its failure reason; the virtual
    // board's cable has no driver to ask, so its runs hold no counters at all.
    void risenCountersAreNamedInTheReason()
    {
        Device device(false);
        QVERIFY(device.isValid());
        int calls = 0;
        Rig rig;
        rig.recordRuns();
        rig.counterCall = [&calls](int fd) {
            LineCounters counters;
            counters.sent = 1000;
            if (fd >= 0 && ++calls > 1) {
                counters.frame = 2;
                counters.overrun = 1;
                counters.sent += 256;
            }
            return LineCounterReading{counters, {}};
        };
        rig.start(device.path());
        rig.runSerialTest();
        QVERIFY(rig.verdict(false, kRed));
        QCOMPARE(calls, 2);
        QCOMPARE(rig.records.size(), 1);
        const QJsonObject stage = rig.records[0]["stages"][0].toObject();
        QCOMPARE(stage["reason"].toString(),
                 QStringLiteral("9600 baud: nothing came back; the line counted 2 frame errors, "
                                "1 overrun"));
        const QJsonObject counters = stage["evidence"]["runs"][0]["line_counters"].toObject();
        QCOMPARE(counters["before"]["sent"].toInt(), 1000);
        QCOMPARE(counters["after"]["sent"].toInt(), 1256);
        QCOMPARE(counters["after"]["frame"].toInt(), 2);

        // The same panel over the virtual board's cable: no counters are read or recorded.
        rig.bench->cable().plug(1);
        rig.runSerialTest();
        QVERIFY(rig.verdict(true, kGreen));
        QCOMPARE(calls, 2);
        QCOMPARE(rig.records.size(), 2);
        const QJsonObject cableRun = rig.records[1]["stages"][0]["evidence"]["runs"][0].toObject();
        QVERIFY(!cableRun.contains(QLatin1String("line_counters")));
    }

    void portWithNothingPluggedInOpensNothing_data()
    {
        QTest::addColumn<int>("cable");
        QTest::newRow("cable unplugged") << 0;
        QTest::newRow("cable in COM2") << 2;
    }
    void portWithNothingPluggedInOpensNothing()
    {
        QFETCH(int, cable);
        // A device named for the other port, to see that nothing strays to it.
        Device other(true);
        QVERIFY(other.isValid());
        Rig rig;
        rig.start({}, other.path());
        rig.bench->cable().plug(cable);
        QCOMPARE(rig.panel->state().portNumber, 1);
        rig.runSerialTest();
        QCOMPARE(rig.messages.texts(),
                 QStringList{errorMessage(
                     QSerialPort::DeviceNotFoundError,
                     QStringLiteral("COM1: the virtual board's cable is not plugged into COM1"))});
        QVERIFY(rig.verdict(false, kRed));
        QVERIFY(rig.restored());
        QVERIFY(other.received().isEmpty());
        QCOMPARE(rig.bench->cable().bytesFromPc(), qint64(0));
    }

    void cableWithoutLineOpensNothing()
    {
        Rig rig;
        // No descriptor left for a pseudo-terminal while the bench is made.
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        const int lowestFree = ::dup(0);
        QVERIFY(lowestFree >= 0);
        ::close(lowestFree);
        rlimit tight = saved;
        tight.rlim_cur = rlim_t(lowestFree);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &tight), 0);
        rig.bench = std::make_unique<VirtualBench>(rig.time);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        QVERIFY(!rig.bench->cable().isValid());

        rig.start();
        rig.runSerialTest();
        QCOMPARE(rig.messages.messages.size(), std::size_t(1));
        const QString text = rig.messages.messages.front().text;
        QVERIFY2(text.startsWith(errorMessage(QSerialPort::DeviceNotFoundError,
                                              QStringLiteral("COM1: the virtual board's cable "
                                                             "has no line: "))),
                 qPrintable(text));
        QVERIFY(rig.verdict(false, kRed));
        QVERIFY(rig.restored());
    }

    void namedDeviceThatWillNotOpen_data()
    {
        QTest::addColumn<bool>("held"); // false: the device does not exist
        QTest::newRow("missing") << false;
        QTest::newRow("held by another program") << true;
    }
    void namedDeviceThatWillNotOpen()
    {
        QFETCH(bool, held);
        Device device(true);
        QVERIFY(device.isValid());
        QSerialPort otherProgram(device.path());
        if (held)
            QVERIFY(otherProgram.open(QIODevice::ReadWrite));
        const QString path = held ? device.path() : kMissing;
        Rig rig;
        rig.start(path);
        rig.runSerialTest();
        QCOMPARE(rig.messages.messages.size(), std::size_t(1));
        const QString text = rig.messages.messages.front().text;
        if (held) {
            QVERIFY2(text.startsWith(errorMessage(QSerialPort::PermissionError,
                                                  QStringLiteral("COM1 (%1): in use by another "
                                                                 "program (")
                                                      .arg(path))),
                     qPrintable(text));
        } else {
            QCOMPARE(text, errorMessage(QSerialPort::DeviceNotFoundError,
                                        QStringLiteral("COM1 (%1): no such device").arg(path)));
        }
        QVERIFY(rig.verdict(false, kRed));
        QVERIFY(rig.restored());
        QVERIFY(device.received().isEmpty());
    }

    void plainWordsForAFailedOpen_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("readWritable");
        QTest::addColumn<QString>("text");
        QTest::newRow("missing") << 2 << int(QSerialPort::DeviceNotFoundError) << false << false
                                 << "COM2 (/dev/ttyS1): no such device";
        QTest::newRow("gone between the check and the open")
            << 1 << int(QSerialPort::OpenError) << false << false
            << "COM1 (/dev/ttyS1): no such device";
        QTest::newRow("not in dialout")
            << 1 << int(QSerialPort::PermissionError) << true << false
            << "COM1 (/dev/ttyS1): permission denied; to use serial ports you must be in the "
               "'dialout' group (sudo adduser $USER dialout, then log in again)";
        QTest::newRow("locked by another program")
            << 2 << int(QSerialPort::PermissionError) << true << true
            << "COM2 (/dev/ttyS1): in use by another program (Permission error)";
        QTest::newRow("anything else keeps the port's words")
            << 1 << int(QSerialPort::OpenError) << true << true
            << "COM1 (/dev/ttyS1): Permission error";
    }
    void plainWordsForAFailedOpen()
    {
        QFETCH(int, port);
        QFETCH(int, code);
        QFETCH(bool, exists);
        QFETCH(bool, readWritable);
        QFETCH(QString, text);
        QCOMPARE(namedDeviceOpenFailure(port, QStringLiteral("/dev/ttyS1"),
                                        QSerialPort::SerialPortError(code),
                                        QStringLiteral("Permission error"), exists, readWritable),
                 text);
    }
};

QTEST_MAIN(TestRealSerialDevice)
#include "tst_real_serial_device.moc"
