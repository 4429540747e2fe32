/*
 * Turns stored test records into yield figures: how many boards passed on their first and on their
 * last run, and which stages and reasons failed most. answerYield() streams the record file;
 * prepare() works out what one run contributes without touching the tally, and add() folds that
 * in, so parsing and counting stay separate. The runs must be added in the order they happened,
 * since a board's first run fixes its first pass and later ones only move its last pass. The
 * finished tally is then read by the table, CSV and HTML writers.
 */
#include "records/yield.h"

#include "records/record_file.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <sys/stat.h>

namespace records {

namespace {

// Stands for a missing value; through orNone() it is also a group's name, so runs without a
// station or slot are counted together under it.
const QString kNone = QStringLiteral("-");

QString orNone(const QString& text)
{
    return text.isEmpty() ? kNone : text;
}

bool isHex(QChar c)
{
    return c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Only a completed run can pass. The check for no stages is needed because std::all_of is true for
// an empty range, which would make a run that tested nothing a pass.
bool passed(const RunRecord& record)
{
    if (record.ending.kind != Ending::Kind::Completed || record.stages.isEmpty())
        return false;
    return std::all_of(record.stages.cbegin(), record.stages.cend(),
                       [](const StageRecord& stage) { return stage.verdict == Verdict::Pass; });
}

// The day is the UTC one, so that stations in different time zones share it: a run started at
// 01:00 on 5 March, two hours ahead of UTC, counts for 4 March.
QString dayOf(const QDateTime& start)
{
    return start.toUTC().date().toString(Qt::ISODate);
}

// One decimal, as in "33.3 %" for 1 of 3; a whole of zero gives "-" instead of a division by zero.
QString percent(qint64 part, qint64 whole)
{
    if (whole <= 0)
        return kNone;
    return QStringLiteral("%1 %").arg(100.0 * double(part) / double(whole), 0, 'f', 1);
}

// A record's text as a terminal shows it harmlessly: a control character, which could move
// the cursor or clear the screen, is shown as \xNN.
QString terminalSafe(const QString& text)
{
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The ranges are the C0 codes, DEL and the C1 codes. ESC comes out as \x1b and a newline
        // as \x0a, so a name that holds one cannot split a table row.
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
            safe += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            safe += c;
    }
    return safe;
}

// Pads to width - 1 and then adds a space, so the next column stays apart even when the text is
// too long; long text is not cut and pushes the rest of its row to the right.
QString column(const QString& text, int width)
{
    return text.leftJustified(width - 1, QLatin1Char(' ')) + QLatin1Char(' ');
}

QString rightColumn(const QString& text, int width)
{
    return text.rightJustified(width - 1, QLatin1Char(' ')) + QLatin1Char(' ');
}

// Makes a sorted list from a hash of counts; the entry function fills in the stage and reason from
// the key, and the count is set here.
template <typename Key>
QList<ParetoEntry> paretoOf(const QHash<Key, qint64>& counts,
                            const std::function<ParetoEntry(const Key&)>& entry)
{
    QList<ParetoEntry> list;
    list.reserve(counts.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        ParetoEntry e = entry(it.key());
        e.failures = it.value();
        list << e;
    }
    // Most failures first. Hash order is arbitrary and std::sort does not keep ties in place, so
    // stage and then reason decide between equal counts and the same records give the same list
    // each time.
    std::sort(list.begin(), list.end(), [](const ParetoEntry& a, const ParetoEntry& b) {
        if (a.failures != b.failures)
            return a.failures > b.failures;
        if (a.stage != b.stage)
            return a.stage < b.stage;
        return a.reason < b.reason;
    });
    return list;
}

} // namespace

// Goes through yieldGroupingName(), so both directions share one set of words. None is not in the
// list, so "all" is not accepted as a grouping.
std::optional<YieldGrouping> yieldGroupingNamed(const QString& word)
{
    for (YieldGrouping g : {YieldGrouping::Station, YieldGrouping::Slot, YieldGrouping::Day,
                            YieldGrouping::BoardMap}) {
        if (word == yieldGroupingName(g))
            return g;
    }
    return std::nullopt;
}

QString yieldGroupingName(YieldGrouping grouping)
{
    switch (grouping) {
    case YieldGrouping::Station:
        return QStringLiteral("station");
    case YieldGrouping::Slot:
        return QStringLiteral("slot");
    case YieldGrouping::Day:
        return QStringLiteral("day");
    case YieldGrouping::BoardMap:
        return QStringLiteral("board-map");
    case YieldGrouping::None:
        break;
    }
    return QStringLiteral("all");
}

// Replaces each number with # so that failures differing only in their readings fall under one
// reason: "read 0x1F, expected 12.5" becomes "read #, expected #".
QString reasonKind(const QString& reason)
{
    QString kind;
    kind.reserve(reason.size());
    const qsizetype n = reason.size();
    for (qsizetype i = 0; i < n;) {
        if (!reason[i].isDigit()) {
            kind += reason[i++];
            continue;
        }
        // Hex is tried before decimal, or 0x1F would become "#x#F". A hex digit must follow the x;
        // without one, only the 0 is taken as a number.
        if (reason[i] == QLatin1Char('0') && i + 2 < n &&
            (reason[i + 1] == QLatin1Char('x') || reason[i + 1] == QLatin1Char('X')) &&
            isHex(reason[i + 2])) {
            i += 2;
            while (i < n && isHex(reason[i]))
                ++i;
        } else {
            while (i < n && reason[i].isDigit())
                ++i;
            // The point belongs to the number only when a digit follows, so a full stop after a
            // number stays in the text.
            if (i + 1 < n && reason[i] == QLatin1Char('.') && reason[i + 1].isDigit()) {
                ++i;
                while (i < n && reason[i].isDigit())
                    ++i;
            }
        }
        kind += QLatin1Char('#');
    }
    return kind;
}

// Gives the board's identity within a group as a hash with its two low bits reserved. The result
// is never 0 for a given serial, because bit 1 is set; 0 is kept for a run without a serial.
quint64 YieldCounter::boardKey(const QString& group, const QString& serial)
{
    if (serial.isEmpty())
        return 0;
    // The group is part of the key because one slot table serves all groups of a counter: a board
    // tested on two days has to count once for each day. The separator keeps "A1" + "2" and "A" +
    // "12" apart.
    const QString both = group + QChar(0x1f) + serial;
    const std::u16string_view view(reinterpret_cast<const char16_t*>(both.utf16()),
                                   std::size_t(both.size()));
    // Bit 1 marks a taken slot, bit 0 holds the board's last pass.
    return (quint64(std::hash<std::u16string_view>{}(view)) & ~quint64(3)) | 2;
}

// Counts one run for its group and finds the board in an open-addressed table, where each slot
// holds the board's key together with its latest result.
void YieldCounter::add(const QString& group, quint64 board, bool passed)
{
    GroupYield& g = m_groups[group];
    if (g.group.isNull())
        g.group = group;
    ++g.runs;
    // Runs without a serial cannot be matched to each other, so each one counts as a board of its
    // own, with the same result as first and last pass.
    if (board == 0) {
        ++g.boards;
        g.firstPass += passed;
        g.lastPass += passed;
        return;
    }
    // Runs before the probe, so a free slot always exists to end it. With 1024 slots it grows once
    // 716 are taken, since 717 * 10 is above 7168; an empty table grows at once.
    if ((m_used + 1) * 10 > m_slots.size() * 7) {
        // Grown to twice the size, at most 70 % taken, so a probe ends soon.
        std::vector<quint64> old = std::move(m_slots);
        // The size starts at 1024 and doubles, so it stays a power of two, which the masks below
        // rely on to wrap an index.
        m_slots.assign(std::max<std::size_t>(1024, old.size() * 2), 0);
        const std::size_t mask = m_slots.size() - 1;
        for (quint64 slot : old) {
            if (slot == 0)
                continue;
            // The two flag bits are the same or nearly so for all boards, so they are shifted out
            // before the hash picks a place. The slot is then moved whole, which keeps its last
            // result.
            std::size_t at = std::size_t(slot >> 2) & mask;
            while (m_slots[at] != 0)
                at = (at + 1) & mask;
            m_slots[at] = slot;
        }
    }
    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = std::size_t(board >> 2) & mask;
    // Bit 0 is masked out of the stored slot because it changes with each result, while the key
    // passed in has it clear; comparing it would miss a board that passed before.
    while (m_slots[at] != 0 && (m_slots[at] & ~quint64(1)) != board)
        at = (at + 1) & mask;
    if (m_slots[at] == 0) {
        ++m_used;
        ++g.boards;
        g.firstPass += passed;
        g.lastPass += passed;
    } else {
        // Moves the count by the change since the board's previous run: a pass after a fail adds
        // 1, a fail after a pass takes 1 away, and a repeated result adds 0. The first pass is
        // left as it was.
        g.lastPass += qint64(passed) - qint64(m_slots[at] & 1);
    }
    m_slots[at] = board | quint64(passed);
}

QList<GroupYield> YieldCounter::groups() const
{
    QList<GroupYield> list = m_groups.values();
    // Sorted by name so that the rows do not depend on the order in which the groups are stored.
    std::sort(list.begin(), list.end(),
              [](const GroupYield& a, const GroupYield& b) { return a.group < b.group; });
    return list;
}

YieldTally::YieldTally(YieldGrouping by, bool byDayAndStation)
    : m_by(by), m_byDayAndStation(byDayAndStation)
{}

// Reads only the record, the slot and the tally's grouping settings, and changes no counts. The
// board keys are hashed here too, which leaves add() with little more than additions.
YieldTally::PreparedRun YieldTally::prepare(const RunRecord& record, const QString& slot) const
{
    PreparedRun run;
    for (const StageRecord& stage : record.stages) {
        // A stage without a duration adds neither a duration bin nor counter rises.
        if (!stage.durationSeconds)
            continue;
        int bin = 0;
        // A duration equal to a bin's end goes to the next bin. The search stops at the last bin,
        // which therefore also takes whatever is longer than its end.
        while (std::size_t(bin) + 1 < kDurationBinEnds.size() &&
               *stage.durationSeconds >= kDurationBinEnds[std::size_t(bin)])
            ++bin;
        run.durations.append({int(stage.stage), bin});
        if (!stage.evidence)
            continue;
        for (const SerialRun& serialRun : stage.evidence->runs) {
            // A rise needs both readings; when either has no counters there is nothing to
            // subtract.
            if (!serialRun.lineCounters || !serialRun.lineCounters->before.counters ||
                !serialRun.lineCounters->after.counters)
                continue;
            const LineCounters& before = *serialRun.lineCounters->before.counters;
            const LineCounters& after = *serialRun.lineCounters->after.counters;
            const std::pair<const char*, qint64 LineCounters::*> kErrors[] = {
                {"frame", &LineCounters::frame},
                {"overrun", &LineCounters::overrun},
                {"parity", &LineCounters::parity},
                {"breaks", &LineCounters::breaks},
                {"buffer_overrun", &LineCounters::bufferOverrun}};
            for (const auto& [name, count] : kErrors) {
                // Takes the difference because the counters run on between tests: 3 before and 5
                // after is a rise of 2. One that stayed the same or fell is left out.
                const qint64 rise = after.*count - before.*count;
                if (rise > 0)
                    run.rises.append(CounterRise{orNone(serialRun.device), QLatin1String(name),
                                                 rise, 1, record.start});
            }
        }
    }

    // A run cut off by a signal or a closed window says nothing about the board, so it gets no
    // result or board key. Its durations and rises were gathered above and are still counted.
    if (record.ending.kind == Ending::Kind::Signal) {
        run.counted = PreparedRun::Counted::Signal;
        return run;
    }
    if (record.ending.kind == Ending::Kind::WindowClosed) {
        run.counted = PreparedRun::Counted::WindowClosed;
        return run;
    }
    // Runs that ended in a fatal error or without a board get this far, and passed() makes them
    // failures in the yield.
    run.passed = passed(record);
    const QString& serial = record.boardSerial;
    // The overall count uses an empty group, so a board is the same one across all days and
    // stations.
    run.allBoard = YieldCounter::boardKey(QString(), serial);
    if (m_byDayAndStation) {
        run.day = dayOf(record.start);
        run.station = orNone(record.station);
        run.dayBoard = YieldCounter::boardKey(run.day, serial);
        run.stationBoard = YieldCounter::boardKey(run.station, serial);
    }
    switch (m_by) {
    case YieldGrouping::Station:
        run.group = orNone(record.station);
        break;
    case YieldGrouping::Slot:
        run.group = orNone(slot);
        break;
    case YieldGrouping::Day:
        run.group = dayOf(record.start);
        break;
    case YieldGrouping::BoardMap:
        run.group = orNone(record.board);
        break;
    case YieldGrouping::None:
        break;
    }
    if (m_by != YieldGrouping::None)
        run.groupBoard = YieldCounter::boardKey(run.group, serial);
    if (run.passed)
        return run;

    FailedRun failed;
    failed.start = record.start;
    failed.boardSerial = serial;
    failed.station = record.station;
    failed.slot = slot;
    failed.test = testName(record.test);
    for (const StageRecord& stage : record.stages) {
        const QString name = stageName(stage.stage);
        QString reason;
        if (stage.verdict == Verdict::Fail) {
            // The reason stored in the record wins; failureReason() is asked only when there is
            // none.
            reason = stage.reason.isEmpty() ? failureReason(stage) : stage.reason;
            if (reason.isEmpty())
                reason = QStringLiteral("failed, no reason given");
        } else if (stage.interrupted && record.ending.kind == Ending::Kind::FatalError) {
            reason = QStringLiteral("fatal error %1: %2")
                         .arg(record.ending.code)
                         .arg(record.ending.description);
        } else {
            continue;
        }
        // The Pareto counts get the reason with its numbers replaced, while the list of failed
        // runs keeps the exact text.
        run.failures.append({name, reasonKind(reason)});
        failed.reasons << QStringLiteral("%1: %2").arg(name, reason);
    }
    if (failed.reasons.isEmpty()) {
        // Completed or cut by a fatal error with no stage to blame: the run itself is named.
        const QString reason = record.ending.kind == Ending::Kind::FatalError
                                   ? QStringLiteral("fatal error %1: %2")
                                         .arg(record.ending.code)
                                         .arg(record.ending.description)
                                   : QStringLiteral("not every stage ran");
        // The test's name takes the stage's place here, so each failed run has at least one entry
        // in the failure counts.
        run.failures.append({failed.test, reasonKind(reason)});
        failed.reasons << QStringLiteral("%1: %2").arg(failed.test, reason);
    }
    run.failed = std::move(failed);
    return run;
}

// Folds one prepared run into the tally. Durations and rises come first because they count for
// runs that the yield leaves out, which return early below.
void YieldTally::add(const PreparedRun& run)
{
    for (const auto& [stage, bin] : run.durations) {
        // The stage is used as an array index, so a number outside the table is dropped.
        if (stage < 0 || stage >= kStages)
            continue;
        m_stageSeen[std::size_t(stage)] = true;
        ++m_durations[std::size_t(stage)][std::size_t(bin)];
    }
    for (const CounterRise& rise : run.rises) {
        // Rises are summed for each pair of device and counter. The time is overwritten each time,
        // so it ends as that of the run added last.
        CounterRise& r = m_rises[{rise.device, rise.counter}];
        r.device = rise.device;
        r.counter = rise.counter;
        r.rise += rise.rise;
        r.runs += rise.runs;
        r.last = rise.last;
    }
    if (run.counted == PreparedRun::Counted::Signal) {
        ++m_signal;
        return;
    }
    if (run.counted == PreparedRun::Counted::WindowClosed) {
        ++m_windowClosed;
        return;
    }
    m_all.add(QString(), run.allBoard, run.passed);
    if (m_byDayAndStation) {
        m_day.add(run.day, run.dayBoard, run.passed);
        m_station.add(run.station, run.stationBoard, run.passed);
    }
    if (m_by != YieldGrouping::None)
        m_group.add(run.group, run.groupBoard, run.passed);
    for (const auto& [stage, kind] : run.failures) {
        ++m_stages[stage];
        ++m_reasons[{stage, kind}];
    }
    if (run.failed) {
        // Keeps the newest kFailuresKept failures: new ones go in at the back and the oldest drops
        // off the front, so memory stays bounded for a long history.
        m_failures.push_back(*run.failed);
        if (m_failures.size() > std::size_t(kFailuresKept))
            m_failures.pop_front();
    }
}

QMap<QString, std::array<qint64, kDurationBinEnds.size()>> YieldTally::durations() const
{
    QMap<QString, std::array<qint64, kDurationBinEnds.size()>> byName;
    for (int stage = 0; stage < kStages; ++stage) {
        // Stages that no timed run reached are left out instead of appearing as a row of zeros.
        if (m_stageSeen[std::size_t(stage)])
            byName.insert(stageName(Stage(stage)), m_durations[std::size_t(stage)]);
    }
    return byName;
}

GroupYield YieldTally::all() const
{
    const QList<GroupYield> groups = m_all.groups();
    // There is at most one group, the unnamed one that add() fills. With no counted runs the list
    // is empty and value(0) gives a default entry instead of failing.
    GroupYield all = groups.value(0);
    all.group = QStringLiteral("all");
    return all;
}

QList<ParetoEntry> YieldTally::failingStages() const
{
    return paretoOf<QString>(m_stages, [](const QString& stage) { return ParetoEntry{stage, {}}; });
}

QList<ParetoEntry> YieldTally::failingReasons() const
{
    return paretoOf<QPair<QString, QString>>(m_reasons, [](const QPair<QString, QString>& key) {
        return ParetoEntry{key.first, key.second};
    });
}

// Oldest first, as the runs were added.
QList<FailedRun> YieldTally::lastFailures() const
{
    return QList<FailedRun>(m_failures.cbegin(), m_failures.cend());
}

QList<CounterRise> YieldTally::counterRises() const
{
    return m_rises.values();
}

// Builds the text in up to three parts: the yield rows, the failing stages and the failing
// reasons, with the last two left out when nothing failed.
QStringList yieldTable(const YieldTally& tally)
{
    QStringList table;
    const auto header = [](const QString& first) {
        return column(first, 22) + rightColumn(QStringLiteral("Boards"), 8) +
               rightColumn(QStringLiteral("Runs"), 8) + column(QStringLiteral("First pass"), 24) +
               QStringLiteral("Last pass");
    };
    const auto row = [](const GroupYield& y) {
        const auto share = [&y](qint64 part) {
            return QStringLiteral("%1 (%2 of %3)")
                .arg(percent(part, y.boards))
                .arg(part)
                .arg(y.boards);
        };
        // Escaping comes last and covers the finished row, since group names come from the
        // records.
        return terminalSafe(column(y.group, 22) + rightColumn(QString::number(y.boards), 8) +
                            rightColumn(QString::number(y.runs), 8) +
                            column(share(y.firstPass), 24) + share(y.lastPass));
    };
    if (tally.grouping() == YieldGrouping::None) {
        table << header(QStringLiteral("Yield"));
    } else {
        QString by = yieldGroupingName(tally.grouping());
        by[0] = by[0].toUpper();
        table << header(by);
        for (const GroupYield& y : tally.byGroup())
            table << row(y);
    }
    table << row(tally.all());
    if (tally.endedBySignal() > 0 || tally.windowClosed() > 0)
        table << QStringLiteral("Not counted: %1 ended by a signal, %2 by a closed window")
                     .arg(tally.endedBySignal())
                     .arg(tally.windowClosed());

    const QList<ParetoEntry> stages = tally.failingStages();
    table << QString();
    // add() counts a stage and its reason together, so with no failing stage there are no reasons
    // to list either.
    if (stages.isEmpty()) {
        table << QStringLiteral("No stage failed.");
        return table;
    }
    // The total is of failures, not runs, so a run with two failed stages counts twice and the
    // shares add up to the whole.
    qint64 total = 0;
    for (const ParetoEntry& e : stages)
        total += e.failures;
    table << column(QStringLiteral("Failing stage"), 22) +
                 rightColumn(QStringLiteral("Failures"), 10) +
                 rightColumn(QStringLiteral("Share"), 9) + QStringLiteral("Cumulative");
    qint64 running = 0;
    for (const ParetoEntry& e : stages) {
        // Added before the row is made, so a row's cumulative share includes itself: 6, 3 and 1
        // failures give 60.0 %, 90.0 % and 100.0 %.
        running += e.failures;
        table << terminalSafe(column(e.stage, 22) + rightColumn(QString::number(e.failures), 10) +
                              rightColumn(percent(e.failures, total), 9) + percent(running, total));
    }
    table << QString();
    table << rightColumn(QStringLiteral("Failures"), 10) + column(QStringLiteral("Stage"), 10) +
                 QStringLiteral("Reason");
    for (const ParetoEntry& e : tally.failingReasons())
        table << terminalSafe(rightColumn(QString::number(e.failures), 10) + column(e.stage, 10) +
                              e.reason);
    return table;
}

namespace {

QByteArray csvCell(const QString& text)
{
    QString cell = text;
    // A spreadsheet runs a cell that starts so as a formula.
    if (!cell.isEmpty() && QStringLiteral("=+-@\t\r").contains(cell[0]))
        cell.prepend(QLatin1Char('\''));
    // Quoting follows the apostrophe, so that one ends up inside the quotes: =A1,2 becomes
    // "'=A1,2". Quotes in the text are doubled, as CSV requires.
    if (cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) ||
        cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char('\r')))
        cell = QLatin1Char('"') + cell.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
               QLatin1Char('"');
    return cell.toUtf8();
}

