#include "components/pc_serial_port/pc_serial_port.h"
#include "components/virtual_board/bench/virtual_bench.h"
#include "components/virtual_board/model/board_model.h"
#include "components/virtual_board/model/serial_cable.h"
#include "components/virtual_board/model/serial_line.h"

#include "test_helpers.h"
#include "virtual_time.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QThread>
#include <QtTest>

#include <cmath>

using virtualboard::BoardModel;
using virtualboard::sampleAtRate;

namespace {

// How long a wait on the pseudo-terminal's real time may last: a ceiling for a broken line.
constexpr qint64 kRealCeilingMs = 20000;

QString settingsFor(int baud)
{
    return QStringLiteral("%1,n,8,1").arg(baud);
}

// The virtual board with its cable, a driver on it and the PC's serial port on COM1, on
// virtual time: the pseudo-terminal is real, the line's pacing keeps the virtual clock, which
// takes in what the kernel has passed on before it moves.
struct Bench
{
    VirtualTime time;
    VirtualBench bench{time};
    std::unique_ptr<BoardDriver> driver = bench.createDriver();
    PcSerialPort port{[this](int n) { return bench.serialPortRoute(n); }};
    QByteArray received;

    BoardModel& board() { return bench.model(); }

    bool open(int pcBaud)
    {
        port.setBufferSizes(1024, 512);
        if (port.setSettings(settingsFor(pcBaud)).failed())
            return false;
        return !port.open().failed();
    }
    bool start(int baud, int mask = 255)
    {
        return !driver->StartSerialLoopback(baud, mask).failed();
    }
    int stop()
    {
        std::int32_t echoed = -1;
        if (driver->StopSerialLoopback(&echoed).failed())
            return -1;
        return echoed;
    }
    bool send(const QByteArray& bytes) { return !port.write(bytes).failed(); }
    void readMore()
    {
        QByteArray more;
        if (!port.readAll(&more).failed())
            received += more;
    }
    // Lets seconds of virtual time pass.
    void wait(double seconds) { time.advance(seconds); }
    // Lets virtual time pass in steps of 2 ms until done() holds or timeoutMs have passed;
    // whether it holds. The bytes cross a real pseudo-terminal, which a loaded machine may
    // pass on later than virtual time runs: the wait also lasts until some real seconds have
    // gone, a ceiling for a line that is broken, never a speed the machine must keep.
    template <class Done> bool waitFor(Done done, int timeoutMs = 3000)
    {
        QElapsedTimer real;
        real.start();
        for (int waited = 0; !done() && (waited < timeoutMs || real.elapsed() < kRealCeilingMs);
             waited += 2) {
            if (waited >= timeoutMs)
                QThread::msleep(1);
            wait(0.002);
        }
        return done();
    }

    // Reads until count bytes have come back, or the time is up.
    void collect(qsizetype count, int timeoutMs = 3000)
    {
        waitFor(
            [&] {
                readMore();
                return received.size() >= count;
            },
            timeoutMs);
    }
    // After the last expected byte: long enough for a stray frame at any rate here to
    // have arrived as well.
    QByteArray strays()
    {
        wait(0.03);
        const qsizetype before = received.size();
        readMore();
        return received.mid(before);
    }
};

} // namespace

class TestSerialCable : public QObject
{
    Q_OBJECT

private slots:
    void portPathFollowsThePlug()
    {
        Bench b;
        QVERIFY2(b.bench.cable().isValid(), qPrintable(b.bench.cable().errorString()));
        const QString pcEnd = b.bench.cable().pcEndPath();
        QVERIFY(pcEnd.startsWith(QLatin1String("/dev/pts/")));
        QCOMPARE(b.bench.cable().port(), 1);
        // A port without the cable has nothing plugged in: no device of the PC is named.
        QCOMPARE(b.bench.serialPortPath(1), pcEnd);
        QCOMPARE(b.bench.serialPortPath(2), QString());
        b.bench.cable().plug(2);
        QCOMPARE(b.bench.serialPortPath(1), QString());
        QCOMPARE(b.bench.serialPortPath(2), pcEnd);
        b.bench.cable().plug(0);
        QCOMPARE(b.bench.serialPortPath(1), QString());
        QCOMPARE(b.bench.serialPortPath(2), QString());
    }

