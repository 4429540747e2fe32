/*
 * Turns test results into plain text for a fixed-width view: a side-by-side dump of serial bytes
 * and a line-by-line account of a stage's evidence. serialBytesText finds the first difference,
 * then builds each row from two calls of side, which fills its cells through hexCell and textCell.
 * evidenceText walks a stage record from its verdict to its serial runs and leaves out lines whose
 * optional data is absent. Nothing is kept between calls.
 */
#include "windows/test_details/details_text.h"

#include "records/vocabulary.h"

#include <QStringList>

#include <algorithm>

namespace details {

namespace {

constexpr int kRowBytes = 16;

// Past the end of bytes the cell is absent, which must be two characters wide in a dump or the
// columns after it shift.
QString hexCell(const QByteArray& bytes, qsizetype i, const QString& absent)
{
    // Going through unsigned char keeps a byte of 0x80 or more from turning negative: 0xF0 is
    // written "F0".
    if (i < bytes.size())
        return QStringLiteral("%1")
            .arg(static_cast<unsigned char>(bytes[i]), 2, 16, QChar('0'))
            .toUpper();
    return absent;
}

QChar textCell(const QByteArray& bytes, qsizetype i)
{
    // A blank rather than a dot past the end, so padding is not mistaken for an unprintable byte.
    if (i >= bytes.size())
        return QLatin1Char(' ');
    const auto c = static_cast<unsigned char>(bytes[i]);
    return c >= 0x20 && c < 0x7F ? QLatin1Char(static_cast<char>(c)) : QLatin1Char('.');
}

// One side of a row: sixteen hex cells and their text.
QString side(const QByteArray& bytes, qsizetype from, const QString& absent)
{
    QStringList cells;
    QString text;
    for (qsizetype i = from; i < from + kRowBytes; ++i) {
        cells << hexCell(bytes, i, absent);
        text += textCell(bytes, i);
    }
    // The result is 65 characters wide whatever the bytes: sixteen two-character cells with
    // fifteen spaces between them make 47, then come two spaces and sixteen characters of text.
    return cells.join(QLatin1Char(' ')) + QStringLiteral("  ") + text;
}

QString byteName(const QByteArray& bytes, qsizetype i)
{
    if (i >= bytes.size())
        return QStringLiteral("nothing");
    // The index is known to be in range here, so the empty filler is never used.
    return QStringLiteral("0x") + hexCell(bytes, i, {});
}

// Words an LED level for the toggle lines.
QString yesNo(bool value)
{
    return value ? QStringLiteral("lit") : QStringLiteral("dark");
}

QString seconds(double s)
{
    // Below a tenth of a second two decimals would hide most of the value: 0.0042 gives "0.0042
    // s", while 1.5 gives "1.50 s".
    return QString::number(s, 'f', s < 0.1 ? 4 : 2) + QStringLiteral(" s");
}

QString counters(const LineCounterReading& reading)
{
    // Without counters, the reading's own explanation stands in their place.
    if (!reading.counters)
        return QStringLiteral("none (%1)").arg(reading.noneBecause);
    const LineCounters& c = *reading.counters;
    return QStringLiteral("sent %1, received %2, frame %3, overrun %4, parity %5, break %6, "
                          "buffer overrun %7")
        .arg(c.sent)
        .arg(c.received)
        .arg(c.frame)
        .arg(c.overrun)
        .arg(c.parity)
        .arg(c.breaks)
        .arg(c.bufferOverrun);
}

} // namespace

QString serialBytesText(const QByteArray& sent, const QByteArray& received)
{
    // The longer side sets the length, so missing and surplus bytes are both shown and both count
    // as differences.
    const qsizetype length = std::max(sent.size(), received.size());
    qsizetype firstDifference = -1;
    for (qsizetype i = 0; i < length && firstDifference < 0; ++i) {
        // The size checks come before the comparison, so neither array is read past its end. Four
        // bytes sent and only the first three received give 3.
        if (i >= sent.size() || i >= received.size() || sent[i] != received[i])
            firstDifference = i;
    }
    // The 65 characters that side produces. The heading is padded to this width on its right, the
    // minus sign asking for that, so "received" stands over its own half.
    const int width = kRowBytes * 3 - 1 + 2 + kRowBytes;
    QStringList lines;
    lines << QStringLiteral("offset  %1 | %2")
                 .arg(QStringLiteral("sent (%1 bytes)").arg(sent.size()), -width)
                 .arg(QStringLiteral("received (%1 bytes)").arg(received.size()));
    // At least one pass is made, so two empty arrays still give a row at offset 0.
    for (qsizetype from = 0; from < std::max<qsizetype>(length, 1); from += kRowBytes) {
        lines << QStringLiteral("%1  %2 | %3")
                     .arg(from, 6, 16, QChar('0'))
                     .arg(side(sent, from, QStringLiteral("++")))
                     .arg(side(received, from, QStringLiteral("--")));
        // When nothing differs, firstDifference is -1 and fails the first test, as from starts at
        // 0 and only grows.
        if (firstDifference >= from && firstDifference < from + kRowBytes) {
            const qsizetype column = firstDifference - from;
            // Six offset digits and two spaces come before the sent cells, and each cell takes
            // three characters with its space. Byte 18 lies in the row from 16 at column 2, so the
            // marker starts after 14 characters.
            const QString marker = QString(8 + 3 * column, QLatin1Char(' ')) + QStringLiteral("^^");
            lines << marker + QStringLiteral(" first difference at byte %1: sent %2, received %3")
                                  .arg(firstDifference)
                                  .arg(byteName(sent, firstDifference),
                                       byteName(received, firstDifference));
        }
    }
    if (firstDifference < 0)
        lines << QStringLiteral("every byte came back as it was sent");
    return lines.join(QLatin1Char('\n'));
}

QString evidenceText(const records::StageRecord& stage)
{
    QStringList lines;
    lines << QStringLiteral("Verdict: %1").arg(records::titleOf(stage.verdict));
    // A reason written in the record wins; only without one is it worked out from the stage.
    const QString reason = !stage.reason.isEmpty() ? stage.reason : records::failureReason(stage);
    if (!reason.isEmpty())
        lines << QStringLiteral("Why: %1").arg(reason);
    if (stage.durationSeconds)
        lines << QStringLiteral("Took %1").arg(seconds(*stage.durationSeconds));
    if (stage.interrupted)
        lines << QStringLiteral("Cut short before it ended");
    // Everything below reads the evidence, so a stage without any ends here with its general
    // lines.
    if (!stage.evidence)
        return lines.join(QLatin1Char('\n'));
    const records::StageEvidence& e = *stage.evidence;
    for (qsizetype i = 0; i < e.toggles.size(); ++i) {
        const records::LedToggle& t = e.toggles[i];
        // The first arg fills %1; the call with three strings then fills the remaining places
        // together, in order.
        lines << QStringLiteral("Toggle %1: was %2, asked for %3, read back %4")
                     .arg(i + 1)
                     .arg(yesNo(t.litBefore), yesNo(t.litWritten), yesNo(t.litReadBack));
    }
    if (e.stateReached) {
        QString line = QStringLiteral("State reached: %1").arg(*e.stateReached);
        if (!e.stateMeaning.isEmpty())
            line += QStringLiteral(" (%1)").arg(e.stateMeaning);
        if (stage.durationSeconds)
            line += QStringLiteral(", after %1").arg(seconds(*stage.durationSeconds));
        lines << line;
    }
    if (stage.stage == records::Stage::SevenSegment) {
        lines << QStringLiteral("Steps run: %1 of 16").arg(e.stepsRun);
        // A step whose value read back differs from the one written gets "<<" at the end of its
        // line.
        for (const records::DisplayStep& s : e.steps)
            lines << QStringLiteral("Step %1, digit %2: written %3, read back %4%5")
                         .arg(s.step)
                         .arg(s.digit)
                         .arg(s.written)
                         .arg(s.readBack)
                         .arg(s.written == s.readBack ? QString() : QStringLiteral("  <<"));
        // Dropped bits are listed before added ones, all on one line with the step and digit where
        // they were found.
        if (e.firstDifference) {
            QStringList bits;
            for (int b : e.firstDifference->bitsDropped)
                bits << QStringLiteral("bit %1 dropped").arg(b);
            for (int b : e.firstDifference->bitsAdded)
                bits << QStringLiteral("bit %1 added").arg(b);
            lines << QStringLiteral("First difference: step %1, digit %2: %3")
                         .arg(e.firstDifference->at.step)
                         .arg(e.firstDifference->at.digit)
                         .arg(bits.join(QStringLiteral(", ")));
        }
    }
    for (const records::SerialRun& run : e.runs) {
        QString line = QStringLiteral("%1 at %2 baud on %3: %4")
                           .arg(run.port)
                           .arg(run.baud)
                           .arg(run.device.isEmpty() ? QStringLiteral("no device") : run.device)
                           .arg(records::titleOf(run.verdict));
        // Written only when both counts are known, since one alone gives nothing to compare.
        if (run.sentBytes && run.receivedBytes)
            line += QStringLiteral(", %1 bytes sent, %2 came back")
                        .arg(*run.sentBytes)
                        .arg(*run.receivedBytes);
        if (run.portError)
            line += QStringLiteral(", port error %1: %2")
                        .arg(run.portError->code)
                        .arg(run.portError->description);
        lines << line;
        if (run.lineCounters) {
            const records::LineEvidence& l = *run.lineCounters;
            // The timing line needs both times; the counter lines below are written either way, as
            // counters can explain a missing reading.
            if (l.bytesTookSeconds && l.lineTimeSeconds)
                lines << QStringLiteral("  the bytes took %1 against %2 on the line")
                             .arg(seconds(*l.bytesTookSeconds), seconds(*l.lineTimeSeconds));
            lines << QStringLiteral("  line counters before: %1").arg(counters(l.before));
            lines << QStringLiteral("  line counters after:  %1").arg(counters(l.after));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace details
