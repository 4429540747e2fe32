// The JUnit report of each Run All: valid against the common JUnit XML shape, its counts
// and failure reasons those of the record, and replaced whole each time.
#include "recorded_panel.h"

#include "junit_schema.h"

#include "records/junit_report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The suite's properties by name, and its own system-out.
QMap<QString, QString> suiteProperties(const QString& path, QString* systemOut)
{
    // A file that can't be opened gives an empty map and leaves systemOut as the caller had it, so
    // the caller's comparison fails instead of the reader. When a name occurs twice, insert keeps
    // the later value.
    QMap<QString, QString> properties;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return properties;
    QXmlStreamReader xml(&file);
    // Counts the open elements, with testsuites at 1 once its start is read. A suite's property is
    // then at 4, while one inside a testcase is at 5 and is passed over.
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement)
            --depth;
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        // testsuites > testsuite > properties > property; a case's own are deeper.
        if (xml.name() == QLatin1String("property") && depth == 4)
            properties.insert(xml.attributes().value(QLatin1String("name")).toString(),
                              xml.attributes().value(QLatin1String("value")).toString());
        // testsuites > testsuite > system-out
        if (xml.name() == QLatin1String("system-out") && depth == 3) {
            *systemOut = xml.readElementText();
            // readElementText has already consumed the closing tag, so the loop never sees that
            // EndElement. Without this step every later element would count one level too deep.
            --depth;
        }
    }
    return properties;
}

// Each test case's own properties, "name: com_port=COM1 device=/dev/x", in order.
QStringList caseProperties(const QByteArray& report)
{
    // No depth is kept here: a property goes to the testcase read last. The suite's own properties
    // are skipped because they come while the list is still empty, so this relies on them standing
    // before the first case.
    QStringList cases;
    QXmlStreamReader xml(report);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("testcase"))
            cases << xml.attributes().value(QLatin1String("name")).toString() + QLatin1Char(':');
        else if (xml.name() == QLatin1String("property") && !cases.isEmpty())
            cases.last() += QStringLiteral(" %1=%2").arg(
                xml.attributes().value(QLatin1String("name")).toString(),
                xml.attributes().value(QLatin1String("value")).toString());
    }
    return cases;
}

// Builds a passed serial stage with a single run in its evidence. The port and device are held by
// that run, not by the stage, so a report has to look into the evidence to name them.
records::StageRecord loopbackOn(const QString& port, const QString& device)
{
    records::StageRecord stage;
    stage.stage = records::Stage::Serial;
    stage.verdict = records::Verdict::Pass;
    stage.durationSeconds = 3.0;
    records::SerialRun run;
    run.port = port;
    run.device = device;
    run.baud = 9600;
    run.verdict = records::Verdict::Pass;
    // The evidence needs a value before the arrow on the next line may reach into it.
    stage.evidence = records::StageEvidence{};
    stage.evidence->runs.append(run);
    return stage;
}

// Puts the bytes in a temporary file because the schema check takes a path. An empty result means
// the report is valid; a failed write also comes back as text, so comparing with an empty string
// fails in that case too.
QString schemaErrorsOf(const QByteArray& report)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.xml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(report) != report.size())
        return QStringLiteral("the report could not be written");
    // Flushes QFile's buffer, since the check opens the file by its path and would otherwise find
    // it short or empty.
    file.close();
    return junitSchemaErrors(path);
}

} // namespace

