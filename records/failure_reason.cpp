#include "records/run_record.h"

#include <QStringList>

#include <utility>

// A failed stage's reason in a few words, from its evidence; the record's JSON is in
// run_record.cpp.

namespace records {

namespace {

QString lit(bool on)
{
    return on ? QStringLiteral("lit") : QStringLiteral("dark");
}

QString hexByte(int value)
{
    return QStringLiteral("0x") +
           QString::number(value, 16).rightJustified(2, QLatin1Char('0')).toUpper();
}

// The line errors the driver counted during a run, in words: "2 frame errors, 1 overrun".
QString risenLineErrors(const LineEvidence& line)
{
    if (!line.before.counters || !line.after.counters)
        return {};
    QStringList risen;
    for (const auto& [count, words] : {std::pair{&LineCounters::frame, "frame error"},
                                       std::pair{&LineCounters::overrun, "overrun"},
                                       std::pair{&LineCounters::parity, "parity error"},
                                       std::pair{&LineCounters::breaks, "break"},
                                       std::pair{&LineCounters::bufferOverrun, "buffer overrun"}}) {
        const qint64 rose = (*line.after.counters).*count - (*line.before.counters).*count;
        if (rose > 0)
            risen << QStringLiteral("%1 %2%3").arg(rose).arg(
                QLatin1String(words), rose > 1 ? QStringLiteral("s") : QString());
    }
    return risen.join(QStringLiteral(", "));
}

QString serialRunFault(const SerialRun& run);

// The reason a run failed, and what the line's counters add to it.
QString serialRunReason(const SerialRun& run)
{
    const QString reason = serialRunFault(run);
    const QString risen = run.lineCounters ? risenLineErrors(*run.lineCounters) : QString();
    if (reason.isEmpty() || risen.isEmpty())
        return reason;
    return reason + QStringLiteral("; the line counted %1").arg(risen);
}

QString serialRunFault(const SerialRun& run)
{
    const QString speed = QStringLiteral("%1 baud").arg(run.baud);
    if (run.portError)
        return QStringLiteral("%1: port error %2: %3")
            .arg(speed)
            .arg(run.portError->code)
            .arg(run.portError->description);
    if (run.nothingCameBack)
        return QStringLiteral("%1: nothing came back").arg(speed);
    if (!run.firstDifference)
        return {};
    const SerialDifference& diff = *run.firstDifference;
    QString text = QStringLiteral("%1: %2 of %3 bytes came back")
                       .arg(speed)
                       .arg(run.receivedBytes.value_or(0))
                       .arg(run.sentBytes.value_or(0));
    if (diff.sent && diff.received)
        text += QStringLiteral("; byte %1 sent %2, received %3")
                    .arg(diff.index)
                    .arg(hexByte(*diff.sent), hexByte(*diff.received));
    else if (diff.sent)
        text += QStringLiteral("; nothing from byte %1 on").arg(diff.index);
    else
        text += QStringLiteral("; an extra byte %1 at %2")
                    .arg(hexByte(diff.received.value_or(0)))
                    .arg(diff.index);
    return text;
}

} // namespace

QString failureReason(const StageRecord& stage)
{
    if (stage.verdict != Verdict::Fail)
        return {};
    const StageEvidence evidence = stage.evidence.value_or(StageEvidence{});
    // What a person saw differs from what the board was told, though its register agreed.
    if (!evidence.boardTold.isEmpty() && evidence.operatorSaw != evidence.boardTold)
        return evidence.operatorSaw.isEmpty()
                   ? QStringLiteral("the operator gave no answer, the board was told %1")
                         .arg(evidence.boardTold)
                   : QStringLiteral("operator saw %1, the board was told %2")
                         .arg(evidence.operatorSaw, evidence.boardTold);
    switch (stage.stage) {
    case Stage::Led: {
        if (evidence.toggles.isEmpty())
            return QStringLiteral("no toggle was seen");
        const LedToggle& last = evidence.toggles.last();
        return QStringLiteral("asked for %1, read back %2")
            .arg(lit(last.litWritten), lit(last.litReadBack));
    }
    case Stage::Button:
    case Stage::Dip:
        return QStringLiteral("time ran out: %1").arg(evidence.stateMeaning);
    case Stage::SevenSegment: {
        if (!evidence.firstDifference)
            return QStringLiteral("every digit read back as written; the Fail box was already "
                                  "checked");
        const DisplayDifference& diff = *evidence.firstDifference;
        QString text = QStringLiteral("step %1: digit %2 written %3, read back %4")
                           .arg(diff.at.step)
                           .arg(diff.at.digit)
                           .arg(diff.at.written)
                           .arg(diff.at.readBack);
        QStringList bits;
        for (int bit : diff.bitsDropped)
            bits << QStringLiteral("bit %1 dropped").arg(bit);
        for (int bit : diff.bitsAdded)
            bits << QStringLiteral("bit %1 added").arg(bit);
        if (!bits.isEmpty())
            text += QStringLiteral(" (%1)").arg(bits.join(QStringLiteral(", ")));
        return text;
    }
    case Stage::Serial:
        break;
    }
    QStringList runs;
    for (const SerialRun& run : evidence.runs) {
        const QString reason = serialRunReason(run);
        if (!reason.isEmpty())
            runs << reason;
    }
    return runs.isEmpty() ? QStringLiteral("no loopback run failed; the Fail box was checked")
                          : runs.join(QStringLiteral("; "));
}

} // namespace records
