/*
 * Turns bytes sent at one rate into the bytes a UART sampling at another rate reads from the wire.
 * append() queues runs of frames at the back, cut() trims them from the back, and receive()
 * consumes them from the front, keeping its place in m_position between calls. That place is
 * counted in units tied to the last receive rate, so receive() rescales it before using it. Line
 * levels are worked out from the bytes on demand; no waveform is stored.
 */
#include "components/virtual_board/model/serial_line.h"

#include <cmath>
#include <limits>

namespace virtualboard {

namespace {

constexpr int kBitsPerFrame = 10;
// Drop frames the receiver has finished with once this many have piled up in front of it.
constexpr qsizetype kTrimFrames = 1024;
// Slack for comparing two times computed along different paths.
constexpr double kTimeSlack = 1e-9;

double endOf(const LineBurst& burst)
{
    return burst.start + double(kBitsPerFrame) * double(burst.bytes.size()) / burst.baud;
}

} // namespace

// A burst at the same rate that starts by the end of the last one is merged into it, so sampling
// runs on across the joint. At another rate it stays separate and is moved to lastEnd if it came
// too early, which keeps the bursts in time order without overlap.
void LineReceiver::append(LineBurst burst)
{
    if (burst.bytes.isEmpty() || burst.baud <= 0)
        return;
    if (!m_bursts.empty()) {
        LineBurst& last = m_bursts.back();
        const double lastEnd = endOf(last);
        if (burst.baud == last.baud && burst.start <= lastEnd + kTimeSlack) {
            last.bytes.append(burst.bytes);
            return;
        }
        if (burst.start < lastEnd)
            burst.start = lastEnd;
    }
    m_bursts.push_back(std::move(burst));
}

void LineReceiver::cut(double at)
{
    while (!m_bursts.empty()) {
        LineBurst& last = m_bursts.back();
        if (last.start + kTimeSlack >= at) {
            m_bursts.pop_back();
            continue;
        }
        // Rounding up keeps a frame already under way. At 9600 baud from 0, a cut at 0.0015 s
        // gives 1.44 frames, so two stay. A frame due exactly at the cut is dropped.
        const double framesStarted = (at - last.start) * last.baud / kBitsPerFrame;
        const auto keep = static_cast<qsizetype>(std::ceil(framesStarted - kTimeSlack));
        if (keep < last.bytes.size())
            last.bytes.truncate(keep);
        break;
    }
    if (m_bursts.empty())
        m_position = 0;
}

void LineReceiver::clear()
{
    m_bursts.clear();
    m_position = 0;
}

int LineReceiver::level(const LineBurst& burst, std::int64_t bit) const
{
    if (bit < 0 || bit >= kBitsPerFrame * std::int64_t(burst.bytes.size()))
        return 1;
    const auto frame = static_cast<qsizetype>(bit / kBitsPerFrame);
    const int slot = int(bit % kBitsPerFrame);
    if (slot == 0)
        return 0;
    if (slot == kBitsPerFrame - 1)
        return 1;
    return (static_cast<unsigned char>(burst.bytes[frame]) >> (slot - 1)) & 1;
}

void LineReceiver::rescale(int rxBaud)
{
    // The place on the wire must survive a change of rate: position 19200 at 9600 is one sender
    // bit, and becomes 38400 at 19200.
    if (m_rxBaud > 0 && rxBaud != m_rxBaud) {
        // floor(m_position * rxBaud / m_rxBaud) without overflowing 64 bits.
        const std::int64_t whole = m_position / m_rxBaud;
        const std::int64_t rest = m_position % m_rxBaud;
        m_position = whole * rxBaud + rest * rxBaud / m_rxBaud;
    }
    m_rxBaud = rxBaud;
}

LineReceiver::Reception LineReceiver::receive(double now, int rxBaud)
{
    Reception out;
    if (rxBaud <= 0) {
        clear();
        return out;
    }
    rescale(rxBaud);
    const std::int64_t unitsPerBit = 2 * std::int64_t(rxBaud);

    while (!m_bursts.empty()) {
        LineBurst& burst = m_bursts.front();
        const std::int64_t half = burst.baud;
        const std::int64_t bitsInBurst = kBitsPerFrame * std::int64_t(burst.bytes.size());

        // Hunt for a start bit: a low level where the receiver is, else the next one.
        std::int64_t bit = m_position / unitsPerBit;
        std::int64_t start = m_position;
        // When the line is already low, the start bit is timed from where the receiver stands,
        // even in mid bit; otherwise from the edge of the next low bit.
        if (level(burst, bit) != 0) {
            do
                ++bit;
            while (bit < bitsInBurst && level(burst, bit) != 0);
            start = bit * unitsPerBit;
        }
        if (bit >= bitsInBurst) {
            if (m_bursts.size() == 1)
                break; // the sender may yet continue this burst
            m_bursts.pop_front();
            m_position = 0;
            continue;
        }
        m_position = start;
        const auto timeAt = [&](std::int64_t position) {
            return burst.start + double(position) / double(unitsPerBit) / double(burst.baud);
        };
        const std::int64_t stopSample = start + 19 * half;
        // Nothing later than now is decided yet: the rate may still change before then.
        if (timeAt(start + half) > now) {
            out.next = timeAt(stopSample);
            break;
        }
        if (level(burst, (start + half) / unitsPerBit) != 0) {
            m_position = start + half; // a glitch, not a start bit
            continue;
        }
        const double done = timeAt(stopSample);
        // An incomplete byte leaves m_position at its start bit, so the next call decodes it
        // afresh.
        if (done > now) {
            out.next = done;
            break;
        }
        // Data bit i lies 2i + 3 half bits after the start: at equal rates bit 0 is read at 1.5
        // sender bits (slot 1) and bit 7 at 8.5 (slot 8).
        int value = 0;
        for (int i = 0; i < 8; ++i)
            value |= level(burst, (start + (2 * i + 3) * half) / unitsPerBit) << i;
        out.bytes.append(char(value));
        m_position = stopSample;

        // A sender that never pauses keeps extending one burst, so finished frames are dropped
        // here. The start and m_position shift by the same span, which leaves the sample times
        // unchanged but for rounding.
        const qsizetype finished = static_cast<qsizetype>(m_position / unitsPerBit / kBitsPerFrame);
        if (finished >= kTrimFrames) {
            burst.bytes.remove(0, finished);
            burst.start += double(kBitsPerFrame) * double(finished) / burst.baud;
            m_position -= std::int64_t(finished) * kBitsPerFrame * unitsPerBit;
        }
    }
    return out;
}

// With an infinite now no sample is still to come, so one call decodes the whole burst.
QByteArray sampleAtRate(const QByteArray& bytes, int txBaud, int rxBaud)
{
    LineReceiver receiver;
    receiver.append({0.0, txBaud, bytes});
    return receiver.receive(std::numeric_limits<double>::infinity(), rxBaud).bytes;
}

} // namespace virtualboard
