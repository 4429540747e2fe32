#pragma once

#include "components/virtual_board/model/serial_line.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <vector>

namespace virtualboard {

class BoardModel;

// The board's UART with its loopback: while looping it echoes every byte its receiver
// takes from the line, ANDed with the mask, at the loopback's baud rate. It holds the
// monotonic clock that paces the line; the cable carries what it sends to the PC.
class BoardUart : public QObject
{
    Q_OBJECT

public:
    explicit BoardUart(const BoardModel& board, QObject* parent = nullptr);

    // Seconds on the monotonic clock of the line.
    double now() const;
    // Paces the line on another monotonic clock (seconds) instead of the system's own, so
    // that the line can run on the same time as the program; set before any byte moves.
    void useClock(std::function<double()> secondsNow);

    bool isLooping() const { return m_looping; }
    int baud() const { return m_baud; }
    int mask() const { return m_mask; }

    // baud must be above 0. A new start ends the loopback that was running.
    void startLoopback(int baud, int mask);
    // Ends the echo: frames not yet begun are dropped, the one on the wire finishes.
    // Returns how many bytes the board echoed since the start; 0 when it was not looping.
    int stopLoopback();
    // Bytes echoed so far since the last start (those whose last bit has gone out).
    int echoedCount() const;

    // Bytes the PC sent at pcBaud (0 or below when unknown), as they reach the board's
    // receiver, which samples them at the loopback's rate.
    void receive(const QByteArray& fromPc, int pcBaud);

signals:
    // Frames that go onto the wire; session changes with every start of the loopback.
    void transmitting(const virtualboard::LineBurst& burst, quint64 session);
    // Frames that had not begun by that moment never go out.
    void transmissionCut(double at);
    void loopbackChanged();

private:
    struct Sent
    {
        double start;
        qsizetype count;
    };

    const BoardModel& m_board;
    QElapsedTimer m_systemClock;
    std::function<double()> m_clock;
    bool m_looping = false;
    int m_baud = 9600;
    int m_mask = 0xFF;
    quint64 m_session = 0;
    double m_lineFree = 0;
    std::vector<Sent> m_sent;
};

} // namespace virtualboard