QByteArray csvLine(const QStringList& cells)
{
    QByteArray line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            line += ',';
        line += csvCell(cells[i]);
    }
    return line + "\r\n";
}

// The figure percent() gives, but without the sign, so a spreadsheet reads it as a number; with no
// boards the cell is empty.
QString fraction(qint64 part, qint64 whole)
{
    return whole > 0 ? QString::number(100.0 * double(part) / double(whole), 'f', 1) : QString();
}

} // namespace

// Puts several tables into one file with a shared header of twelve columns, told apart by the
// first one. Each row has to supply all twelve cells, blank where a column does not apply, or its
// values shift.
QByteArray yieldCsv(const YieldTally& tally)
{
    QByteArray csv =
        csvLine({QStringLiteral("table"), QStringLiteral("by"), QStringLiteral("group"),
                 QStringLiteral("boards"), QStringLiteral("runs"),
                 QStringLiteral("first_pass_boards"), QStringLiteral("first_pass_yield_percent"),
                 QStringLiteral("last_pass_boards"), QStringLiteral("last_pass_yield_percent"),
                 QStringLiteral("stage"), QStringLiteral("reason"), QStringLiteral("failures")});
    const auto yieldRow = [](const QString& by, const GroupYield& y) {
        return csvLine({QStringLiteral("yield"),
                        by,
                        y.group,
                        QString::number(y.boards),
                        QString::number(y.runs),
                        QString::number(y.firstPass),
                        fraction(y.firstPass, y.boards),
                        QString::number(y.lastPass),
                        fraction(y.lastPass, y.boards),
                        {},
                        {},
                        {}});
    };
    const QString by = yieldGroupingName(tally.grouping());
    for (const GroupYield& y : tally.byGroup())
        csv += yieldRow(by, y);
    csv += yieldRow(QStringLiteral("all"), tally.all());
    const auto notCounted = [](const QString& why, qint64 runs) {
        return csvLine({QStringLiteral("not_counted"),
                        {},
                        why,
                        {},
                        QString::number(runs),
                        {},
                        {},
                        {},
                        {},
                        {},
                        {},
                        {}});
    };
    // Both rows are written even at zero, so a reader of the file can count on finding them.
    csv += notCounted(QStringLiteral("signal"), tally.endedBySignal());
    csv += notCounted(QStringLiteral("window_closed"), tally.windowClosed());
    for (const ParetoEntry& e : tally.failingStages())
        csv += csvLine({QStringLiteral("failing_stage"),
                        {},
                        {},
                        {},
                        {},
                        {},
                        {},
                        {},
                        {},
                        e.stage,
                        {},
                        QString::number(e.failures)});
    for (const ParetoEntry& e : tally.failingReasons())
        csv += csvLine({QStringLiteral("failing_reason"),
                        {},
                        {},
                        {},
                        {},
                        {},
                        {},
                        {},
                        {},
                        e.stage,
                        e.reason,
                        QString::number(e.failures)});
    return csv;
}

