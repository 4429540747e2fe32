/*
 * Builds the test records that the yield tests count and whose results they write down by hand.
 * yieldRun() makes a run with an LED and a display stage and bends it to the wanted outcome,
 * addSerialStage() adds a serial stage with line counters, and lineWithSlot() turns the record
 * into a line of the file. handWorkedRecords() joins eleven such lines in a fixed order, while
 * productionLine() works out a line from its number alone, for a history of any length. Nothing
 * here is random or reads the clock, so the same call gives the same bytes.
 */
#include "yield_runs.h"

#include <QJsonDocument>
#include <QJsonObject>

using records::RunRecord;
using records::StageRecord;
using Stage = TestObserver::Stage;
using Verdict = TestObserver::Verdict;

// Starts from a run in which both stages pass and changes just what the outcome needs. The reason
// is used for FailDisplay alone; the other outcomes ignore it. Stages, total duration and end are
// filled in last, after the outcome has set the durations.
RunRecord yieldRun(const QString& serial, const QString& station, int day, int minute,
                   YieldOutcome outcome, const QString& reason)
{
    RunRecord record;
    record.test = TestObserver::Test::RunAll;
    // Day 1, minute 10 is 2026-12-20 09:10:00 UTC. The fixed date and UTC keep the day groups the
    // same in any time zone.
    record.start =
        QDateTime(QDate(2026, 12, 19).addDays(day), QTime(9, 0), Qt::UTC).addSecs(60 * minute);
    record.version = QStringLiteral("1.8");
    record.host = QStringLiteral("bench-pc");
    record.board = QStringLiteral("virtual");
    record.station = station;
    record.boardSerial = serial;

    StageRecord led;
    led.stage = Stage::Led;
    led.verdict = Verdict::Pass;
    led.durationSeconds = 0.25;
    StageRecord display;
    display.stage = Stage::SevenSegment;
    display.verdict = Verdict::Pass;
    display.durationSeconds = 16;
    switch (outcome) {
    case YieldOutcome::Pass:
        break;
    case YieldOutcome::FailDisplay:
        display.verdict = Verdict::Fail;
        display.reason = reason;
        break;
    case YieldOutcome::FailLed:
        led.verdict = Verdict::Fail;
        led.reason = QStringLiteral("asked for dark, read back lit");
        break;
    case YieldOutcome::Signal:
        // The display stage was cut after 3 seconds: it has a duration but no verdict, and it is
        // marked as interrupted. The tally must not take it for a failure.
        display.verdict = Verdict::NotRun;
        display.interrupted = true;
        display.durationSeconds = 3;
        record.ending = records::Ending(records::Ending::Kind::Signal);
        record.ending.signal = 15;
        record.ending.signalName = QStringLiteral("SIGTERM");
        break;
    case YieldOutcome::WindowClosed:
        display.verdict = Verdict::NotRun;
        // The stage never started, so it has no duration at all. A 0 would land in the first bin
        // of the histogram.
        display.durationSeconds.reset();
        record.ending = records::Ending(records::Ending::Kind::WindowClosed);
        break;
    case YieldOutcome::Fatal:
        // The error strikes during the LED stage, so that one is interrupted and the display stage
        // never starts. No reason is set here; the ending's code and description carry the cause.
        led.verdict = Verdict::NotRun;
        led.interrupted = true;
        led.durationSeconds = 0.1;
        display.verdict = Verdict::NotRun;
        display.durationSeconds.reset();
        record.ending = records::Ending(records::Ending::Kind::FatalError);
        record.ending.code = 5;
        record.ending.description = QStringLiteral("The board is not in the PC");
        break;
    }
    record.stages = {led, display};
    double total = 0;
    for (const StageRecord& stage : record.stages)
        total += stage.durationSeconds.value_or(0);
    // The sum of the stages, with a missing duration taken as 0: 16.25 s for a pass, 0.1 s for a
    // fatal error.
    record.durationSeconds = total;
    record.end = record.start.addMSecs(qint64(total * 1000));
    return record;
}

// Appends a passing serial stage whose overrun counter grows by rise, while sent and received grow
// by the 256 bytes of the test. With a rise of 0 the counters show plain traffic and no fault. The
// port, device and speed are also set on the record itself.
void addSerialStage(RunRecord& record, int rise)
{
    StageRecord serial;
    serial.stage = Stage::Serial;
    serial.verdict = Verdict::Pass;
    serial.durationSeconds = 3;
    records::SerialRun run;
    run.port = QStringLiteral("COM1");
    run.device = QStringLiteral("/dev/ttyS0");
    run.baud = 9600;
    run.verdict = Verdict::Pass;
    run.sentBytes = 256;
    run.receivedBytes = 256;
    records::LineEvidence line;
    LineCounters before;
    before.overrun = 4;
    before.received = 1000;
    before.sent = 1000;
    LineCounters after = before;
    after.overrun += rise;
    after.received += 256;
    after.sent += 256;
    line.before.counters = before;
    line.after.counters = after;
    run.lineCounters = line;
    serial.evidence = records::StageEvidence{};
    serial.evidence->runs.append(run);
    record.stages.append(serial);
    record.comPort = run.port;
    record.device = run.device;
    record.speeds = {9600};
}

