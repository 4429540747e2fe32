/*
 * Shows stored test records on a terminal, either as a table or as the JSON lines themselves.
 * printHistory() checks the folder, reads the last records and passes on any warnings, then hands
 * the lines to historyTable(). That builds one row per record from small cell helpers and puts the
 * reasons of its stages on indented lines below.
 */
#include "board_test/records/history.h"

#include "board_test/records/record_file.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace records {

namespace {

// The order is that of the table's columns: historyTable() makes one cell per name and then picks
// them by index, so a change here needs the same change in the heading and the row.
const char* const kStages[] = {"led", "button", "dip", "display", "serial"};

// Longer text is cut to width - 1 characters. "Display" in a column of 8 just fits with its blank,
// and a start time of 23 characters fits the 25 given to it.
QString column(const QString& text, int width)
{
    // One blank at least between columns.
    return text.left(width - 1).leftJustified(width, QLatin1Char(' '));
}

QString shownStart(const QString& iso)
{
    // 2026-12-20T12:03:44.123Z reads better as 2026-12-20 12:03:44.123
    QString text = iso;
    text.replace(QLatin1Char('T'), QLatin1Char(' '));
    if (text.endsWith(QLatin1Char('Z')))
        text.chop(1);
    return text;
}

QString testTitle(const QString& test)
{
    if (test == QLatin1String("run_all"))
        return QStringLiteral("Run All");
    if (test == QLatin1String("led"))
        return QStringLiteral("LED");
    if (test == QLatin1String("display"))
        return QStringLiteral("Display");
    if (test == QLatin1String("serial"))
        return QStringLiteral("Serial");
    return test;
}

// A stage that was cut short shows as such even if it has a verdict. A verdict other than pass or
// fail, such as not_run, gives the same dash as a stage the record does not have.
QString verdictCell(const QString& verdict, bool interrupted)
{
    if (interrupted)
        return QStringLiteral("cut");
    if (verdict == QLatin1String("pass"))
        return QStringLiteral("pass");
    if (verdict == QLatin1String("fail"))
        return QStringLiteral("FAIL");
    return QStringLiteral("-");
}

QString endingCell(const QJsonObject& ending)
{
    const QString kind = ending.value(QLatin1String("kind")).toString();
    if (kind == QLatin1String("window_closed"))
        return QStringLiteral("window closed");
    if (kind == QLatin1String("fatal_error"))
        return QStringLiteral("fatal error %1: %2")
            .arg(ending.value(QLatin1String("code")).toInt())
            .arg(ending.value(QLatin1String("description")).toString());
    if (kind == QLatin1String("signal"))
        return QStringLiteral("signal %1").arg(ending.value(QLatin1String("name")).toString());
    // Other kinds, completed among them, are shown by their own word; a record without an ending
    // leaves the cell empty.
    return kind;
}

// A record's text as a terminal shows it harmlessly: a control character, which could move
// the cursor, clear the screen or retitle the window, is shown as \xNN.
QString terminalSafe(const QString& text)
{
    // Covers the codes below 0x20, 0x7f, and 0x80 to 0x9f. An escape character, 0x1b, becomes the
    // four characters \x1b, and a bell, 0x07, is padded to \x07. Line breaks are replaced too, so
    // a record's text cannot start a row of its own.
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

} // namespace

// The heading comes first, even for an empty list. A line that does not parse as a JSON object
// still gets a row, with dashes for its serial and stages, since missing values read as empty.
QStringList historyTable(const QList<QByteArray>& lines)
{
    QStringList table;
    table << column(QStringLiteral("Start (UTC)"), 25) +
                 column(QStringLiteral("Board serial"), 15) + column(QStringLiteral("Test"), 9) +
                 column(QStringLiteral("LED"), 6) + column(QStringLiteral("Button"), 7) +
                 column(QStringLiteral("DIP"), 6) + column(QStringLiteral("Display"), 8) +
                 column(QStringLiteral("Serial"), 7) + QStringLiteral("Ending");
    for (const QByteArray& line : lines) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        const QJsonArray stages = record.value(QLatin1String("stages")).toArray();
        QStringList cells;
        QStringList reasons;
        // If a record has several stages of one name, the last one sets the cell, while the
        // reasons of all of them are listed.
        for (const char* name : kStages) {
            QString cell = QStringLiteral("-");
            for (const QJsonValue value : stages) {
                const QJsonObject stage = value.toObject();
                if (stage.value(QLatin1String("name")).toString() != QLatin1String(name))
                    continue;
                cell = verdictCell(stage.value(QLatin1String("verdict")).toString(),
                                   stage.value(QLatin1String("interrupted")).toBool());
                const QString reason = stage.value(QLatin1String("reason")).toString();
                if (!reason.isEmpty())
                    reasons << QStringLiteral("    %1: %2").arg(QLatin1String(name), reason);
            }
            cells << cell;
        }
        const QString serial = record.value(QLatin1String("board_serial")).toString();
        // Made harmless after the columns are cut, so an escape is never cut in half. The price is
        // that a row with a control character in it grows by three places for each one.
        table << terminalSafe(
            column(shownStart(record.value(QLatin1String("start")).toString()), 25) +
            column(serial.isEmpty() ? QStringLiteral("-") : serial, 15) +
            column(testTitle(record.value(QLatin1String("test")).toString()), 9) +
            column(cells[0], 6) + column(cells[1], 7) + column(cells[2], 6) + column(cells[3], 8) +
            column(cells[4], 7) + endingCell(record.value(QLatin1String("ending")).toObject()));
        for (const QString& reason : std::as_const(reasons))
            table << terminalSafe(reason);
    }
    return table;
}

// Returns the exit status: 1 if the folder is not there, 0 otherwise, also when there are no
// records yet.
int printHistory(const QString& folder, int last, bool json, QTextStream& out, QTextStream& err)
{
    if (!QFileInfo(folder).isDir()) {
        err << QStringLiteral("VelmoraTestApp: %1 is not a folder of test records\n").arg(folder);
        return 1;
    }
    const QString path = recordsPath(folder);
    const ReadRecords read = readLastRecords(path, last);
    // Warnings go to the error stream, so they do not mix with rows or JSON that another program
    // may be reading.
    for (const QString& warning : read.warnings)
        err << QStringLiteral("VelmoraTestApp: warning: %1\n").arg(warning);
    if (read.lines.isEmpty()) {
        out << QStringLiteral("No test records in %1 yet.\n").arg(QDir::toNativeSeparators(path));
        return 0;
    }
    if (json) {
        // The lines go out as they were read, one record to a line, with nothing shortened to fit
        // a column.
        for (const QByteArray& line : read.lines)
            out << QString::fromUtf8(line) << '\n';
        return 0;
    }
    for (const QString& row : historyTable(read.lines))
        out << row << '\n';
    return 0;
}

} // namespace records