// Returns the exit code: 1 when the folder, the records or the report file fails, otherwise 0.
// Problems and warnings go to err, which leaves out with nothing but the result.
int answerYield(const YieldRequest& request, QTextStream& out, QTextStream& err)
{
    struct stat st
    {};
    const QByteArray folderName = QFile::encodeName(request.folder);
    // Asked first because isDir() is also false for a folder that may not be looked up, and the
    // message would then wrongly say it is not one. Other errors are left to the check below.
    if (::stat(folderName.constData(), &st) != 0 && errno == EACCES) {
        err << QStringLiteral("VelmoraTestApp: %1 cannot be read: %2\n")
                   .arg(request.folder, QString::fromLocal8Bit(std::strerror(EACCES)));
        return 1;
    }
    if (!QFileInfo(request.folder).isDir()) {
        err << QStringLiteral("VelmoraTestApp: %1 is not a folder of test records\n")
                   .arg(request.folder);
        return 1;
    }
    // Checked before the records are read, so that an unusable report path is told at once and not
    // after a long history.
    if (!request.reportFile.isEmpty()) {
        if (const QString problem = replaceProblem(request.reportFile); !problem.isEmpty()) {
            err << QStringLiteral("VelmoraTestApp: --report: %1\n").arg(problem);
            return 1;
        }
    }
    // Only the report needs the counts by day and by station, so without one their extra hashing
    // is skipped.
    YieldTally tally(request.by, !request.reportFile.isEmpty());
    const QString path = recordsPath(request.folder);
    const StreamedRecords read = streamParsedRecords(
        path, parsingThreads(),
        [&tally](const QByteArray& line) -> std::any {
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
            if (error.error != QJsonParseError::NoError || !doc.isObject())
                return {};
            const QJsonObject object = doc.object();
            const std::optional<RunRecord> record = fromJson(object);
            if (!record)
                return {};
            // Taken from the JSON object and passed beside the record; a value that is not a
            // string counts as no slot.
            const QJsonValue slot = object.value(QLatin1String("slot"));
            return tally.prepare(*record, slot.isString() ? slot.toString() : QString());
        },
        [&tally](std::any&& prepared) {
            // The cast throws std::bad_any_cast for an empty value, so only results that hold a
            // prepared run may reach it.
            tally.add(std::any_cast<const YieldTally::PreparedRun&>(prepared));
        });
    if (!read.problem.isEmpty()) {
        err << QStringLiteral("VelmoraTestApp: %1\n").arg(read.problem);
        return 1;
    }
    for (const QString& warning : read.warnings)
        err << QStringLiteral("VelmoraTestApp: warning: %1\n").arg(warning);
    // An empty history still gets its page, for a CI system that keeps it.
    if (!request.reportFile.isEmpty()) {
        if (const QString problem =
                replaceFile(request.reportFile, yieldReportHtml(tally, request.folder));
            !problem.isEmpty()) {
            err << QStringLiteral("VelmoraTestApp: --report: %1\n").arg(problem);
            return 1;
        }
    }
    // A history without records is not a failure. The message takes the place of both the table
    // and the CSV, whatever was asked for.
    if (read.records == 0) {
        out << QStringLiteral("No test records in %1 yet.\n").arg(QDir::toNativeSeparators(path));
        return 0;
    }
    if (request.print && request.csv) {
        out << QString::fromUtf8(yieldCsv(tally));
    } else if (request.print) {
        for (const QString& row : yieldTable(tally))
            out << row << '\n';
    }
    return 0;
}

} // namespace records
