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

#include <sys/stat.h>

namespace records {

namespace {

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

bool passed(const RunRecord& record)
{
    if (record.ending.kind != Ending::Kind::Completed || record.stages.isEmpty())
        return false;
    return std::all_of(record.stages.cbegin(), record.stages.cend(),
                       [](const StageRecord& stage) { return stage.verdict == Verdict::Pass; });
}

QString dayOf(const QDateTime& start)
{
    return start.toUTC().date().toString(Qt::ISODate);
}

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
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
            safe += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            safe += c;
    }
    return safe;
}

QString column(const QString& text, int width)
{
    return text.leftJustified(width - 1, QLatin1Char(' ')) + QLatin1Char(' ');
}

QString rightColumn(const QString& text, int width)
{
    return text.rightJustified(width - 1, QLatin1Char(' ')) + QLatin1Char(' ');
}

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
        if (reason[i] == QLatin1Char('0') && i + 2 < n &&
            (reason[i + 1] == QLatin1Char('x') || reason[i + 1] == QLatin1Char('X')) &&
            isHex(reason[i + 2])) {
            i += 2;
            while (i < n && isHex(reason[i]))
                ++i;
        } else {
            while (i < n && reason[i].isDigit())
                ++i;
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

void YieldCounter::add(const QString& group, const QString& serial, bool passed)
{
    Group& g = m_groups[group];
    g.yield.group = group;
    ++g.yield.runs;
    if (serial.isEmpty()) {
        ++g.yield.boards;
        g.yield.firstPass += passed;
        g.yield.lastPass += passed;
        return;
    }
    auto it = g.boards.find(serial);
    if (it == g.boards.end()) {
        ++g.yield.boards;
        g.yield.firstPass += passed;
        g.yield.lastPass += passed;
        g.boards.insert(serial, Board{passed, passed});
        return;
    }
    g.yield.lastPass += qint64(passed) - qint64(it->last);
    it->last = passed;
}

QList<GroupYield> YieldCounter::groups() const
{
    QList<GroupYield> list;
    for (const Group& g : m_groups)
        list << g.yield;
    return list;
}

YieldTally::YieldTally(YieldGrouping by) : m_by(by) {}

void YieldTally::add(const RunRecord& record, const QString& slot)
{
    const QString stationName = orNone(record.station);
    for (const StageRecord& stage : record.stages) {
        if (!stage.durationSeconds)
            continue;
        auto& bins = m_durations[stageName(stage.stage)];
        std::size_t bin = 0;
        while (bin + 1 < kDurationBinEnds.size() && *stage.durationSeconds >= kDurationBinEnds[bin])
            ++bin;
        ++bins[bin];
        if (!stage.evidence)
            continue;
        for (const SerialRun& run : stage.evidence->runs) {
            if (!run.lineCounters || !run.lineCounters->before.counters ||
                !run.lineCounters->after.counters)
                continue;
            const LineCounters& before = *run.lineCounters->before.counters;
            const LineCounters& after = *run.lineCounters->after.counters;
            const std::pair<const char*, qint64 LineCounters::*> kErrors[] = {
                {"frame", &LineCounters::frame},
                {"overrun", &LineCounters::overrun},
                {"parity", &LineCounters::parity},
                {"breaks", &LineCounters::breaks},
                {"buffer_overrun", &LineCounters::bufferOverrun}};
            for (const auto& [name, count] : kErrors) {
                const qint64 rise = after.*count - before.*count;
                if (rise <= 0)
                    continue;
                const QString device = orNone(run.device);
                CounterRise& r = m_rises[{device, QLatin1String(name)}];
                r.device = device;
                r.counter = QLatin1String(name);
                r.rise += rise;
                ++r.runs;
                r.last = record.start;
            }
        }
    }

    if (record.ending.kind == Ending::Kind::Signal) {
        ++m_signal;
        return;
    }
    if (record.ending.kind == Ending::Kind::WindowClosed) {
        ++m_windowClosed;
        return;
    }
    const bool pass = passed(record);
    const QString serial = record.boardSerial;
    m_all.add(QString(), serial, pass);
    m_day.add(dayOf(record.start), serial, pass);
    m_station.add(stationName, serial, pass);
    switch (m_by) {
    case YieldGrouping::Station:
        m_group.add(stationName, serial, pass);
        break;
    case YieldGrouping::Slot:
        m_group.add(orNone(slot), serial, pass);
        break;
    case YieldGrouping::Day:
        m_group.add(dayOf(record.start), serial, pass);
        break;
    case YieldGrouping::BoardMap:
        m_group.add(orNone(record.board), serial, pass);
        break;
    case YieldGrouping::None:
        break;
    }
    if (pass)
        return;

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
        ++m_stages[name];
        ++m_reasons[{name, reasonKind(reason)}];
        failed.reasons << QStringLiteral("%1: %2").arg(name, reason);
    }
    if (failed.reasons.isEmpty()) {
        // Completed or cut by a fatal error with no stage to blame: the run itself is named.
        const QString reason = record.ending.kind == Ending::Kind::FatalError
                                   ? QStringLiteral("fatal error %1: %2")
                                         .arg(record.ending.code)
                                         .arg(record.ending.description)
                                   : QStringLiteral("not every stage ran");
        ++m_stages[failed.test];
        ++m_reasons[{failed.test, reasonKind(reason)}];
        failed.reasons << QStringLiteral("%1: %2").arg(failed.test, reason);
    }
    m_failures.push_back(failed);
    if (m_failures.size() > std::size_t(kFailuresKept))
        m_failures.pop_front();
}

