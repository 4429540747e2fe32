#include "records/junit_report.h"

#include "records/record_file.h"
#include "records/vocabulary.h"

#include <QXmlStreamWriter>

namespace records {

namespace {

QString endingText(const Ending& ending, const JunitNaming& naming)
{
    if (naming.noBoard && ending.kind != Ending::Kind::NoBoard)
        return titleOf(Ending::Kind::NoBoard);
    return records::endingText(ending);
}

QString endingType(const Ending& ending, const JunitNaming& naming)
{
    return naming.noBoard ? QStringLiteral("no_board") : endingName(ending.kind);
}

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

QByteArray junitReport(const RunRecord& record, const JunitNaming& naming)
{
    int failures = 0;
    int errors = 0;
    int skipped = 0;
    for (const StageRecord& stage : record.stages) {
        if (stage.verdict == Verdict::Fail)
            ++failures;
        else if (stage.interrupted)
            ++errors;
        else if (stage.verdict == Verdict::NotRun)
            ++skipped;
    }
    errors += int(naming.errorsOutsideTests.size());

    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("testsuites"));
    w.writeStartElement(QStringLiteral("testsuite"));
    w.writeAttribute(QStringLiteral("name"), naming.suite.isEmpty()
                                                 ? QStringLiteral("VelmoraTestApp Run All")
                                                 : naming.suite);
    w.writeAttribute(QStringLiteral("tests"),
                     QString::number(record.stages.size() + naming.errorsOutsideTests.size()));
    w.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    w.writeAttribute(QStringLiteral("errors"), QString::number(errors));
    w.writeAttribute(QStringLiteral("skipped"), QString::number(skipped));
    w.writeAttribute(QStringLiteral("time"), seconds(record.durationSeconds));
    // JUnit's timestamp has no zone; the record's start is UTC.
    w.writeAttribute(QStringLiteral("timestamp"),
                     record.start.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")));
    w.writeAttribute(QStringLiteral("hostname"), record.host);

    // What the readers have no attribute for.
    w.writeStartElement(QStringLiteral("properties"));
    property(w, QStringLiteral("version"), record.version);
    property(w, QStringLiteral("board"), record.board);
    if (!record.station.isEmpty())
        property(w, QStringLiteral("station"), record.station);
    if (!record.boardSerial.isEmpty())
        property(w, QStringLiteral("board_serial"), record.boardSerial);
    if (!record.speeds.isEmpty()) {
        // Left out where the loopbacks of a run used different ports: each case has its own.
        if (!record.comPort.isEmpty()) {
            property(w, QStringLiteral("com_port"), record.comPort);
            property(w, QStringLiteral("device"), record.device);
        }
        QStringList speeds;
        for (int baud : record.speeds)
            speeds << QString::number(baud);
        property(w, QStringLiteral("speeds"), speeds.join(QLatin1Char(',')));
    }
    property(w, QStringLiteral("bench_faults"), record.benchFaults.join(QLatin1Char(',')));
    property(w, QStringLiteral("ending"), endingType(record.ending, naming));
    if (record.ending.kind == Ending::Kind::NoBoard && !record.ending.description.isEmpty())
        property(w, QStringLiteral("no_board_reason"), record.ending.description);
    w.writeEndElement(); // properties

    qsizetype index = 0;
    for (const StageRecord& stage : record.stages) {
        w.writeStartElement(QStringLiteral("testcase"));
        const JunitCase named = std::size_t(index) < std::size_t(naming.cases.size())
                                    ? naming.cases[index]
                                    : JunitCase{};
        ++index;
        w.writeAttribute(QStringLiteral("classname"), named.classname.isEmpty()
                                                          ? QStringLiteral("VelmoraTestApp.RunAll")
                                                          : named.classname);
        w.writeAttribute(QStringLiteral("name"),
                         named.title.isEmpty() ? titleOf(stage.stage) : named.title);
        w.writeAttribute(QStringLiteral("time"), seconds(stage.durationSeconds.value_or(0.0)));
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
            w.writeAttribute(
                QStringLiteral("message"),
                QStringLiteral("cut short: %1").arg(endingText(record.ending, naming)));
            w.writeAttribute(QStringLiteral("type"), endingType(record.ending, naming));
            // What the stage knows of its end (a call that did not return, say).
            if (!stage.reason.isEmpty())
                w.writeCharacters(stage.reason);
            w.writeEndElement();
        } else if (stage.verdict == Verdict::NotRun) {
            w.writeStartElement(QStringLiteral("skipped"));
            w.writeAttribute(QStringLiteral("message"),
                             QStringLiteral("not run: %1").arg(endingText(record.ending, naming)));
            w.writeEndElement();
        }
        w.writeEndElement(); // testcase
    }
    for (const JunitError& error : naming.errorsOutsideTests) {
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
    // The whole record, evidence and all, where a CI server shows a suite's output.
    w.writeTextElement(QStringLiteral("system-out"),
                       QString::fromUtf8(naming.output.value_or(toLine(record))));
    w.writeEndElement(); // testsuite
    w.writeEndElement(); // testsuites
    w.writeEndDocument();
    return xml;
}

QString junitProblem(const QString& file)
{
    return replaceProblem(file);
}

QString writeJunitReport(const QString& file, const RunRecord& record, const JunitNaming& naming)
{
    return replaceFile(file, junitReport(record, naming));
}

} // namespace records
