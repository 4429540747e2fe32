/*
 * Turns a test record into a JUnit XML report and saves it. junitReport() goes through the stages
 * twice, first for the totals that the suite's attributes need and then for the test cases.
 * writeJunitReport() stores the result in one step, and junitProblem() can tell beforehand whether
 * the file's place is usable. A record of one Run All and the joined record of a scripted run are
 * both read here; optional keys such as suite, title and classname tell them apart.
 */
#include "board_test/records/junit_report.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace records {

namespace {

// Used for stages that bring no title of their own. Any name not listed gets the serial title.
QString stageTitle(const QString& name)
{
    if (name == QLatin1String("led"))
        return QStringLiteral("LED Test");
    if (name == QLatin1String("button"))
        return QStringLiteral("Button Test");
    if (name == QLatin1String("dip"))
        return QStringLiteral("DIP Test");
    if (name == QLatin1String("display"))
        return QStringLiteral("7-Segment Test");
    return QStringLiteral("Serial Port Test");
}

// Explains in the report why a stage was cut short or never ran. A kind without a wording here is
// returned as it is.
QString endingText(const QJsonObject& ending)
{
    const QString kind = ending.value(QLatin1String("kind")).toString();
    if (kind == QLatin1String("fatal_error"))
        return QStringLiteral("fatal error %1: %2")
            .arg(ending.value(QLatin1String("code")).toInt())
            .arg(ending.value(QLatin1String("description")).toString());
    if (kind == QLatin1String("signal"))
        return QStringLiteral("ended by %1").arg(ending.value(QLatin1String("name")).toString());
    if (kind == QLatin1String("window_closed"))
        return QStringLiteral("the window was closed");
    if (kind == QLatin1String("no_board"))
        return QStringLiteral("the board did not open");
    return kind;
}

// Fixed notation with three decimals, so 1.5 gives "1.500" and a very small time is not written
// with an exponent.
QString seconds(double value)
{
    return QString::number(value, 'f', 3);
}

} // namespace

