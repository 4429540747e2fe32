// VelmoraTestApp --run as a CI job runs it, for the tests that wait seconds on the system
// clock: the display test and the loopback, alone, several in a row and with each fault of
// the line, and the JSON lines of a run with a loopback. Each run checks its exit status, the
// lines it printed, its JUnit report (valid against the kept schema) and its records. The
// runs start together, first, so that their waits overlap: the whole takes about as long as
// one display test.
#include "scripted_process.h"
#include "scripted_rows.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <map>
#include <memory>

namespace {

// Bounds only the wait for the JSON run here; checkScriptedRun is not handed it.
constexpr int kTimeoutMs = kScriptedTimeoutMs;

// The record of a loopback names no baud rate, so a run of all three speeds leaves three equal
// lines and a row lists the constant three times.
const QString kSerialPass = QStringLiteral("serial completed: serial=pass");
const QString kSerialFail = QStringLiteral("serial completed: serial=fail");

// The table is built at the first call and lives until the program ends, so the slots may keep
// references to its rows. A name has to be unique, since it is also the key of the row's process
// in m_runs.
const std::vector<ScriptedRow>& rows()
{
    // Each row gives its name, the arguments, the exit status, the printed lines, the report's
    // cases and the records, and a * stands where the text varies, as in the seconds taken. The
    // line faults differ in the count that comes back for 256 bytes sent: 255 when one is lost,
    // 257 when one is added, and still 256 when one is altered, so there only the byte's value
    // tells. One failed test is enough for exit status 1.
    static const std::vector<ScriptedRow> table{
        {"display",
         {"--run", "display"},
         0,
         {"Display ... pass * s", "Summary: 1 passed, 0 failed in * s; exit status 0"},
         {"7-Segment Test: ok"},
         {"display completed: display=pass"}},
        {"serial",
         {"--run", "serial"},
         0,
         {"Serial 9600 ... pass * s", "Serial 28800 ... pass * s", "Serial 115200 ... pass * s",
          "Summary: 3 passed, 0 failed in * s; exit status 0"},
         {"Serial Port Test 9600 baud: ok", "Serial Port Test 28800 baud: ok",
          "Serial Port Test 115200 baud: ok"},
         {kSerialPass, kSerialPass, kSerialPass}},
        {"several",
         {"--run", "led,serial,led", "--station", "line-3", "--board-serial", "SN-7"},
         0,
         {"LED ... pass * s", "Serial 9600 ... pass * s", "Serial 28800 ... pass * s",
          "Serial 115200 ... pass * s", "LED ... pass * s",
          "Summary: 5 passed, 0 failed in * s (station line-3, board serial SN-7); exit status 0"},
         {"LED Test: ok", "Serial Port Test 9600 baud: ok", "Serial Port Test 28800 baud: ok",
          "Serial Port Test 115200 baud: ok", "LED Test: ok"},
         {"led completed: led=pass", kSerialPass, kSerialPass, kSerialPass,
          "led completed: led=pass"}},
        {"display-drops-bit",
         {"--run", "display", "--virtual-fault", "display-drops-bit=1:2"},
         1,
         {"Display ... fail * s: step 0: digit 1 written 15, read back 11 (bit 2 dropped)",
          "Summary: 0 passed, 1 failed in * s; exit status 1"},
         {"7-Segment Test: failure step 0: digit 1 written 15, read back 11 (bit 2 dropped)"},
         {"display completed: display=fail"}},
        {"line-loses",
         {"--run", "serial", "--virtual-fault", "line-loses"},
         1,
         {"Serial 9600 ... fail * s: 255 of 256 bytes came back; *",
          "Serial 28800 ... fail * s: 255 of 256 bytes came back; *",
          "Serial 115200 ... fail * s: 255 of 256 bytes came back; *",
          "Summary: 0 passed, 3 failed in * s; exit status 1"},
         {"Serial Port Test 9600 baud: failure 255 of 256 bytes came back; *",
          "Serial Port Test 28800 baud: failure 255 of 256 bytes came back; *",
          "Serial Port Test 115200 baud: failure 255 of 256 bytes came back; *"},
         {kSerialFail, kSerialFail, kSerialFail}},
        {"line-alters",
         {"--run", "serial", "--virtual-fault", "line-alters"},
         1,
         {"Serial 9600 ... fail * s: 256 of 256 bytes came back; byte * sent 0x*, received 0x*",
          "Serial 28800 ... fail * s: 256 of 256 bytes came back; byte * sent *",
          "Serial 115200 ... fail * s: 256 of 256 bytes came back; byte * sent *",
          "Summary: 0 passed, 3 failed in * s; exit status 1"},
         {"Serial Port Test 9600 baud: failure 256 of 256 bytes came back; byte * sent *",
          "Serial Port Test 28800 baud: failure 256 of 256 bytes came back; byte * sent *",
          "Serial Port Test 115200 baud: failure 256 of 256 bytes came back; byte * sent *"},
         {kSerialFail, kSerialFail, kSerialFail}},
        {"line-adds",
         {"--run", "serial", "--virtual-fault", "line-adds"},
         1,
         {"Serial 9600 ... fail * s: 257 of 256 bytes came back; *",
          "Serial 28800 ... fail * s: 257 of 256 bytes came back; *",
          "Serial 115200 ... fail * s: 257 of 256 bytes came back; *",
          "Summary: 0 passed, 3 failed in * s; exit status 1"},
         {"Serial Port Test 9600 baud: failure 257 of 256 bytes came back; *",
          "Serial Port Test 28800 baud: failure 257 of 256 bytes came back; *",
          "Serial Port Test 115200 baud: failure 257 of 256 bytes came back; *"},
         {kSerialFail, kSerialFail, kSerialFail}},
        {"loopback-never-starts",
         {"--run", "serial", "--virtual-fault", "loopback-never-starts"},
         1,
         {"Serial 9600 ... fail * s: nothing came back",
          "Serial 28800 ... fail * s: nothing came back",
          "Serial 115200 ... fail * s: nothing came back",
          "Summary: 0 passed, 3 failed in * s; exit status 1"},
         {"Serial Port Test 9600 baud: failure nothing came back",
          "Serial Port Test 28800 baud: failure nothing came back",
          "Serial Port Test 115200 baud: failure nothing came back"},
         {kSerialFail, kSerialFail, kSerialFail}},
    };
    return table;
}

} // namespace

