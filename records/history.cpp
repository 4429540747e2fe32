#include "records/history.h"

#include "records/record_file.h"
#include "records/vocabulary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace records {

namespace {

QString column(const QString& text, int width)
{
    // One blank at least between columns.
    return text.left(width - 1).leftJustified(width, QLatin1Char(' '));
}

// The table's own marks: a failure stands out, a stage not run is a dash.
QString verdictCell(const StageRecord& stage)
{
    if (stage.interrupted)
        return QStringLiteral("cut");
    switch (stage.verdict) {
    case Verdict::Pass:
        return QStringLiteral("pass");
    case Verdict::Fail:
        return QStringLiteral("FAIL");
    case Verdict::NotRun:
        break;
    }
    return QStringLiteral("-");
}

// A record's text as a terminal shows it harmlessly: a control character, which could move
// the cursor, clear the screen or retitle the window, is shown as \xNN.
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

int printWholeHistory(const QString& path, bool json, QTextStream& out, QTextStream& err);

} // namespace

QStringList historyTable(const QList<RunRecord>& records)
{
    // The station and the board serial are as wide as the longest given, within bounds.
    const auto widthOf = [&records](const QString& title, QString RunRecord::*field) {
        qsizetype width = title.size();
        for (const RunRecord& record : records)
            width = std::max(width, (record.*field).size());
        return int(std::min<qsizetype>(width, 24) + 2);
    };
    const int stationWidth = widthOf(QStringLiteral("Station"), &RunRecord::station);
    const int serialWidth = widthOf(QStringLiteral("Board serial"), &RunRecord::boardSerial);
    QStringList table;
    table << column(QStringLiteral("Start (UTC)"), 25) +
                 column(QStringLiteral("Station"), stationWidth) +
                 column(QStringLiteral("Board serial"), serialWidth) +
                 column(QStringLiteral("Test"), 15) + column(QStringLiteral("LED"), 6) +
                 column(QStringLiteral("Button"), 7) + column(QStringLiteral("DIP"), 6) +
                 column(QStringLiteral("Display"), 8) + column(QStringLiteral("Serial"), 7) +
                 QStringLiteral("Ending");
    constexpr Stage kColumns[] = {Stage::Led, Stage::Button, Stage::Dip, Stage::SevenSegment,
                                  Stage::Serial};
    const auto orDash = [](const QString& text) {
        return text.isEmpty() ? QStringLiteral("-") : text;
    };
    for (const RunRecord& record : records) {
        QStringList cells;
        QStringList reasons;
        for (Stage column : kColumns) {
            QString cell = QStringLiteral("-");
            for (const StageRecord& stage : record.stages) {
                if (stage.stage != column)
                    continue;
                cell = verdictCell(stage);
                if (!stage.reason.isEmpty())
                    reasons << QStringLiteral("    %1: %2").arg(stageName(column), stage.reason);
            }
            cells << cell;
        }
        // A serial test runs at one speed of the three: the row says which.
        QString test = shortTitleOf(record.test);
        if (record.test == Test::Serial && !record.speeds.isEmpty()) {
            QStringList speeds;
            for (const int speed : record.speeds)
                speeds << QString::number(speed);
            test += QLatin1Char(' ') + speeds.join(QLatin1Char(','));
        }
        table << terminalSafe(
            column(record.start.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), 25) +
            column(orDash(record.station), stationWidth) +
            column(orDash(record.boardSerial), serialWidth) + column(test, 15) +
            column(cells[0], 6) + column(cells[1], 7) + column(cells[2], 6) + column(cells[3], 8) +
            column(cells[4], 7) + endingText(record.ending));
        if (!record.benchFaults.isEmpty())
            table << terminalSafe(QStringLiteral("    bench faults: %1")
                                      .arg(record.benchFaults.join(QStringLiteral(", "))));
        for (const QString& reason : std::as_const(reasons))
            table << terminalSafe(reason);
    }
    return table;
}

QStringList historyTable(const QList<QByteArray>& lines)
{
    QList<RunRecord> records;
    for (const QByteArray& line : lines) {
        if (auto record = fromLine(line))
            records << *record;
    }
    return historyTable(records);
}

int printHistory(const QString& folder, int last, bool json, QTextStream& out, QTextStream& err)
{
    struct stat st
    {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 && errno == EACCES) {
        err << QStringLiteral("VelmoraTestApp: %1 cannot be read: %2\n")
                   .arg(folder, QString::fromLocal8Bit(std::strerror(EACCES)));
        return 1;
    }
    if (!QFileInfo(folder).isDir()) {
        err << QStringLiteral("VelmoraTestApp: %1 is not a folder of test records\n").arg(folder);
        return 1;
    }
    const QString path = recordsPath(folder);
    // Asked for every record: read from the start, a row printed as each record is parsed,
    // so the memory held stays one block whatever the history's size.
    if (const qint64 lines = countLines(path); lines >= 0 && lines <= last)
        return printWholeHistory(path, json, out, err);
    const ReadRecords read = readLastRecords(
        path, last, [](const QByteArray& line) { return fromLine(line).has_value(); });
    if (!read.problem.isEmpty()) {
        err << QStringLiteral("VelmoraTestApp: %1\n").arg(read.problem);
        return 1;
    }
    for (const QString& warning : read.warnings)
        err << QStringLiteral("VelmoraTestApp: warning: %1\n").arg(warning);
    if (read.lines.isEmpty()) {
        out << QStringLiteral("No test records in %1 yet.\n").arg(QDir::toNativeSeparators(path));
        return 0;
    }
    if (json) {
        for (const QByteArray& line : read.lines)
            out << QString::fromUtf8(line) << '\n';
        return 0;
    }
    for (const QString& row : historyTable(read.lines))
        out << row << '\n';
    return 0;
}

namespace {

int printWholeHistory(const QString& path, bool json, QTextStream& out, QTextStream& err)
{
    bool header = true;
    // Each line parsed once, on several threads; its rows printed in the file's order.
    const StreamedRecords read = streamParsedRecords(
        path, parsingThreads(),
        [json](const QByteArray& line) -> std::any {
            const std::optional<RunRecord> record = fromLine(line);
            if (!record)
                return {};
            if (json)
                return QStringList{QString::fromUtf8(line)};
            return historyTable(QList<RunRecord>{*record});
        },
        [&](std::any&& parsed) {
            QStringList rows = std::any_cast<QStringList&&>(std::move(parsed));
            if (!json && !header)
                rows.removeFirst();
            header = false;
            for (const QString& row : std::as_const(rows))
                out << row << '\n';
        });
    if (!read.problem.isEmpty()) {
        err << QStringLiteral("VelmoraTestApp: %1\n").arg(read.problem);
        return 1;
    }
    for (const QString& warning : read.warnings)
        err << QStringLiteral("VelmoraTestApp: warning: %1\n").arg(warning);
    if (read.records == 0)
        out << QStringLiteral("No test records in %1 yet.\n").arg(QDir::toNativeSeparators(path));
    return 0;
}

} // namespace

} // namespace records
