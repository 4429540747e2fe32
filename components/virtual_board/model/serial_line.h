#pragma once

#include <QByteArray>

#include <cstdint>
#include <deque>
#include <optional>

namespace virtualboard {

// A run of 8N1 frames sent back to back on the wire from a moment on: start bit, eight
// data bits least significant first, stop bit, ten bit times a byte at baud.
struct LineBurst
{
    double start = 0; // seconds on the sender's monotonic clock
    int baud = 9600;
    QByteArray bytes;
};

// The receiving UART at the far end of a wire: it samples the line at its own rate, which
// need not be the sender's, as a real 8N1 receiver does (hunt for a low level, check the
// start bit at half a bit, sample each data bit in its middle, the stop bit at 9.5 bits).
// Sample positions are kept as exact fractions of the sender's bit, so what comes out
// depends only on the bytes and the two rates, never on when the receiver was asked.
class LineReceiver
{
public:
    struct Reception
    {
        QByteArray bytes;
        // When the next byte on the line will have been sampled, at this rate; none when
        // the line holds nothing more.
        std::optional<double> next;
    };

    // Frames sent from burst.start on. A burst that starts when the last one ends (or
    // before, since a sender cannot overlap its own frames) continues it with no gap.
    void append(LineBurst burst);
    // The sender stopped at that moment: frames that had not started by then never reach
    // the wire.
    void cut(double at);
    void clear();

    // Every byte whose stop bit a receiver clocked at rxBaud has sampled by time now. A
    // rate of 0 or below (a hung-up line) receives nothing and empties the line.
    Reception receive(double now, int rxBaud);

private:
    int level(const LineBurst& burst, std::int64_t bit) const;
    void rescale(int rxBaud);

    std::deque<LineBurst> m_bursts;
    // Where the receiver is in the first burst, in that burst's bits: m_position / (2 * m_rxBaud).
    // Half a receiver bit is then exactly burst.baud of these units.
    std::int64_t m_position = 0;
    int m_rxBaud = 0;
};

// The bytes a receiver clocked at rxBaud makes of one burst sent at txBaud.
QByteArray sampleAtRate(const QByteArray& bytes, int txBaud, int rxBaud);

} // namespace virtualboard
