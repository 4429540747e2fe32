/*
 * Paces the board's echo by arithmetic on a clock, with no timer of its own. receive() turns bytes
 * from the PC into a burst that starts when the line is free, records it in m_sent and emits it.
 * stopLoopback() and echoedCount() later work out from those records how many frames have begun or
 * finished. Bytes received while no loopback runs are dropped.
 */
#include "components/virtual_board/model/board_uart.h"

#include "components/virtual_board/model/board_model.h"

#include <algorithm>
#include <cmath>

namespace virtualboard {

namespace {

constexpr int kBitsPerFrame = 10;
// Absorbs floating-point rounding: a part of a frame in the counts, seconds in receive().
constexpr double kTimeSlack = 1e-9;

} // namespace

BoardUart::BoardUart(const BoardModel& board, QObject* parent) : QObject(parent), m_board(board)
{
    m_systemClock.start();
}

double BoardUart::now() const
{
    return m_clock ? m_clock() : double(m_systemClock.nsecsElapsed()) / 1e9;
}

void BoardUart::useClock(std::function<double()> secondsNow)
{
    m_clock = std::move(secondsNow);
}

void BoardUart::startLoopback(int baud, int mask)
{
    if (m_looping)
        stopLoopback();
    m_looping = true;
    // The rate is a divisor in the timing below, so it must not be 0.
    m_baud = std::max(baud, 1);
    m_mask = mask & 0xFF;
    ++m_session;
    // m_lineFree is kept: a last frame of the previous loopback may still be on the wire, and the
    // new echo waits for it.
    m_sent.clear();
    emit loopbackChanged();
}

int BoardUart::stopLoopback()
{
    if (!m_looping)
        return 0;
    const double at = now();
    qsizetype total = 0;
    for (Sent& sent : m_sent) {
        // A frame counts once begun: 2.5 ms into a burst at 9600 baud is 2.4 frames, so 3 go out
        // in full.
        const double framesBegun = (at - sent.start) * m_baud / kBitsPerFrame;
        const auto begun =
            static_cast<qsizetype>(std::ceil(std::max(framesBegun, 0.0) - kTimeSlack));
        sent.count = std::min(sent.count, begun);
        total += sent.count;
    }
    // The line is free once the frames kept have ended, so a new loopback need not wait for the
    // dropped ones.
    if (!m_sent.empty()) {
        const Sent& last = m_sent.back();
        m_lineFree =
            std::min(m_lineFree, last.start + double(kBitsPerFrame) * double(last.count) / m_baud);
    }
    m_looping = false;
    emit transmissionCut(at);
    emit loopbackChanged();
    return int(total);
}

int BoardUart::echoedCount() const
{
    const double at = now();
    qsizetype total = 0;
    for (const Sent& sent : m_sent) {
        // Here only finished frames count: the same 2.4 frames give 2.
        const double framesDone = (at - sent.start) * m_baud / kBitsPerFrame;
        const auto done =
            static_cast<qsizetype>(std::floor(std::max(framesDone, 0.0) + kTimeSlack));
        total += std::min(sent.count, done);
    }
    return int(total);
}

void BoardUart::receive(const QByteArray& fromPc, int pcBaud)
{
    if (!m_looping || m_board.faults().loopbackNeverStarts || !m_board.isReachable() ||
        fromPc.isEmpty())
        return;
    QByteArray echo = pcBaud > 0 ? sampleAtRate(fromPc, pcBaud, m_baud) : fromPc;
    if (echo.isEmpty())
        return;
    for (char& byte : echo)
        byte = char(static_cast<unsigned char>(byte) & m_mask);

    const double start = std::max(now(), m_lineFree);
    const double duration = double(kBitsPerFrame) * double(echo.size()) / m_baud;
    // A burst that follows without a gap extends the last record; after a pause a new one is
    // needed, or the idle time would count as frames sent.
    if (!m_sent.empty() && start <= m_lineFree + kTimeSlack)
        m_sent.back().count += echo.size();
    else
        m_sent.push_back({start, echo.size()});
    m_lineFree = start + duration;
    emit transmitting(LineBurst{start, m_baud, echo}, m_session);
}

} // namespace virtualboard