QByteArray lineWithSlot(const RunRecord& record, const QString& slot)
{
    // Without a slot the line has no "slot" key, which is how the tests get records of runs that
    // had none.
    if (slot.isEmpty())
        return records::toLine(record);
    // RunRecord is not given the slot; it is added to the JSON. The newline has to be added by
    // hand, since compact JSON ends without one.
    QJsonObject object = records::toJson(record);
    object.insert(QStringLiteral("slot"), slot);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// Run by run, in the file's order:
//  1 SN-1 line-1 day 1 slot A  display fails      5 SN-3 line-1 day 1 slot B  LED fails
//  2 SN-1 line-1 day 1 slot A  passes (retry)     6 SN-3 line-2 day 2         display fails
//  3 SN-2 line-1 day 2 slot B  passes             7 SN-4 line-2 day 2         fatal error
//  4 SN-3 line-1 day 1 slot B  signal             8 SN-4 line-2 day 2         passes, serial
//  9 SN-5 line-2 day 2 window closed             10 (no serial) line-2 day 2  passes
// 11 SN-6 line-2 day 2 display fails
// Runs 2 and 8 have a serial stage whose overrun counter rose, by 1 and by 2.
QByteArray handWorkedRecords()
{
    // The two values differ by 8, the weight of bit 3, as in 12 read back as 4. The callers have
    // to keep to that.
    const auto display = [](int step, int digit, int written, int readBack) {
        return QStringLiteral("step %1: digit %2 written %3, read back %4 (bit 3 dropped)")
            .arg(step)
            .arg(digit)
            .arg(written)
            .arg(readBack);
    };
    using O = YieldOutcome;
    const QString l1 = QStringLiteral("line-1");
    const QString l2 = QStringLiteral("line-2");
    QByteArray lines;
    lines += lineWithSlot(
        yieldRun(QStringLiteral("SN-1"), l1, 1, 0, O::FailDisplay, display(3, 1, 12, 4)),
        QStringLiteral("A"));
    RunRecord retry = yieldRun(QStringLiteral("SN-1"), l1, 1, 1, O::Pass);
    addSerialStage(retry, 1);
    lines += lineWithSlot(retry, QStringLiteral("A"));
    lines += lineWithSlot(yieldRun(QStringLiteral("SN-2"), l1, 2, 2, O::Pass), QStringLiteral("B"));
    lines +=
        lineWithSlot(yieldRun(QStringLiteral("SN-3"), l1, 1, 3, O::Signal), QStringLiteral("B"));
    lines +=
        lineWithSlot(yieldRun(QStringLiteral("SN-3"), l1, 1, 4, O::FailLed), QStringLiteral("B"));
    // From here on the runs have no slot. This one moves SN-3 to line-2 and to day 2, which makes
    // it a board of both stations and both days.
    lines += records::toLine(
        yieldRun(QStringLiteral("SN-3"), l2, 2, 5, O::FailDisplay, display(8, 0, 8, 0)));
    lines += records::toLine(yieldRun(QStringLiteral("SN-4"), l2, 2, 6, O::Fatal));
    RunRecord passed = yieldRun(QStringLiteral("SN-4"), l2, 2, 7, O::Pass);
    addSerialStage(passed, 2);
    lines += records::toLine(passed);
    lines += records::toLine(yieldRun(QStringLiteral("SN-5"), l2, 2, 8, O::WindowClosed));
    lines += records::toLine(yieldRun(QString(), l2, 2, 9, O::Pass));
    lines += records::toLine(
        yieldRun(QStringLiteral("SN-6"), l2, 2, 10, O::FailDisplay, display(1, 1, 14, 6)));
    return lines;
}

// Makes line n of a long history, the same on each call, so lines can be made in any order and the
// mix of outcomes is known beforehand.
QByteArray productionLine(qint64 n)
{
    YieldOutcome outcome = YieldOutcome::Pass;
    QString reason;
    if (n % 100 == 7) {
        outcome = YieldOutcome::Signal;
    } else if (n % 50 == 3) {
        outcome = YieldOutcome::Fatal;
    } else if (n % 20 == 1) {
        outcome = YieldOutcome::FailLed;
    } else if (n % 10 == 5) {
        outcome = YieldOutcome::FailDisplay;
        // For n = 15, n % 8 is 7, which gives step 15, written 8, read back 0. The values always
        // differ by 8, which is bit 3.
        reason = QStringLiteral("step %1: digit 1 written %2, read back %3 (bit 3 dropped)")
                     .arg(n % 8 + 8)
                     .arg(15 - n % 8)
                     .arg(7 - n % 8);
    }
    // n * 3 / 4 gives four lines three serials, so some boards are retried: n = 4 and n = 5 are
    // both SN-00000003. The day moves on after 5000 lines and starts over after 28 days; the
    // minutes run from 09:00 to 18:59.
    RunRecord record = yieldRun(QStringLiteral("SN-%1").arg(n * 3 / 4, 8, 10, QLatin1Char('0')),
                                QStringLiteral("line-%1").arg(n % 4 + 1), int(n / 5000 % 28),
                                int(n % 600), outcome, reason);
    // After a fatal error the display stage has no duration because it never ran, so it gets no
    // evidence either.
    for (StageRecord& stage : record.stages) {
        if (stage.stage != Stage::SevenSegment || !stage.durationSeconds)
            continue;
        stage.evidence = records::StageEvidence{};
        stage.evidence->stepsRun = 16;
        // Two entries per step, one for each digit, make 32 per display stage. They give the lines
        // a realistic length.
        for (int step = 0; step < 16; ++step) {
            stage.evidence->steps.append({step, 0, step, step});
            stage.evidence->steps.append({step, 1, 15 - step, 15 - step});
        }
    }
    // The runs that were cut short and those with an LED failure get no serial stage. A rise at
    // multiples of 97 keeps counter faults rare but present.
    if (outcome == YieldOutcome::Pass || outcome == YieldOutcome::FailDisplay)
        addSerialStage(record, n % 97 == 0 ? 1 : 0);
    // Slots A, B and C in turn, so unlike in the hand-worked folder there is no line without one.
    return lineWithSlot(record, QString(QChar(u'A' + char16_t(n % 3))));
}