// Owns the processes from initTestCase on, so that a slot only has to wait for a run that is
// already going. m_runs is keyed by row name, and a second row of the same name would replace the
// first one's process.
class TestScriptedRealTime : public QObject
{
    Q_OBJECT

    std::map<QString, std::unique_ptr<ScriptedProcess>> m_runs;
    // Kept apart from m_runs because its output is parsed as JSON, not compared with a row's
    // expected lines.
    std::unique_ptr<ScriptedProcess> m_json;

private slots:
    // Qt Test calls this slot before the test functions. Starting a process inside its own test
    // instead would add up the waits of all the rows.
    void initTestCase()
    {
        for (const ScriptedRow& row : rows())
            m_runs[QLatin1String(row.name)] = std::make_unique<ScriptedProcess>(row.arguments);
        // The fault touches the serial line and not the LED, so one run yields both a passed test
        // and failed ones. The false goes with the check at the end of jsonLinesAreObjects that
        // the run left no files.
        m_json = std::make_unique<ScriptedProcess>(
            QStringList{"--run", "led,serial", "--json", "--virtual-fault", "line-adds",
                        "--station", "line-3", "--board-serial", "SN-7"},
            false);
    }

    // Qt Test calls runEndsAsItsTestsDid once per data row and reports a failure under the row's
    // name, for example line-adds. The index is the row's place in rows().
    void runEndsAsItsTestsDid_data()
    {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < rows().size(); ++i)
            QTest::newRow(rows()[i].name) << int(i);
    }
    void runEndsAsItsTestsDid()
    {
        QFETCH(int, index);
        const ScriptedRow& row = rows()[std::size_t(index)];
        // at() throws for a name that initTestCase did not start, where operator[] would insert a
        // null pointer and dereference it.
        checkScriptedRun(row, *m_runs.at(QLatin1String(row.name)));
    }

    // One JSON object a line, the summary last, each saying where it came from (the station
    // and board serial given without records); no file written without --record or --junit.
    void jsonLinesAreObjects()
    {
        ScriptedProcess& run = *m_json;
        // The run has to be over before the rest is read: until then the exit code is not settled
        // and lines may still be missing.
        QVERIFY(run.finish(kTimeoutMs));
        QCOMPARE(run.exitCode(), 1);
        // Takes one short text per printed line, so that a single comparison at the end checks the
        // number of lines, their order and their verdicts.
        QStringList seen;
        for (const QString& line : run.out()) {
            QJsonParseError error{};
            // Taking object() before the error is checked does no harm, as a document that failed
            // to parse gives an empty object. Valid JSON that is not an object also gives an empty
            // one, and then fails at the origin fields below.
            const QJsonObject object = QJsonDocument::fromJson(line.toUtf8(), &error).object();
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(line));
            // The summary line nests its fields, origin included, under "summary", while a test's
            // line has them at the top level.
            const QJsonObject origin = object.contains(QLatin1String("summary"))
                                           ? object.value(QLatin1String("summary")).toObject()
                                           : object;
            // A missing key reads as an empty string, so it fails here just as a wrong value does.
            for (const auto& [key, value] :
                 {std::pair{"program", "VelmoraTestApp"}, std::pair{"version", "1.8"},
                  std::pair{"board", "virtual"}, std::pair{"station", "line-3"},
                  std::pair{"board_serial", "SN-7"}})
                QVERIFY2(origin.value(QLatin1String(key)).toString() == QLatin1String(value),
                         qPrintable(QStringLiteral("%1 in %2").arg(QLatin1String(key), line)));
            // The host differs from machine to machine, so it only has to be there.
            QVERIFY2(!origin.value(QLatin1String("host")).toString().isEmpty(), qPrintable(line));
            if (object.contains(QLatin1String("summary"))) {
                // A missing number would read as 0, which shows up because each of the three
                // expected values is above 0.
                const QJsonObject summary = object.value(QLatin1String("summary")).toObject();
                seen << QStringLiteral("summary %1 passed %2 failed exit %3")
                            .arg(summary.value(QLatin1String("passed")).toInt())
                            .arg(summary.value(QLatin1String("failed")).toInt())
                            .arg(summary.value(QLatin1String("exit_status")).toInt());
                continue;
            }
            // The wording of a reason varies, so only its presence is noted: a failed line becomes
            // "Serial 9600 fail with reason". A passed test that carried a reason would break the
            // comparison too.
            seen << QStringLiteral("%1 %2%3").arg(object.value(QLatin1String("test")).toString(),
                                                  object.value(QLatin1String("verdict")).toString(),
                                                  object.contains(QLatin1String("reason"))
                                                      ? QStringLiteral(" with reason")
                                                      : QString());
        }
        // The parentheses keep the commas inside the braces from splitting the macro's arguments.
        QCOMPARE(seen,
                 (QStringList{"LED pass", "Serial 9600 fail with reason",
                              "Serial 28800 fail with reason", "Serial 115200 fail with reason",
                              "summary 1 passed 3 failed exit 1"}));
        QCOMPARE(run.filesLeft(), QStringList());
    }
};

// The test opens no window itself, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TestScriptedRealTime)
#include "tst_scripted_real_time.moc"