// Qt Test calls the private slots one by one, and a slot with a _data partner runs once for each
// row of that partner's table.
class TestJunitReport : public QObject
{
    Q_OBJECT

private slots:
    void reportOfEachRunAll_data()
    {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QStringList>("cases");
        QTest::addColumn<QString>("counts"); // tests failures errors skipped
        QTest::newRow("all pass") << "pass"
                                  << QStringList{"LED Test: ok", "Button Test: ok", "DIP Test: ok",
                                                 "7-Segment Test: ok", "Serial Port Test: ok"}
                                  << "5 0 0 0";
        // Nobody follows the prompts, so the button and DIP waits run out, and the altered
        // read-back fails the 7-Segment stage: three failures of five.
        QTest::newRow("a digit drops a bit, nobody at the board")
            << "fail"
            << QStringList{"LED Test: ok", "Button Test: failure time ran out: no press seen",
                           "DIP Test: failure time ran out: the switches never all ON",
                           "7-Segment Test: failure step 2: digit 0 written 2, read back 0 (bit 1 "
                           "dropped)",
                           "Serial Port Test: ok"}
            << "5 3 0 0";
        // The button wait has already run out when the window closes. The stage cut short counts
        // as an error and the two never started as skipped: with one pass and one failure that
        // makes five.
        QTest::newRow("closed in the DIP wait")
            << "closed"
            << QStringList{"LED Test: ok", "Button Test: failure time ran out: no press seen",
                           "DIP Test: error cut short: window closed",
                           "7-Segment Test: skipped not run: window closed",
                           "Serial Port Test: skipped not run: window closed"}
            << "5 1 1 2";
    }
    void reportOfEachRunAll()
    {
        QFETCH(QString, session);
        QFETCH(QStringList, cases);
        QFETCH(QString, counts);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.xml"));
        RecordedPanel p(path);
        // Only the passing session has its prompts followed; in the other two the button wait is
        // left to run out. Each setup must be in place before runAll.
        if (session == QLatin1String("pass"))
            p.r.followPrompts();
        if (session == QLatin1String("fail"))
            p.r.rig.board->setReadBack([](std::int32_t digit, std::int32_t written) {
                // Clears bit 1 of digit 0 alone. Written 0 and 1 come back unchanged because that
                // bit is not set in them; written 2 comes back as 0, the first value to show the
                // fault.
                return digit == 0 ? written & ~2 : written;
            });
        // Scheduled on the rig's clock, so the close happens in the middle of runAll. The moment
        // has to fall after the button wait and inside the DIP wait, or the expected cases of this
        // row change.
        if (session == QLatin1String("closed"))
            p.r.rig.time.at(10.0, [&p] { p.r.panel.close(); });
        p.r.runAll();

        QCOMPARE(junitSchemaErrors(path), QString());
        const JunitReading report = readJunitReport(path);
        QCOMPARE(report.cases, cases);
        // The four counts are joined into one string so that a mismatch shows all of them at once.
        QCOMPARE(QStringList({report.suite.value(QStringLiteral("tests")),
                              report.suite.value(QStringLiteral("failures")),
                              report.suite.value(QStringLiteral("errors")),
                              report.suite.value(QStringLiteral("skipped"))})
                     .join(QLatin1Char(' ')),
                 counts);
        const QJsonObject record = p.kit.lastRecord();
        // The schema takes no zone in a timestamp, so the report carries the record's start
        // without its last character, as 2026-12-20T09:00:00Z would become 2026-12-20T09:00:00.
        QCOMPARE(report.suite.value(QStringLiteral("timestamp")),
                 record.value(QLatin1String("start")).toString().chopped(1));
        QCOMPARE(report.suite.value(QStringLiteral("hostname")), QStringLiteral("bench-pc"));
    }

    // What the readers have no attribute for is a property; the record itself, evidence and
    // all, is the suite's output.
    void reportHoldsTheRestOfTheRecordAsProperties()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.xml"));
        RecordedPanel p(path);
        // Set before the run so that the fault is part of the record, from which the bench_faults
        // property below is expected.
        p.kit.faults = {QStringLiteral("line_alters_byte")};
        p.r.followPrompts();
        p.r.runAll();