// Builds the report in memory and touches no file. Missing keys read as empty text or zero, so a
// sparse record still gives a complete document.
QByteArray junitReport(const QJsonObject& record)
{
    const QJsonArray stages = record.value(QLatin1String("stages")).toArray();
    const QJsonObject ending = record.value(QLatin1String("ending")).toObject();
    int failures = 0;
    int errors = 0;
    int skipped = 0;
    // The order of these checks must be that of the test cases below, or the totals would not
    // match the elements. A stage that failed and was also interrupted counts as one failure and
    // not as an error. Passed stages are in none of the three counts.
    for (const QJsonValue value : stages) {
        const QJsonObject stage = value.toObject();
        const QString verdict = stage.value(QLatin1String("verdict")).toString();
        if (verdict == QLatin1String("fail"))
            ++failures;
        else if (stage.value(QLatin1String("interrupted")).toBool())
            ++errors;
        else if (verdict == QLatin1String("not_run"))
            ++skipped;
    }

    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("testsuites"));
    w.writeStartElement(QStringLiteral("testsuite"));
    const QString suite = record.value(QLatin1String("suite")).toString();
    // A record without a suite name is taken as a Run All, as is a stage without a classname
    // further down.
    w.writeAttribute(QStringLiteral("name"),
                     suite.isEmpty() ? QStringLiteral("VelmoraTestApp Run All") : suite);
    // Takes in the stages that did not run; JUnit's total includes the skipped ones.
    w.writeAttribute(QStringLiteral("tests"), QString::number(stages.size()));
    w.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    w.writeAttribute(QStringLiteral("errors"), QString::number(errors));
    w.writeAttribute(QStringLiteral("skipped"), QString::number(skipped));
    w.writeAttribute(QStringLiteral("time"),
                     seconds(record.value(QLatin1String("duration_s")).toDouble()));
    // JUnit's timestamp has no zone; the record's start is UTC.
    QString timestamp = record.value(QLatin1String("start")).toString();
    // chop(0) changes nothing, so a start without the Z passes through as it is.
    timestamp.chop(timestamp.endsWith(QLatin1Char('Z')) ? 1 : 0);
    w.writeAttribute(QStringLiteral("timestamp"), timestamp);
    w.writeAttribute(QStringLiteral("hostname"), record.value(QLatin1String("host")).toString());

    w.writeStartElement(QStringLiteral("properties"));
    for (const char* key : {"version", "board", "station", "board_serial", "com_port", "device"}) {
        const QJsonValue value = record.value(QLatin1String(key));
        // Values that are absent or null get no property at all, which keeps them apart from a
        // value that is an empty string.
        if (!value.isString())
            continue;
        w.writeStartElement(QStringLiteral("property"));
        w.writeAttribute(QStringLiteral("name"), QLatin1String(key));
        w.writeAttribute(QStringLiteral("value"), value.toString());
        w.writeEndElement();
    }
    // Unlike the keys above, the faults and the ending get a property even when there is nothing
    // to tell, so a reader finds them in every report.
    QStringList faults;
    for (const QJsonValue fault : record.value(QLatin1String("bench_faults")).toArray())
        faults << fault.toString();
    w.writeStartElement(QStringLiteral("property"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("bench_faults"));
    w.writeAttribute(QStringLiteral("value"), faults.join(QLatin1Char(',')));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("property"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("ending"));
    w.writeAttribute(QStringLiteral("value"), ending.value(QLatin1String("kind")).toString());
    w.writeEndElement();
    w.writeEndElement(); // properties

    for (const QJsonValue value : stages) {
        const QJsonObject stage = value.toObject();
        const QString name = stage.value(QLatin1String("name")).toString();
        const QString verdict = stage.value(QLatin1String("verdict")).toString();
        w.writeStartElement(QStringLiteral("testcase"));
        // A scripted run's report names its single tests and their speeds itself.
        const QString classname = stage.value(QLatin1String("classname")).toString();
        const QString title = stage.value(QLatin1String("title")).toString();
        w.writeAttribute(QStringLiteral("classname"),
                         classname.isEmpty() ? QStringLiteral("VelmoraTestApp.RunAll") : classname);
        w.writeAttribute(QStringLiteral("name"), title.isEmpty() ? stageTitle(name) : title);
        w.writeAttribute(QStringLiteral("time"),
                         seconds(stage.value(QLatin1String("duration_s")).toDouble()));
        // At most one child element is written per case. A passed stage gets none, which is how
        // JUnit marks success.
        if (verdict == QLatin1String("fail")) {
            const QString reason = stage.value(QLatin1String("reason")).toString();
            w.writeStartElement(QStringLiteral("failure"));
            w.writeAttribute(QStringLiteral("message"), reason);
            w.writeAttribute(QStringLiteral("type"), QStringLiteral("fail"));
            // The reason is written twice, as the attribute and as the element's text, since
            // report viewers differ in which of them they show.
            w.writeCharacters(reason);
            w.writeEndElement();
        } else if (stage.value(QLatin1String("interrupted")).toBool()) {
            // The message comes from the run's ending and not from the stage's own reason, for
            // example "cut short: ended by SIGTERM".
            w.writeStartElement(QStringLiteral("error"));
            w.writeAttribute(QStringLiteral("message"),
                             QStringLiteral("cut short: %1").arg(endingText(ending)));
            w.writeAttribute(QStringLiteral("type"),
                             ending.value(QLatin1String("kind")).toString());
            w.writeEndElement();
        } else if (verdict == QLatin1String("not_run")) {
            w.writeStartElement(QStringLiteral("skipped"));
            w.writeAttribute(QStringLiteral("message"),
                             QStringLiteral("not run: %1").arg(endingText(ending)));
            w.writeEndElement();
        }
        w.writeEndElement(); // testcase
    }
    w.writeEndElement(); // testsuite
    w.writeEndElement(); // testsuites
    w.writeEndDocument();
    return xml;
}

// Returns an empty string if the report's place looks usable, and creates nothing to find out. A
// bare file name is checked against the current folder, because absolutePath() resolves it. The
// result holds for this moment only, so writeJunitReport() still reports its own failures.
QString junitProblem(const QString& file)
{
    const QFileInfo info(file);
    if (info.isDir())
        return QStringLiteral("%1 is a folder").arg(file);
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("the folder %1 does not exist").arg(folder.filePath());
    // The folder must be writable even if the file exists, because QSaveFile normally makes a
    // temporary file beside it.
    if (!folder.isWritable())
        return QStringLiteral("the folder %1 cannot be written").arg(folder.filePath());
    return {};
}

// Returns an empty string on success, otherwise the file and the system's reason. QSaveFile puts
// the new report in place only at commit(), so a failure before that leaves an earlier report as
// it was.
QString writeJunitReport(const QString& file, const QJsonObject& record)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("%1: %2").arg(file, out.errorString());
    const QByteArray xml = junitReport(record);
    // commit() is reached only after a complete write. After a short one the function returns, and
    // the destructor discards the temporary file.
    if (out.write(xml) != xml.size() || !out.commit())
        return QStringLiteral("%1: %2").arg(file, out.errorString());
    return {};
}

} // namespace records
