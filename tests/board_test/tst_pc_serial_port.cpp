/*
 * Runs PcSerialPort against pseudo-terminals: the test holds the master end and plays the device,
 * while the port opens the slave end by the path that its route function returns. Each test builds
 * its own terminal and port, so no test depends on another. Where a test has both, the Pty is
 * declared first, so the port is destroyed before its far end hangs up. Bytes, terminal settings
 * and the hang-up are all observed or caused from the master side, and the error codes expected
 * back are QSerialPort's own numbers.
 */
#include "components/pc_serial_port/pc_serial_port.h"

#include "test_helpers.h"

#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A port that surely does not exist, named for this process: the port code takes a lock file
// by the name, which another test looking for a missing port at the same moment would hold.
QString missingPort()
{
    return QStringLiteral("/dev/velmora-test-no-such-port-%1")
        .arg(QCoreApplication::applicationPid());
}

// A bare pseudo-terminal with nothing at its far end but the test, which plays the device.
struct Pty
{
    // -1 means no terminal is held, either because none could be opened or because hangUp() has
    // run.
    int master = -1;
    // Stays empty if the terminal could not be opened, which pathTo() passes on as a port with
    // nothing plugged in.
    QString slavePath;

    Pty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0)
            return;
        // The pair starts raw, so the terminal neither echoes the test's bytes back to the master
        // nor holds them until a newline. Both ends share one set of settings, which is why later
        // tests can read the port's settings through the master.
        termios t{};
        ::grantpt(master);
        ::tcgetattr(master, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master, TCSANOW, &t);
        ::unlockpt(master);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        char name[128] = {};
        ::ptsname_r(master, name, sizeof name);
        slavePath = QString::fromLocal8Bit(name);
    }
    ~Pty() { hangUp(); }
    void hangUp()
    {
        if (master >= 0)
            ::close(master);
        // Resetting the descriptor lets the destructor run after an explicit hangUp() without
        // closing the same number twice, which by then might belong to another open file.
        master = -1;
    }
    // True only when the kernel took the whole message in one call; a short write counts as a
    // failure just as an error does.
    bool send(const QByteArray& bytes) const
    {
        return ::write(master, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    // Whether bytes sent wait on the slave side that no reader has taken from the terminal
    // yet, looked at for up to waitMs: the terminal hands them over a moment after the send.
    bool unreadOnSlave(int waitMs = 0) const
    {
        // A second descriptor on the slave looks without reading, so the bytes stay there for the
        // port.
        const int slave =
            ::open(slavePath.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        if (slave < 0)
            return false;
        pollfd input{slave, POLLIN, 0};
        // poll() also returns 1 for a hang-up alone, so POLLIN has to be checked separately.
        const bool waiting = ::poll(&input, 1, waitMs) == 1 && (input.revents & POLLIN) != 0;
        ::close(slave);
        return waiting;
    }
    QByteArray take() const
    {
        QByteArray out;
        char buffer[4096];
        ssize_t n;
        // The master is non-blocking, so the loop ends with -1 once nothing is waiting instead of
        // hanging the test. An empty result therefore means that nothing has arrived so far.
        while ((n = ::read(master, buffer, sizeof buffer)) > 0)
            out.append(buffer, n);
        return out;
    }
};

// Every port leads to path; an empty path is nothing plugged in.
std::function<SerialPortRoute(int)> pathTo(const QString& path)
{
    // The path is captured by value because the port keeps calling this function after pathTo()
    // has returned.
    return [path](int port) {
        SerialPortRoute route;
        route.device = path;
        route.absentReason = QStringLiteral("COM%1: there is no device for this port").arg(port);
        return route;
    };
}

} // namespace

// Qt Test calls each private slot as a test, and a slot ending in _data supplies the rows for the
// test of the same name. A failed check returns from the slot at once, so later lines may rely on
// the earlier checks.
class TestPcSerialPort : public QObject
{
    Q_OBJECT

private slots:
    void goodSettingsParse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("dataBits");
        QTest::addColumn<int>("stopBits");
        QTest::newRow("9600,n,8,1")
            << "9600,n,8,1" << 9600 << int(QSerialPort::NoParity) << 8 << int(QSerialPort::OneStop);
        QTest::newRow("upper-case parity") << "28800,N,8,1" << 28800 << int(QSerialPort::NoParity)
                                           << 8 << int(QSerialPort::OneStop);
        // Blanks are dropped around every field: " 115200 , e , 7 , 2 " must give 115200, even
        // parity, 7 data bits and two stop bits.
        QTest::newRow("blanks around fields")
            << " 115200 , e , 7 , 2 " << 115200 << int(QSerialPort::EvenParity) << 7
            << int(QSerialPort::TwoStop);
        QTest::newRow("odd, 5 bits, 1.5 stop")
            << "300,o,5,1.5" << 300 << int(QSerialPort::OddParity) << 5
            << int(QSerialPort::OneAndHalfStop);
        QTest::newRow("mark") << "9600,m,6,1" << 9600 << int(QSerialPort::MarkParity) << 6
                              << int(QSerialPort::OneStop);
        QTest::newRow("space") << "9600,s,8,1" << 9600 << int(QSerialPort::SpaceParity) << 8
                               << int(QSerialPort::OneStop);
    }
    void goodSettingsParse()
    {
        QFETCH(QString, text);
        QFETCH(int, baud);
        QFETCH(int, parity);
        QFETCH(int, dataBits);
        QFETCH(int, stopBits);
        const auto s = parseSerialSettings(text);
        QVERIFY(s.has_value());
        QCOMPARE(s->baud, baud);
        QCOMPARE(int(s->parity), parity);
        QCOMPARE(int(s->dataBits), dataBits);
        QCOMPARE(int(s->stopBits), stopBits);
    }

    void badSettingsFail_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("speed only") << "9600";
        QTest::newRow("three fields") << "9600,n,8";
        QTest::newRow("five fields") << "9600,n,8,1,1";
        QTest::newRow("speed 0") << "0,n,8,1";
        QTest::newRow("negative speed") << "-9600,n,8,1";
        QTest::newRow("speed not a number") << "fast,n,8,1";
        // 99999999999 is above 4294967295, the largest unsigned 32-bit value, so it must be
        // refused and not wrapped into some smaller speed.
        QTest::newRow("speed beyond 32 bits") << "99999999999,n,8,1";
        QTest::newRow("parity x") << "9600,x,8,1";
        QTest::newRow("parity word") << "9600,none,8,1";
        QTest::newRow("4 data bits") << "9600,n,4,1";
        QTest::newRow("9 data bits") << "9600,n,9,1";
        QTest::newRow("3 stop bits") << "9600,n,8,3";
        // The trailing comma makes a fourth, empty field, so this differs from the row with three
        // fields.
        QTest::newRow("empty stop bits") << "9600,n,8,";
    }
    void badSettingsFail()
    {
        QFETCH(QString, text);
        QVERIFY(!parseSerialSettings(text).has_value());

        // Closed: taken as given, refused when the port opens.
        Pty pty;
        PcSerialPort port(pathTo(pty.slavePath));
        QVERIFY(!port.setSettings(text).failed());
        QCOMPARE(port.settings(), text);
        const CallResult atOpen = port.open();
        QVERIFY(atOpen.failed());
        QCOMPARE(atOpen.code(), std::int32_t(QSerialPort::UnsupportedOperationError));
        QVERIFY(!atOpen.description().empty());
        QVERIFY(!port.isOpen());

        // Open: refused at once, and the port goes on as it was.
        QVERIFY(!port.setSettings(QStringLiteral("9600,n,8,1")).failed());
        QVERIFY(!port.open().failed());
        const CallResult whileOpen = port.setSettings(text);
        QVERIFY(whileOpen.failed());
        QCOMPARE(whileOpen.code(), std::int32_t(QSerialPort::UnsupportedOperationError));
        QVERIFY(port.isOpen());
        QVERIFY(!port.write("ok").failed());
        QByteArray got;
        // The expression is evaluated again on each try, so got gathers the message even if it
        // arrives in pieces.
        QTRY_COMPARE(got += pty.take(), QByteArray("ok"));
    }

    void portThatDoesNotExistIsNotFound()
    {
        PcSerialPort port(pathTo(missingPort()));
        const CallResult r = port.open();
        QVERIFY(r.failed());
        QCOMPARE(r.code(), std::int32_t(QSerialPort::DeviceNotFoundError));
        QVERIFY(!r.description().empty());
        QVERIFY(!port.isOpen());
        QByteArray data;
        // After a failed open, reading and writing report that the port is not open, not the
        // earlier DeviceNotFoundError.
        QCOMPARE(port.readAll(&data).code(), std::int32_t(QSerialPort::NotOpenError));
        QCOMPARE(port.write("x").code(), std::int32_t(QSerialPort::NotOpenError));
    }

    void portNumberPicksThePath()
    {
        Pty one;
        QList<int> asked;
        PcSerialPort port([&](int n) {
            asked << n;
            return pathTo(n == 2 ? one.slavePath : missingPort())(n);
        });
        QCOMPARE(port.portNumber(), 1);
        QVERIFY(port.open().failed());
        port.setPortNumber(2);
        QVERIFY(!port.open().failed());
        // Exactly one question per open, with the number in force at that moment: neither the
        // constructor nor setPortNumber() may ask for a route.
        QCOMPARE(asked, (QList<int>{1, 2}));
    }

    void openingAnOpenPortFails()
    {
        Pty pty;
        PcSerialPort port(pathTo(pty.slavePath));
        QVERIFY(!port.open().failed());
        const CallResult r = port.open();
        QVERIFY(r.failed());
        QCOMPARE(r.code(), std::int32_t(QSerialPort::OpenError));
        // The second open is refused without disturbing the connection made by the first.
        QVERIFY(port.isOpen());
    }

    void everyByteValueGoesOutUnchangedInOneWrite()
    {
        Pty pty;
        PcSerialPort port(pathTo(pty.slavePath));
        port.setBufferSizes(1024, 512);
        QVERIFY(!port.open().failed());
        QVERIFY(!port.write(allByteValues()).failed());
        // No event loop in between: the whole message is with the kernel already.
        QCOMPARE(pty.take(), allByteValues());
    }

    void everyByteValueComesInUnchanged()
    {
        Pty pty;
        PcSerialPort port(pathTo(pty.slavePath));
        QVERIFY(!port.open().failed());
        QVERIFY(pty.send(allByteValues()));
        QByteArray got;
        // No event loop has run since the send, so readAll() has to fetch from the terminal itself
        // and cannot rely on what the port has already buffered.
        QVERIFY(!port.readAll(&got).failed());
        QCOMPARE(got, allByteValues());
    }

    void readAllTakesWhatTheEventLoopHasNotSeen()
    {
        Pty pty;
        PcSerialPort port(pathTo(pty.slavePath));
        QVERIFY(!port.open().failed());
        // No event is handled between a send and the look at the terminal, so only the
        // event loop's turns let the port's own notifier take what was sent.
        QVERIFY(pty.send("first "));
        QVERIFY(pty.unreadOnSlave(5000));
        // Taken from the terminal by the port's notifier, into the port's buffer.
        QTRY_VERIFY(!pty.unreadOnSlave());
        QVERIFY(pty.send("second"));
        QVERIFY(pty.unreadOnSlave(5000));
        QByteArray got;
        QVERIFY(!port.readAll(&got).failed());
        QCOMPARE(got, QByteArray("first second"));
        // got still holds "first second" here. The empty result shows that readAll() replaces the
        // caller's data instead of appending to it, and that bytes once returned are not returned
        // again.
        QVERIFY(!port.readAll(&got).failed());
        QCOMPARE(got, QByteArray());
    }

    void moreThanTheReceiveBufferIsStillCollected()
    {
        Pty pty;
        PcSerialPort port(pathTo(pty.slavePath));
        port.setBufferSizes(1024, 512);
        QVERIFY(!port.open().failed());
        QByteArray sent;
        // Multiplying by 7 steps through all 256 byte values before repeating (i = 37 gives 259,
        // stored as 3), so lost or swapped stretches show up in the comparison. 3000 bytes is
        // nearly three times the receive size of 1024.
        for (int i = 0; i < 3000; ++i)
            sent.append(char(i * 7));
        QVERIFY(pty.send(sent));
        // Gives the event loop time to fill the port's own buffer, so readAll() may have to join
        // buffered bytes with those still in the kernel, in order.
        QTest::qWait(20);
        QByteArray got;
        QVERIFY(!port.readAll(&got).failed());
        QCOMPARE(got, sent);
    }

    void bytesFromBeforeTheOpenAreNotReported()
    {
        Pty pty;
        // Someone else held the port and left bytes behind in the kernel.
        const int earlier =
            ::open(pty.slavePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(earlier >= 0);
        QVERIFY(pty.send("stale"));
        PcSerialPort port(pathTo(pty.slavePath));
        // The earlier descriptor stays open until the port holds the slave too, so the terminal is
        // never without a holder and discarding "stale" is left to the port's open. Bytes sent
        // after that must survive.
        QVERIFY(!port.open().failed());
        ::close(earlier);
        QVERIFY(pty.send("fresh"));
        QByteArray got;
        QVERIFY(!port.readAll(&got).failed());
        QCOMPARE(got, QByteArray("fresh"));
    }

    void transmitBufferBoundsAMessage()
    {
        Pty pty;
        PcSerialPort port(pathTo(pty.slavePath));
        port.setBufferSizes(1024, 512);
        QVERIFY(!port.open().failed());
        // One byte over the transmit size of 512. The message is refused whole, so the master sees
        // none of it, and the next message of exactly 512 bytes still passes.
        const CallResult tooLong = port.write(QByteArray(513, 'x'));
        QVERIFY(tooLong.failed());
        QCOMPARE(tooLong.code(), std::int32_t(QSerialPort::WriteError));
        QVERIFY(!tooLong.description().empty());
        QCOMPARE(pty.take(), QByteArray());
        QVERIFY(!port.write(QByteArray(512, 'y')).failed());
        QCOMPARE(pty.take(), QByteArray(512, 'y'));
    }

    // A pseudo-terminal takes speed and stop bits; parity and data bits only a real port.
    void settingsOnAnOpenPortApplyAtOnce()
    {
        Pty pty;
        PcSerialPort port(pathTo(pty.slavePath));
        QVERIFY(!port.open().failed());
        QVERIFY(!port.setSettings(QStringLiteral("115200,n,8,2")).failed());
        termios t{};
        QCOMPARE(::tcgetattr(pty.master, &t), 0);
        QCOMPARE(::cfgetospeed(&t), speed_t(B115200));
        QVERIFY(t.c_cflag & CSTOPB);
        QCOMPARE(port.settings(), QStringLiteral("115200,n,8,2"));
    }

    void settingsThePortCannotTakeFailWithThePortsError()
    {
        Pty pty;
        PcSerialPort port(pathTo(pty.slavePath));
        QVERIFY(!port.open().failed());
        // The exact code is left open; what counts is that the failure is reported and the port
        // stays open.
        const CallResult r = port.setSettings(QStringLiteral("9600,e,7,1"));
        QVERIFY(r.failed());
        QVERIFY(r.code() != std::int32_t(QSerialPort::NoError));
        QVERIFY(!r.description().empty());
        QVERIFY(port.isOpen());
    }

    void portIsRawBothWays()
    {
        Pty pty;
        PcSerialPort port(pathTo(pty.slavePath));
        QVERIFY(!port.open().failed());
        termios t{};
        QCOMPARE(::tcgetattr(pty.master, &t), 0);
        // Any of these flags would alter binary data: flow control swallows bytes 0x11 and 0x13,
        // the CR and LF flags translate or drop line ends, and ISTRIP clears the top bit.
        QVERIFY(!(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP)));
        QVERIFY(!(t.c_oflag & OPOST));
        // ICANON would hold input back until a newline, and ISIG would turn bytes such as 0x03
        // into signals instead of data.
        QVERIFY(!(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)));
        QVERIFY(!(t.c_cflag & CRTSCTS));
    }

    void farEndGoingAwayClosesThePort()
    {
        Pty pty;
        PcSerialPort port(pathTo(pty.slavePath));
        QVERIFY(!port.open().failed());
        pty.hangUp();
        // The loss is noticed while events are handled, so the check has to keep the event loop
        // turning.
        QTRY_VERIFY(!port.isOpen());
        QByteArray got;
        // Unlike a port that never opened, one that was lost reports the cause of the loss and not
        // NotOpenError.
        const CallResult r = port.readAll(&got);
        QVERIFY(r.failed());
        QVERIFY(r.code() == std::int32_t(QSerialPort::ResourceError) ||
                r.code() == std::int32_t(QSerialPort::ReadError));
        QVERIFY(!r.description().empty());
    }
};

// Supplies a QCoreApplication without any display; its event loop is what the waiting checks and
// the port's notifier run on.
QTEST_GUILESS_MAIN(TestPcSerialPort)
#include "tst_pc_serial_port.moc"