GroupYield YieldTally::all() const
{
    const QList<GroupYield> groups = m_all.groups();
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

QList<FailedRun> YieldTally::lastFailures() const
{
    return QList<FailedRun>(m_failures.cbegin(), m_failures.cend());
}

QList<CounterRise> YieldTally::counterRises() const
{
    return m_rises.values();
}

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
    if (stages.isEmpty()) {
        table << QStringLiteral("No stage failed.");
        return table;
    }
    qint64 total = 0;
    for (const ParetoEntry& e : stages)
        total += e.failures;
    table << column(QStringLiteral("Failing stage"), 22) +
                 rightColumn(QStringLiteral("Failures"), 10) +
                 rightColumn(QStringLiteral("Share"), 9) + QStringLiteral("Cumulative");
    qint64 running = 0;
    for (const ParetoEntry& e : stages) {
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

QString fraction(qint64 part, qint64 whole)
{
    return whole > 0 ? QString::number(100.0 * double(part) / double(whole), 'f', 1) : QString();
}

} // namespace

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

int answerYield(const YieldRequest& request, QTextStream& out, QTextStream& err)
{
    struct stat st
    {};
    const QByteArray folderName = QFile::encodeName(request.folder);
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
    if (!request.reportFile.isEmpty()) {
        if (const QString problem = replaceProblem(request.reportFile); !problem.isEmpty()) {
            err << QStringLiteral("VelmoraTestApp: --report: %1\n").arg(problem);
            return 1;
        }
    }
    YieldTally tally(request.by);
    const QString path = recordsPath(request.folder);
    struct Parsed
    {
        RunRecord record;
        QString slot;
    };
    const StreamedRecords read = streamParsedRecords(
        path, parsingThreads(),
        [](const QByteArray& line) -> std::any {
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
            if (error.error != QJsonParseError::NoError || !doc.isObject())
                return {};
            const QJsonObject object = doc.object();
            std::optional<RunRecord> record = fromJson(object);
            if (!record)
                return {};
            // Only what the yield reads is kept while the record waits its turn.
            for (StageRecord& stage : record->stages) {
                if (stage.verdict == Verdict::Fail && stage.reason.isEmpty())
                    stage.reason = failureReason(stage);
                if (!stage.evidence)
                    continue;
                StageEvidence kept;
                for (const SerialRun& run : stage.evidence->runs) {
                    if (run.lineCounters)
                        kept.runs << run;
                }
                stage.evidence = kept;
            }
            const QJsonValue slot = object.value(QLatin1String("slot"));
            return Parsed{std::move(*record), slot.isString() ? slot.toString() : QString()};
        },
        [&tally](std::any&& parsed) {
            const Parsed& run = std::any_cast<const Parsed&>(parsed);
            tally.add(run.record, run.slot);
        });
    if (!read.problem.isEmpty()) {
        err << QStringLiteral("VelmoraTestApp: %1\n").arg(read.problem);
        return 1;
    }
    for (const QString& warning : read.warnings)
        err << QStringLiteral("VelmoraTestApp: warning: %1\n").arg(warning);
    if (read.records == 0) {
        out << QStringLiteral("No test records in %1 yet.\n").arg(QDir::toNativeSeparators(path));
        return 0;
    }
    if (!request.reportFile.isEmpty()) {
        if (const QString problem =
                replaceFile(request.reportFile, yieldReportHtml(tally, request.folder));
            !problem.isEmpty()) {
            err << QStringLiteral("VelmoraTestApp: --report: %1\n").arg(problem);
            return 1;
        }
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