    void loopbackReturnsEveryByteValueInOrder_data()
    {
        QTest::addColumn<int>("baud");
        QTest::newRow("9600") << 9600;
        QTest::newRow("28800") << 28800;
        QTest::newRow("115200") << 115200;
    }
    void loopbackReturnsEveryByteValueInOrder()
    {
        QFETCH(int, baud);
        Bench b;
        QVERIFY(b.open(baud));
        QCOMPARE(b.bench.cable().pcSpeed(), baud);
        QVERIFY(b.start(baud));
        QVERIFY(b.send(allByteValues()));
        b.collect(256);
        QCOMPARE(b.received, allByteValues());
        QCOMPARE(b.stop(), 256);
        QCOMPARE(b.strays(), QByteArray());
    }

    void maskClearsBitsOfEveryEcho_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("0x7F") << 0x7F;
        QTest::newRow("0x0F") << 0x0F;
        QTest::newRow("only the low byte counts") << 0x1F0;
    }
    void maskClearsBitsOfEveryEcho()
    {
        QFETCH(int, mask);
        Bench b;
        QVERIFY(b.open(115200));
        QVERIFY(b.start(115200, mask));
        QVERIFY(b.send(allByteValues()));
        QByteArray expected = allByteValues();
        for (char& c : expected)
            c = char(static_cast<unsigned char>(c) & mask);
        b.collect(256);
        QCOMPARE(b.received, expected);
    }

    // On virtual time the line keeps the virtual clock: half the line's time into the echo
    // about half the message is back, and the rest only once the line has had its time.
    // (On any other clock next to nothing would have come back when advance() returns.)
    void lineKeepsVirtualTime_data()
    {
        QTest::addColumn<int>("baud");
        QTest::newRow("9600") << 9600;
        QTest::newRow("28800") << 28800;
        QTest::newRow("115200") << 115200;
    }
    void lineKeepsVirtualTime()
    {
        QFETCH(int, baud);
        Bench b;
        QVERIFY(b.open(baud));
        QVERIFY(b.start(baud));
        QVERIFY(b.send(allByteValues()));
        const double frame = 10.0 / baud;
        const double line = 256 * frame;
        b.time.advance(line / 2);
        b.readMore();
        // Byte k has been sampled 9.5 bits into its frame; the cable hands it on at the next
        // millisecond.
        const auto sampledBy = [frame](double t) { return int(std::floor(t / frame - 0.95)) + 1; };
        QVERIFY2(b.received.size() >= sampledBy(line / 2 - 0.001),
                 qPrintable(QString::number(b.received.size())));
        QVERIFY2(b.received.size() <= sampledBy(line / 2),
                 qPrintable(QString::number(b.received.size())));
        QCOMPARE(b.received, allByteValues().left(b.received.size()));
        b.time.advance(line / 2 + 0.002);
        b.readMore();
        QCOMPARE(b.received, allByteValues());
        QCOMPARE(b.stop(), 256);
        b.time.advance(0.1);
        b.readMore();
        QCOMPARE(b.received, allByteValues());
    }

    // A port that writes from the event loop (no flush) hands its bytes to the kernel in one
    // pass of events, and the board end sees them only in the next: the virtual clock lets
    // both in before it moves, so the echo starts when the bytes were written.
    void bytesWrittenFromTheEventLoopAreEchoedFromThatMoment()
    {
        Bench b;
        QSerialPort raw(b.bench.cable().pcEndPath());
        QVERIFY(raw.setBaudRate(9600));
        QVERIFY(raw.open(QIODevice::ReadWrite));
        QVERIFY(b.start(9600));
        QCOMPARE(raw.write(allByteValues()), qint64(256));
        const double frame = 10.0 / 9600;
        b.time.advance(128 * frame);
        QCOMPARE(b.bench.cable().bytesFromPc(), qint64(256));
        // The first 128 frames have crossed the line; the cable hands bytes on at whole
        // milliseconds, so the last one or two may still be on their way.
        // What the board has written the kernel passes on in its own time: waited for in
        // real time, while virtual time, and so the board, stands still.
        QByteArray half = raw.readAll();
        QElapsedTimer real;
        real.start();
        while (half.size() < 126 && real.elapsed() < kRealCeilingMs) {
            raw.waitForReadyRead(20);
            half += raw.readAll();
        }
        QVERIFY2(half.size() >= 126, qPrintable(QString::number(half.size())));
        QCOMPARE(half, allByteValues().left(half.size()));
    }

    // However far the echo has got, what Stop yields is what the PC gets.
    void stopYieldsTheBytesThatComeBack()
    {
        Bench b;
        QVERIFY(b.open(9600));
        QVERIFY(b.start(9600));
        QVERIFY(b.send(allByteValues()));
        b.collect(50);
        const int echoed = b.stop();
        QVERIFY(echoed >= 50);
        b.collect(echoed);
        QCOMPARE(b.received, allByteValues().left(echoed));
        QCOMPARE(b.strays(), QByteArray());
    }

    void bytesSentWhileStoppedAreNotEchoed()
    {
        Bench b;
        QVERIFY(b.open(115200));
        const QByteArray early("sent before any loopback");
        QVERIFY(b.send(early));
        QVERIFY(b.waitFor([&] { return b.bench.cable().bytesFromPc() == early.size(); }));
        QCOMPARE(b.bench.cable().bytesFromPc(), early.size());

        QVERIFY(b.start(115200));
        QVERIFY(b.send("one"));
        b.collect(3);
        QCOMPARE(b.stop(), 3);

        const QByteArray late("sent after the loopback stopped");
        QVERIFY(b.send(late));
        QVERIFY(b.waitFor(
            [&] { return b.bench.cable().bytesFromPc() == early.size() + 3 + late.size(); }));
        QCOMPARE(b.bench.cable().bytesFromPc(), early.size() + 3 + late.size());
        QVERIFY(b.start(115200));
        QVERIFY(b.send("two"));
        b.collect(6);
        QCOMPARE(b.received, QByteArray("onetwo"));
        QCOMPARE(b.strays(), QByteArray());
    }

    // The board samples the PC's bits at its rate, the PC samples the echo at its own.
    void speedMismatchAltersTheEcho_data()
    {
        QTest::addColumn<int>("pcBaud");
        QTest::addColumn<int>("boardBaud");
        QTest::newRow("PC 28800, board 9600") << 28800 << 9600;
        QTest::newRow("PC 9600, board 115200") << 9600 << 115200;
        QTest::newRow("PC 115200, board 28800") << 115200 << 28800;
    }
    void speedMismatchAltersTheEcho()
    {
        QFETCH(int, pcBaud);
        QFETCH(int, boardBaud);
        const QByteArray atBoard = sampleAtRate(allByteValues(), pcBaud, boardBaud);
        const QByteArray expected = sampleAtRate(atBoard, boardBaud, pcBaud);
        QVERIFY(!expected.isEmpty());
        QVERIFY(expected != allByteValues());

        Bench b;
        QVERIFY(b.open(pcBaud));
        QVERIFY(b.start(boardBaud));
        QVERIFY(b.send(allByteValues()));
        b.collect(expected.size());
        QCOMPARE(b.received, expected);
        QVERIFY(b.waitFor([&] { return b.board().uart().echoedCount() == int(atBoard.size()); }));
        QCOMPARE(b.board().uart().echoedCount(), int(atBoard.size()));
        QCOMPARE(b.stop(), int(atBoard.size()));
        QCOMPARE(b.strays(), QByteArray());
    }

    void speedChangedOnTheOpenPortAltersTheRestOfTheEcho()
    {
        Bench b;
        QVERIFY(b.open(9600));
        QVERIFY(b.start(9600));
        QVERIFY(b.send(allByteValues()));
        b.collect(20);
        QVERIFY(!b.port.setSettings(settingsFor(28800)).failed());
        QCOMPARE(b.bench.cable().pcSpeed(), 28800);
        QVERIFY(b.waitFor([&] { return b.board().uart().echoedCount() == 256; }));
        QCOMPARE(b.board().uart().echoedCount(), 256);
        b.strays();
        QCOMPARE(b.received.left(20), allByteValues().left(20));
        QVERIFY(b.received != allByteValues());
    }

    void lineFaultHitsOneByteOfEachMessage_data()
    {
        QTest::addColumn<BoardModel::LineFault>("fault");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray m = allByteValues();
        QByteArray altered = m;
        altered[0] = char(0x10);
        QTest::newRow("loses") << BoardModel::LineFault::LoseByte << m.mid(1);
        QTest::newRow("alters") << BoardModel::LineFault::AlterByte << altered;
        QTest::newRow("adds") << BoardModel::LineFault::AddByte
                              << m.left(1) + char(0xFF) + m.mid(1);
    }
    void lineFaultHitsOneByteOfEachMessage()
    {
        QFETCH(BoardModel::LineFault, fault);
        QFETCH(QByteArray, expected);
        Bench b;
        b.board().setFaults({.line = fault});
        QVERIFY(b.open(115200));
        for (int run = 0; run < 2; ++run) {
            b.received.clear();
            QVERIFY(b.start(115200));
            QVERIFY(b.send(allByteValues()));
            b.collect(expected.size());
            QCOMPARE(b.received, expected);
            QVERIFY(b.waitFor([&] { return b.board().uart().echoedCount() == 256; }));
            QCOMPARE(b.board().uart().echoedCount(), 256);
            QCOMPARE(b.stop(), 256); // the board sent them all; the line did the damage
            QCOMPARE(b.strays(), QByteArray());
        }
    }

    // The PC's bytes reach the cable, and nothing comes back.
    void nothingComesBack_data()
    {
        QTest::addColumn<bool>("loopbackNeverStarts");
        QTest::addColumn<bool>("unplugged");
        QTest::newRow("the loopback never starts") << true << false;
        QTest::newRow("the cable is unplugged") << false << true;
    }
    void nothingComesBack()
    {
        QFETCH(bool, loopbackNeverStarts);
        QFETCH(bool, unplugged);
        Bench b;
        b.board().setFaults({.loopbackNeverStarts = loopbackNeverStarts});
        QVERIFY(b.open(115200));
        if (unplugged)
            b.bench.cable().plug(0);
        QVERIFY(b.start(115200));
        QVERIFY(b.send(allByteValues()));
        QVERIFY(b.waitFor([&] { return b.bench.cable().bytesFromPc() == 256; }));
        QCOMPARE(b.bench.cable().bytesFromPc(), 256);
        // Far longer than the 22 ms the echo would take.
        b.wait(0.1);
        b.readMore();
        QCOMPARE(b.received, QByteArray());
        QCOMPARE(b.stop(), 0);
    }

    void unpluggingMidMessageCutsTheLine()
    {
        Bench b;
        QVERIFY(b.open(9600));
        QVERIFY(b.start(9600));
        QVERIFY(b.send(allByteValues()));
        b.collect(20);
        b.bench.cable().plug(0);
        const qsizetype atUnplug = b.received.size();
        b.wait(0.1);
        b.readMore();
        // At most the byte that was being written out when the plug came out.
        QVERIFY(b.received.size() <= atUnplug + 1);
        QCOMPARE(b.received, allByteValues().left(b.received.size()));
    }

    void portHeldByAnotherProgramIsRefused()
    {
        Bench b;
        QVERIFY(b.open(9600));
        PcSerialPort second([&b](int n) { return b.bench.serialPortRoute(n); });
        const CallResult r = second.open();
        QVERIFY(r.failed());
        QCOMPARE(r.code(), std::int32_t(QSerialPort::PermissionError));
        QVERIFY(!r.description().empty());
        QVERIFY(!second.isOpen());
        QVERIFY(b.port.isOpen());
    }

    void reopenedPortWorksAgain()
    {
        Bench b;
        for (int run = 0; run < 2; ++run) {
            b.received.clear();
            QVERIFY(b.open(28800));
            QVERIFY(b.start(28800));
            QVERIFY(b.send(allByteValues()));
            b.collect(256);
            QCOMPARE(b.received, allByteValues());
            QCOMPARE(b.stop(), 256);
            b.port.close();
        }
    }
};

QTEST_GUILESS_MAIN(TestSerialCable)
#include "tst_serial_cable.moc"
