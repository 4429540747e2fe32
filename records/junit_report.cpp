#include "records/junit_report.h"

#include "records/record_file.h"
#include "records/vocabulary.h"

#include <QXmlStreamWriter>

namespace records {

namespace {

QString seconds(double value)
{
    return QString::number(value, 'f', 3);
}

void property(QXmlStreamWriter& w, const QString& name, const QString& value)
{
    w.writeStartElement(QStringLiteral("property"));
    w.writeAttribute(QStringLiteral("name"), name);
    w.writeAttribute(QStringLiteral("value"), value);
    w.writeEndElement();
}

} // namespace

SuiteRecord suiteOf(const RunRecord& record)
{
    SuiteRecord suite;
    suite.name = QStringLiteral("VelmoraTestApp Run All");
    suite.version = record.version;
    suite.host = record.host;
    suite.board = record.board;
    suite.station = record.station;
    suite.boardSerial = record.boardSerial;
    suite.slot = record.slot;
    suite.start = record.start;
    suite.durationSeconds = record.durationSeconds;
    suite.comPort = record.comPort;
    suite.device = record.device;
    suite.speeds = record.speeds;
    suite.benchFaults = record.benchFaults;
    suite.runs = {SuiteRun{record.test, 0, record.stages}};
    suite.ending = record.ending;
    suite.output = toLine(record);
    return suite;
}

QByteArray junitReport(const RunRecord& record)
{
    return junitReport(suiteOf(record));
}

QByteArray junitReport(const SuiteRecord& suite)
{
    int cases = 0;
    int failures = 0;
    int errors = 0;
    int skipped = 0;
    for (const SuiteRun& run : suite.runs) {
        for (const StageRecord& stage : run.stages) {
            ++cases;
            if (stage.verdict == Verdict::Fail)
                ++failures;
            else if (stage.interrupted)
                ++errors;
            else if (stage.verdict == Verdict::NotRun)
                ++skipped;
        }
    }
    errors += int(suite.errorsOutsideTests.size());
    const QString ending = endingText(suite.ending);
    const QString endingType = endingName(suite.ending.kind);

    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("testsuites"));
    w.writeStartElement(QStringLiteral("testsuite"));
    w.writeAttribute(QStringLiteral("name"), suite.name);
    w.writeAttribute(QStringLiteral("tests"),
                     QString::number(cases + suite.errorsOutsideTests.size()));
    w.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    w.writeAttribute(QStringLiteral("errors"), QString::number(errors));
    w.writeAttribute(QStringLiteral("skipped"), QString::number(skipped));
    w.writeAttribute(QStringLiteral("time"), seconds(suite.durationSeconds));
    // JUnit's timestamp has no zone; the suite's start is UTC.
    w.writeAttribute(QStringLiteral("timestamp"),
                     suite.start.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")));
    w.writeAttribute(QStringLiteral("hostname"), suite.host);

    // What the readers have no attribute for.
    w.writeStartElement(QStringLiteral("properties"));
    property(w, QStringLiteral("version"), suite.version);
    property(w, QStringLiteral("board"), suite.board);
    if (!suite.station.isEmpty())
        property(w, QStringLiteral("station"), suite.station);
    if (!suite.boardSerial.isEmpty())
        property(w, QStringLiteral("board_serial"), suite.boardSerial);
    if (!suite.slot.isEmpty())
        property(w, QStringLiteral("slot"), suite.slot);
    if (!suite.speeds.isEmpty()) {
        // Left out where the loopbacks of a run used different ports: each case has its own.
        if (!suite.comPort.isEmpty()) {
            property(w, QStringLiteral("com_port"), suite.comPort);
            property(w, QStringLiteral("device"), suite.device);
        }
        QStringList speeds;
        for (int baud : suite.speeds)
            speeds << QString::number(baud);
        property(w, QStringLiteral("speeds"), speeds.join(QLatin1Char(',')));
    }
    property(w, QStringLiteral("bench_faults"), suite.benchFaults.join(QLatin1Char(',')));
    property(w, QStringLiteral("ending"), endingType);
    if (suite.ending.kind == Ending::Kind::NoBoard && !suite.ending.description.isEmpty())
        property(w, QStringLiteral("no_board_reason"), suite.ending.description);
    w.writeEndElement(); // properties

    for (const SuiteRun& run : suite.runs) {
        for (const StageRecord& stage : run.stages) {
            w.writeStartElement(QStringLiteral("testcase"));
            const bool runAll = run.test == Test::RunAll;
            w.writeAttribute(QStringLiteral("classname"),
                             runAll ? QStringLiteral("VelmoraTestApp.RunAll")
                                    : QStringLiteral("VelmoraTestApp"));
            QString title = titleOf(stage.stage);
            if (!runAll && run.speed > 0)
                title += QStringLiteral(" %1 baud").arg(run.speed);
            // On a station every case names its slot, so reports of several slots stay apart.
            w.writeAttribute(
                QStringLiteral("name"),
                suite.slot.isEmpty() ? title : QStringLiteral("%1: %2").arg(suite.slot, title));
            w.writeAttribute(QStringLiteral("time"), seconds(stage.durationSeconds.value_or(0.0)));
            // Each measurement as a few properties: its value, unit, limits and outcome.
            if (!stage.measurements.isEmpty()) {
                w.writeStartElement(QStringLiteral("properties"));
                for (const Measurement& m : stage.measurements) {
                    property(w, m.name, QString::number(m.value, 'g', 10));
                    property(w, m.name + QStringLiteral(".unit"), m.unit);
                    if (m.low)
                        property(w, m.name + QStringLiteral(".low"),
                                 QString::number(*m.low, 'g', 10));
                    if (m.high)
                        property(w, m.name + QStringLiteral(".high"),
                                 QString::number(*m.high, 'g', 10));
                    property(w, m.name + QStringLiteral(".outcome"),
                             m.marginal ? verdictName(m.outcome) + QStringLiteral(" (marginal)")
                                        : verdictName(m.outcome));
                }
                w.writeEndElement(); // properties
            }
            if (stage.evidence && !stage.evidence->runs.isEmpty()) {
                const SerialRun& last = stage.evidence->runs.last();
                w.writeStartElement(QStringLiteral("properties"));
                property(w, QStringLiteral("com_port"), last.port);
                property(w, QStringLiteral("device"), last.device);
                w.writeEndElement();
            }
            if (stage.verdict == Verdict::Fail) {
                w.writeStartElement(QStringLiteral("failure"));
                w.writeAttribute(QStringLiteral("message"), stage.reason);
                w.writeAttribute(QStringLiteral("type"), QStringLiteral("fail"));
                w.writeCharacters(stage.reason);
                w.writeEndElement();
            } else if (stage.interrupted) {
                w.writeStartElement(QStringLiteral("error"));
                w.writeAttribute(QStringLiteral("message"),
                                 QStringLiteral("cut short: %1").arg(ending));
                w.writeAttribute(QStringLiteral("type"), endingType);
                // What the stage knows of its end (a call that did not return, say).
                if (!stage.reason.isEmpty())
                    w.writeCharacters(stage.reason);
                w.writeEndElement();
            } else if (stage.verdict == Verdict::NotRun) {
                w.writeStartElement(QStringLiteral("skipped"));
                w.writeAttribute(QStringLiteral("message"),
                                 run.skipped ? QStringLiteral("skipped: %1").arg(stage.reason)
                                             : QStringLiteral("not run: %1").arg(ending));
                w.writeEndElement();
            }
            w.writeEndElement(); // testcase
        }
    }
    for (const JunitError& error : suite.errorsOutsideTests) {
        w.writeStartElement(QStringLiteral("testcase"));
        w.writeAttribute(QStringLiteral("classname"), QStringLiteral("VelmoraTestApp"));
        w.writeAttribute(QStringLiteral("name"), error.title);
        w.writeAttribute(QStringLiteral("time"), seconds(0.0));
        w.writeStartElement(QStringLiteral("error"));
        w.writeAttribute(QStringLiteral("message"), error.message);
        w.writeAttribute(QStringLiteral("type"), error.type);
        w.writeCharacters(error.message);
        w.writeEndElement();
        w.writeEndElement(); // testcase
    }
    // Every record, evidence and all, where a CI server shows a suite's output.
    w.writeTextElement(QStringLiteral("system-out"), QString::fromUtf8(suite.output));
    w.writeEndElement(); // testsuite
    w.writeEndElement(); // testsuites
    w.writeEndDocument();
    return xml;
}

QString junitProblem(const QString& file)
{
    return replaceProblem(file);
}

QString writeJunitReport(const QString& file, const RunRecord& record)
{
    return replaceFile(file, junitReport(record));
}

QString writeJunitReport(const QString& file, const SuiteRecord& suite)
{
    return replaceFile(file, junitReport(suite));
}

} // namespace records
