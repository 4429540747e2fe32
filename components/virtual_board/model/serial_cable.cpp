#include "components/virtual_board/model/serial_cable.h"

#include "components/virtual_board/model/board_model.h"
#include "components/virtual_board/model/pty_speed.h"

#include "kits/programkit_core/timing.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace virtualboard {

namespace {

// A short glitch on an idle line, read by the PC as a frame of all ones.
constexpr char kGlitchByte = '\xFF';
// A single bit flipped by noise.
constexpr int kNoiseBit = 0x10;

QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

SerialCable::SerialCable(BoardModel& board, formkit::TimeSource& time, QObject* parent)
    : QObject(parent), m_board(board), m_delivery(time.createRepeatingTimer([this] {
          m_delivery->setEnabled(false);
          deliver();
      }))
{
    connect(&board.uart(), &BoardUart::transmitting, this, &SerialCable::carry);
    connect(&board.uart(), &BoardUart::transmissionCut, this, &SerialCable::cut);
    open();
}

SerialCable::~SerialCable()
{
    m_readable.reset();
    m_writable.reset();
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

void SerialCable::open()
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) {
        m_error = systemError("posix_openpt");
        return;
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    auto fail = [&](const char* what) {
        m_error = systemError(what);
        if (m_slave >= 0)
            ::close(m_slave);
        m_slave = -1;
        ::close(master);
    };
    if (::grantpt(master) != 0)
        return fail("grantpt");
    // Raw before the slave can be opened at all: a line discipline in between would turn
    // CR, ^S, ^Q or ^C into something else.
    termios settings{};
    if (::tcgetattr(master, &settings) != 0)
        return fail("tcgetattr");
    ::cfmakeraw(&settings);
    if (::tcsetattr(master, TCSANOW, &settings) != 0)
        return fail("tcsetattr");
    if (::unlockpt(master) != 0)
        return fail("unlockpt");
    char name[128] = {};
    if (::ptsname_r(master, name, sizeof name) != 0)
        return fail("ptsname");
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slave < 0)
        return fail("open");
    m_master = master;
    m_path = QString::fromLocal8Bit(name);

    m_readable = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    connect(m_readable.get(), &QSocketNotifier::activated, this, &SerialCable::readFromPc);
    m_writable = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Write);
    m_writable->setEnabled(false);
    connect(m_writable.get(), &QSocketNotifier::activated, this, [this] { writeToPc({}); });
}

void SerialCable::plug(int port)
{
    if (port != 1 && port != 2)
        port = 0;
    if (port == m_port)
        return;
    m_port = port;
    // Whatever was on the wire when the plug came out never arrives.
    m_line.clear();
    m_toPc.clear();
    m_delivery->setEnabled(false);
    emit changed();
}

int SerialCable::pcSpeed() const
{
    return isValid() ? terminalSpeed(m_master) : -1;
}

void SerialCable::readFromPc()
{
    QByteArray chunk;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            chunk.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break; // EAGAIN: all read; EIO cannot happen while the cable holds the PC end
    }
    if (chunk.isEmpty())
        return;
    m_bytesFromPc += chunk.size();
    if (m_port != 0)
        m_board.uart().receive(chunk, pcSpeed());
    emit changed();
}

void SerialCable::carry(const LineBurst& burst, quint64 session)
{
    if (m_port == 0)
        return;
    LineBurst onWire = burst;
    if (session != m_faultedSession && !onWire.bytes.isEmpty()) {
        m_faultedSession = session;
        switch (m_board.faults().line) {
        case BoardModel::LineFault::None:
            break;
        case BoardModel::LineFault::LoseByte:
            onWire.bytes.remove(0, 1);
            break;
        case BoardModel::LineFault::AlterByte:
            onWire.bytes[0] = char(onWire.bytes[0] ^ kNoiseBit);
            break;
        case BoardModel::LineFault::AddByte:
            onWire.bytes.insert(1, kGlitchByte);
            break;
        }
    }
    m_line.append(std::move(onWire));
    deliver();
}

void SerialCable::cut(double at)
{
    m_line.cut(at);
    deliver();
}

void SerialCable::deliver()
{
    const double now = m_board.uart().now();
    const LineReceiver::Reception reception = m_line.receive(now, pcSpeed());
    writeToPc(reception.bytes);
    if (reception.next) {
        // Never 0: a timer of no interval would not run on every time source.
        const double wait = std::max(0.0, *reception.next - now);
        m_delivery->setEnabled(false);
        m_delivery->setInterval(std::max(1, int(std::ceil(wait * 1000.0))));
        m_delivery->setEnabled(true);
    } else {
        m_delivery->setEnabled(false);
    }
}

void SerialCable::writeToPc(const QByteArray& bytes)
{
    m_toPc.append(bytes);
    while (!m_toPc.isEmpty() && m_master >= 0) {
        const ssize_t n = ::write(m_master, m_toPc.constData(), size_t(m_toPc.size()));
        if (n > 0) {
            m_toPc.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            m_toPc.clear(); // the PC end is gone for good; nothing can take these bytes
        break;
    }
    // A full kernel buffer: go on when it has room again.
    if (m_writable)
        m_writable->setEnabled(!m_toPc.isEmpty());
}

} // namespace virtualboard