        QCOMPARE(junitSchemaErrors(path), QString());
        QString systemOut;
        const QMap<QString, QString> properties = suiteProperties(path, &systemOut);
        // The whole map is compared, so a property added to the report fails here just as a
        // missing one does, and the table must be extended with it.
        const QMap<QString, QString> expected{{"version", "1.8"},
                                              {"board", "virtual"},
                                              {"station", "line-3"},
                                              {"board_serial", "SN-0042"},
                                              {"com_port", "COM1"},
                                              {"device", "/dev/test-com1"},
                                              {"speeds", "9600,28800,115200"},
                                              {"bench_faults", "line_alters_byte"},
                                              {"ending", "completed"}};
        QCOMPARE(properties, expected);
        // Compared byte for byte with the entire records file. That holds only because this panel
        // has run once: a second run would add a record that this report does not carry.
        QFile records(p.kit.recordsFile());
        QVERIFY(records.open(QIODevice::ReadOnly));
        QCOMPARE(systemOut.toUtf8(), records.readAll());
    }

    // The kept schema is no formality: it refuses what the readers would not read.
    // A report of several loopbacks names each case's own port and device, and the suite's
    // only when all of them used one (a scripted run leaves the record's empty otherwise).
    void eachLoopbackCaseNamesItsOwnPort()
    {
        // The record's own port and device stay unset, as the two loopbacks differ in them.
        records::RunRecord record;
        record.version = QStringLiteral("1.8");
        record.host = QStringLiteral("bench-pc");
        record.board = QStringLiteral("virtual");
        record.start = QDateTime::currentDateTimeUtc();
        record.speeds = {9600};
        record.stages = {loopbackOn(QStringLiteral("COM1"), QStringLiteral("/dev/pts/3")),
                         loopbackOn(QStringLiteral("COM2"), QStringLiteral("/dev/ttyUSB0"))};
        records::StageRecord led;
        led.stage = records::Stage::Led;
        led.verdict = records::Verdict::Pass;
        led.durationSeconds = 0.0;
        record.stages.append(led);
        // A scripted run's suite: two loopbacks on their own ports, then the LED.
        records::SuiteRecord suite = records::suiteOf(record);
        // Each entry gives the test, its baud and its stages. Both stages were built with 9600 in
        // their evidence, yet the second case is expected as 28800 baud, so the name follows the
        // entry's figure. The LED's 0 leaves the baud out of its name.
        suite.runs = {{records::Test::Serial, 9600, {record.stages[0]}},
                      {records::Test::Serial, 28800, {record.stages[1]}},
                      {records::Test::Led, 0, {record.stages[2]}}};
        const QByteArray report = records::junitReport(suite);
        QCOMPARE(schemaErrorsOf(report), QString());
        QCOMPARE(caseProperties(report),
                 (QStringList{"Serial Port Test 9600 baud: com_port=COM1 device=/dev/pts/3",
                              "Serial Port Test 28800 baud: com_port=COM2 device=/dev/ttyUSB0",
                              "LED Test:"}));
        // An unset port must leave the property out altogether, not write it with an empty value.
        QVERIFY(!report.contains(R"(<property name="com_port" value=""/>)"));

        suite.comPort = QStringLiteral("COM2");
        suite.device = QStringLiteral("/dev/ttyUSB0");
        QVERIFY(
            records::junitReport(suite).contains(R"(<property name="com_port" value="COM2"/>)"));
    }

    void schemaRefusesWhatReadersCannotRead_data()
    {
        QTest::addColumn<QByteArray>("report");
        // A well-formed opening with all its counts, so that a row built on it is refused for the
        // test case or element put inside and not for the suite around it.
        const QByteArray head = "<?xml version=\"1.0\"?><testsuites><testsuite name=\"s\" "
                                "tests=\"1\" failures=\"0\" errors=\"0\" time=\"1.0\">";
        const QByteArray tail = "</testsuite></testsuites>";
        QTest::newRow("a test case without classname")
            << head + "<testcase name=\"a\" time=\"1\"/>" + tail;
        QTest::newRow("a test case with a failure and a skip")
            << head +
                   "<testcase name=\"a\" classname=\"c\" "
                   "time=\"1\"><failure/><skipped/></testcase>" +
                   tail;
        QTest::newRow("a negative time")
            << head + "<testcase name=\"a\" classname=\"c\" time=\"-1\"/>" + tail;
        QTest::newRow("an element of its own") << head + "<station name=\"line-3\"/>" + tail;
        QTest::newRow("an attribute of its own")
            << head + "<testcase name=\"a\" classname=\"c\" time=\"1\" board=\"x\"/>" + tail;
        // Written out in full because the shared opening already has the counts this row must
        // lack.
        QTest::newRow("a suite without its counts")
            << QByteArray("<testsuites><testsuite name=\"s\" time=\"1\"/></testsuites>");
        // Also written out in full, as the timestamp belongs on the suite's own tag. The counts
        // are 0 to agree with a suite that holds no case.
        QTest::newRow("a timestamp with a zone")
            << QByteArray("<testsuites><testsuite name=\"s\" tests=\"0\" failures=\"0\" "
                          "errors=\"0\" time=\"1\" timestamp=\"2026-12-20T09:00:00Z\"/>"
                          "</testsuites>");
    }
    void schemaRefusesWhatReadersCannotRead()
    {
        QFETCH(QByteArray, report);
        // Asks only that something is reported, not which rule was broken. The valid suite below
        // shows that the check does not simply refuse everything.
        QVERIFY(!schemaErrorsOf(report).isEmpty());
        // The same suite, mended, is taken.
        QCOMPARE(schemaErrorsOf("<testsuites><testsuite name=\"s\" tests=\"1\" failures=\"0\" "
                                "errors=\"0\" time=\"1.0\" timestamp=\"2026-12-20T09:00:00\">"
                                "<testcase name=\"a\" classname=\"c\" time=\"1\"><skipped/>"
                                "<system-out>x</system-out></testcase><system-out>y</system-out>"
                                "</testsuite></testsuites>"),
                 QString());
    }

    void reportIsReplacedWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.xml"));
        {
            // The block closes the file, and so flushes it, before its inode is read. The filler
            // is long so that a shorter report written over its start would leave a tail of x that
            // is not XML.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(100000, 'x'));
        }
        // The struct keyword is needed because stat is also the name of the function called below.
        struct stat before
        {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);

        RecordedPanel p(path);
        p.r.runAll();
        struct stat first
        {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &first), 0);
        // A new file renamed over the old one, not the old one written over.
        QVERIFY(first.st_ino != before.st_ino);
        QCOMPARE(junitSchemaErrors(path), QString());
        // With the prompts unanswered the button and DIP stages fail and the other three pass.
        QCOMPARE(readJunitReport(path).suite.value(QStringLiteral("failures")),
                 QStringLiteral("2"));

        // The same panel runs again with its prompts followed, so the count must drop from 2 to 0
        // and nothing of the first report may remain.
        p.r.followPrompts();
        p.r.runAll();
        QCOMPARE(junitSchemaErrors(path), QString());
        QCOMPARE(readJunitReport(path).suite.value(QStringLiteral("failures")),
                 QStringLiteral("0"));
        // Nothing is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("report.xml")});
        // Both runs stay in the records although the report holds just the latest. The listing
        // above also shows that the records are kept in another folder.
        QCOMPARE(p.kit.records().size(), 2);
    }

    void reportThatCannotBeWrittenGivesOneMessageAtStart_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("says");
        // Both names are taken relative to the temporary folder, so the dot stands for that folder
        // itself.
        QTest::newRow("no such folder") << "no-such-folder/report.xml"
                                        << "does not exist";
        QTest::newRow("a folder in its place") << "."
                                               << "is a folder";
    }
    void reportThatCannotBeWrittenGivesOneMessageAtStart()
    {
        QFETCH(QString, file);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        RecordedPanel p(path);
        // Checked before any run: the path is tried when the panel is built, and the one warning
        // is given then.
        QCOMPARE(p.kit.warnings.size(), 1);
        QVERIFY2(p.kit.warnings[0].startsWith(QLatin1String("JUnit reports are off: ")) &&
                     p.kit.warnings[0].contains(says),
                 qPrintable(p.kit.warnings[0]));
        // Two runs, to show that reports stay off quietly after the first message instead of
        // warning again at each run.
        p.r.runAll();
        p.r.runAll();
        QCOMPARE(p.kit.warnings.size(), 1);
        // The records go on.
        QCOMPARE(p.kit.records().size(), 2);
    }

    void reportLostLaterIsToldEachTime()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("reports"));
        QVERIFY(QDir().mkpath(folder));
        RecordedPanel p(folder + QStringLiteral("/report.xml"));
        // The folder still exists while the panel is built, so the check at the start passes and
        // reports stay on. Removing it only afterwards makes the writing itself fail.
        QVERIFY(p.kit.warnings.isEmpty());
        QVERIFY(QDir(folder).removeRecursively());
        p.r.runAll();
        p.r.runAll();
        // One warning for each run, unlike a path found bad at the start, which is told once. The
        // records are not affected by either.
        QCOMPARE(p.kit.warnings.size(), 2);
        QVERIFY2(p.kit.warnings[0].startsWith(QLatin1String("The JUnit report was not written: ")),
                 qPrintable(p.kit.warnings[0]));
        QCOMPARE(p.kit.records().size(), 2);
    }
};

// Supplies main, which runs the slots above. The moc file is included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestJunitReport)
#include "tst_junit_report.moc"
