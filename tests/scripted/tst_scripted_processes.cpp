// VelmoraTestApp --run as a CI job runs it, by its path with no display: what main itself
// decides (a board that does not open, a board driver library, JSON lines, bad command lines,
// a reader that goes away, a signal in the middle). The bench's tests and faults run in the
// program built in-process on virtual time (tests/composition). Each run checks its exit status,
// the lines it printed, its JUnit report (valid against the kept schema) and its records. The runs
// start together, first, so that their waits overlap; the runs that wait seconds on the system
// clock are in tst_scripted_real_time.

#include "record_kit.h"
#include "scripted_process.h"
#include "scripted_rows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <memory>

#include <signal.h>

namespace {

constexpr int kTimeoutMs = kScriptedTimeoutMs;
constexpr int kScriptedRunNoBoardStatus = 3;

using Row = ScriptedRow;

const std::vector<Row>& rows()
{
    static const std::vector<Row> table{
        {"led",
         {"--run", "led"},
         0,
         {"LED ... pass * s", "Summary: 1 passed, 0 failed in * s; exit status 0"},
         {"LED Test: ok"},
         {"led completed: led=pass"}},
        {"led-stuck",
         {"--run", "led", "--virtual-fault", "led-stuck"},
         1,
         {"LED ... fail * s: asked for lit, read back dark",
          "Summary: 0 passed, 1 failed in * s; exit status 1"},
         {"LED Test: failure asked for lit, read back dark"},
         {"led completed: led=fail"}},
        // Out of its slot from the start: the board does not open.
        {"no-board",
         {"--run", "led,serial", "--virtual-fault", "pull-board-after=0"},
         3,
         {"LED ... not run: the board did not open, so nothing was tested: *",
          "Serial 9600 ... not run: the board did not open, so nothing was tested: *",
          "Serial 28800 ... not run: the board did not open, so nothing was tested: *",
          "Serial 115200 ... not run: the board did not open, so nothing was tested: *",
          "Summary: 0 passed, 0 failed, 4 not run in * s; the board did not open, so nothing was "
          "tested: *; exit status 3"},
         {"LED Test: skipped not run: the board did not open, so nothing was tested: *",
          "Serial Port Test 9600 baud: skipped not run: the board did not open, so nothing was "
          "tested: *",
          "Serial Port Test 28800 baud: skipped not run: the board did not open, so nothing was "
          "tested: *",
          "Serial Port Test 115200 baud: skipped not run: the board did not open, so nothing was "
          "tested: *"},
         {"led no_board: led=not_run"}},
    };
    return table;
}

const QString kLibrary = QStringLiteral(SCRIPTED_BOARD_LIBRARY);
const QString kNoBoard = QStringLiteral("the board did not open, so nothing was tested");

// Runs on a board driver library, steered by what VELMORA_SCRIPTED_BOARD names (the row's
// name after "library-", up to a "/").
const std::vector<Row>& libraryRows()
{
    static const std::vector<Row> table{
        // SIGTERM comes inside the LED test's first board call; the test ends whole, and the
        // display test is never clicked.
        {"library-signal-in-set-led",
         {"--run", "led,display,led", "--board-driver", kLibrary},
         128 + SIGTERM,
         {"LED ... pass * s", "Display ... not run: ended by SIGTERM",
          "LED ... not run: ended by SIGTERM",
          "Summary: 1 passed, 0 failed, 2 not run in * s; ended by SIGTERM between two tests; "
          "exit status 143"},
         {"LED Test: ok", "7-Segment Test: skipped not run: ended by SIGTERM",
          "LED Test: skipped not run: ended by SIGTERM",
          "Between two tests: error ended by SIGTERM"},
         {"led completed: led=pass"}},
        // SIGTERM inside the last test's call: the test ends whole, and the summary says why the
        // status is not 0.
        {"library-signal-in-set-led/in-the-last-test",
         {"--run", "led", "--board-driver", kLibrary},
         128 + SIGTERM,
         {"LED ... pass * s",
          "Summary: 1 passed, 0 failed in * s; ended by SIGTERM after the last test; exit status "
          "143"},
         {"LED Test: ok", "After the last test: error ended by SIGTERM"},
         {"led completed: led=pass"}},
        // Every test passed, and the board's close at the end failed.
        {"library-close-fails",
         {"--run", "led", "--board-driver", kLibrary},
         1,
         {"LED ... pass * s",
          "Summary: 1 passed, 0 failed in * s; after the last test a board call failed with "
          "error 5: The card did not let go of the bus; exit status 1"},
         {"LED Test: ok",
          "After the last test: error a board call failed with error 5: The card did not let go "
          "of the bus"},
         {"led completed: led=pass"}},
        {"library-not-created",
         {"--run", "led", "--board-driver", kLibrary},
         1,
         {"LED ... not run: " + kNoBoard + ": error -1: The board driver could not be created.",
          "Summary: 0 passed, 0 failed, 1 not run in * s; " + kNoBoard +
              ": error -1: The board driver could not be created.; exit status 1"},
         {"LED Test: skipped not run: the board did not open, so nothing was tested: error -1: The "
          "board driver could "
          "not be created."},
         {"led no_board: led=not_run"}},
        {"library-open-fails",
         {"--run", "serial", "--board-driver", kLibrary},
         1,
         {"Serial 9600 ... not run: " + kNoBoard + ": error 6: The lab's bus does not answer",
          "Serial 28800 ... not run: *", "Serial 115200 ... not run: *",
          "Summary: 0 passed, 0 failed, 3 not run in * s; " + kNoBoard +
              ": error 6: The lab's bus does not answer; exit status 1"},
         {"Serial Port Test 9600 baud: skipped not run: the board did not open, so nothing was "
          "tested: error 6: *",
          "Serial Port Test 28800 baud: skipped *", "Serial Port Test 115200 baud: skipped *"},
         {"serial no_board: serial=not_run"}},
        {"library-absent",
         {"--run", "all", "--board-driver", kLibrary},
         kScriptedRunNoBoardStatus,
         {"LED ... not run: " + kNoBoard + ": *No card answers on the lab's bus.",
          "Button ... not run: *", "DIP ... not run: *", "Display ... not run: *",
          "Serial ... not run: *",
          "Summary: 0 passed, 0 failed, 5 not run in * s; " + kNoBoard +
              ": *No card answers on the lab's bus.; exit status 3"},
         {"LED Test: skipped *", "Button Test: skipped *", "DIP Test: skipped *",
          "7-Segment Test: skipped *", "Serial Port Test: skipped *"},
         {"run_all no_board: led=not_run button=not_run dip=not_run display=not_run "
          "serial=not_run"}},
    };
    return table;
}

} // namespace

class TestScriptedProcesses : public QObject
{
    Q_OBJECT

    std::map<QString, std::unique_ptr<ScriptedProcess>> m_runs;
    // The run whose reader goes away after its first line, as `| head -1` does, and where it
    // writes its records and report.
    QProcess m_closedPipe;
    QTemporaryDir m_closedPipeDir;

private slots:
    void initTestCase()
    {
        for (const Row& row : rows())
            m_runs[QLatin1String(row.name)] = std::make_unique<ScriptedProcess>(row.arguments);
        for (const Row& row : libraryRows()) {
            const QString name = QLatin1String(row.name);
            m_runs[name] = std::make_unique<ScriptedProcess>(
                row.arguments, true,
                QStringList{QStringLiteral("VELMORA_SCRIPTED_BOARD=") +
                            name.mid(QStringLiteral("library-").size()).section('/', 0, 0)});
        }
        // The second test's board call waits until the reader has gone.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("VELMORA_SCRIPTED_BOARD"),
                   QStringLiteral("wait-for-reader-gone"));
        m_closedPipe.setProcessEnvironment(env);
        m_closedPipe.start(QStringLiteral("/bin/bash"),
                           {QStringLiteral("-c"),
                            QStringLiteral("\"$0\" \"$@\" | head -1; echo \"status "
                                           "${PIPESTATUS[0]}\""),
                            QStringLiteral(VELMORA_TEST_APP), QStringLiteral("--run"),
                            QStringLiteral("led,led"), QStringLiteral("--json"),
                            QStringLiteral("--board-driver"), kLibrary, QStringLiteral("--record"),
                            m_closedPipeDir.filePath("records"), QStringLiteral("--junit"),
                            m_closedPipeDir.filePath("report.xml")});
    }

    void runEndsAsItsTestsDid_data()
    {
        QTest::addColumn<QString>("name");
        for (const auto* table : {&rows(), &libraryRows()}) {
            for (const Row& row : *table)
                QTest::newRow(row.name) << QString::fromLatin1(row.name);
        }
    }
    void runEndsAsItsTestsDid()
    {
        QFETCH(QString, name);
        const auto named = [&name](const Row& row) { return name == QLatin1String(row.name); };
        auto found = std::find_if(rows().begin(), rows().end(), named);
        if (found == rows().end())
            found = std::find_if(libraryRows().begin(), libraryRows().end(), named);
        QVERIFY(found != libraryRows().end());
        checkScriptedRun(*found, *m_runs.at(name));
    }

    // In the middle of the display test, the program gets SIGTERM: sent once its board says
    // that the display test has set its first digit, so the test is surely under way and its
    // waits still ahead, whatever the machine's speed.
    void signalEndsTheRunInOrder()
    {
        ScriptedProcess run({"--run", "led,display,led", "--board-driver", kLibrary}, true,
                            {QStringLiteral("VELMORA_SCRIPTED_BOARD=tell-display-started")});
        QVERIFY(QTest::qWaitFor(
            [&run] {
                return run.errSoFar().contains(
                    QStringLiteral("scripted board: the display test set its first digit"));
            },
            kTimeoutMs));
        const qint64 pid = run.process().processId();
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
        QVERIFY(run.finish(kTimeoutMs));
        QCOMPARE(run.exitCode(), 128 + SIGTERM);
        const QString lines = mismatch(
            {"LED ... pass * s", "Display ... cut short * s: ended by SIGTERM",
             "LED ... not run: ended by SIGTERM",
             "Summary: 1 passed, 0 failed, 1 cut short, 1 not run in * s; ended by SIGTERM; "
             "exit status 143"},
            run.out());
        QVERIFY2(lines.isEmpty(), qPrintable(lines));
        const QString cases =
            mismatch({"LED Test: ok", "7-Segment Test: error cut short: ended by SIGTERM",
                      "LED Test: skipped not run: ended by SIGTERM"},
                     run.junitCases());
        QVERIFY2(cases.isEmpty(), qPrintable(cases));
        QCOMPARE(run.junitSchemaErrors(), QString());
        QCOMPARE(run.records(),
                 (QStringList{"led completed: led=pass", "display signal: display=not_run(cut)"}));
    }

    // The lines are the run's verdict: a passed test whose line could not be written is no
    // passed run.
    void linesThatCannotBeWrittenFailTheRun()
    {
        // A plain QProcess, because standard output has to be redirected before the start and
        // ScriptedProcess starts in its constructor. The environment is therefore prepared here in
        // the same way.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        QTemporaryDir runtime;
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        process.setProcessEnvironment(env);
        // A Linux device that refuses every write with the error for a full disk, whose text is
        // looked for below.
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
        process.start(QStringLiteral(VELMORA_TEST_APP),
                      {QStringLiteral("--run"), QStringLiteral("led")});
        QVERIFY(process.waitForFinished(kTimeoutMs));
        // Checked first, since the exit code means something only after a normal exit.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // The same arguments end with 0 in the "led" row; the lost output is what makes the
        // difference.
        QCOMPARE(process.exitCode(), 1);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral(
                     "VelmoraTestApp: cannot write to standard output: No space left on device")),
                 qPrintable(err));
    }

    // A reader that goes away is the output error at the end, not a signal that ends the run:
    // every test runs, and its records and report are written.
    void closedPipeKeepsRecordsAndReport()
    {
        // Its end may have been seen by an event loop already.
        if (m_closedPipe.state() != QProcess::NotRunning)
            QVERIFY(m_closedPipe.waitForFinished(kTimeoutMs));
        QCOMPARE(m_closedPipe.exitStatus(), QProcess::NormalExit);
        const QString out = QString::fromUtf8(m_closedPipe.readAllStandardOutput());
        // The first line, all that head took, and the run's status.
        const QStringList lines = out.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].contains(QStringLiteral("\"test\":\"LED\",\"verdict\":\"pass\"")),
                 qPrintable(out));
        QCOMPARE(lines[1], QStringLiteral("status 1"));
        const QString err = QString::fromUtf8(m_closedPipe.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral(
                     "VelmoraTestApp: cannot write to standard output: Broken pipe\n")),
                 qPrintable(err));
        QFile records(m_closedPipeDir.filePath("records/records.jsonl"));
        QVERIFY(records.open(QIODevice::ReadOnly));
        QStringList kept;
        for (const QByteArray& line : records.readAll().split('\n')) {
            if (!line.isEmpty())
                kept << RecordKit::summary(QJsonDocument::fromJson(line).object());
        }
        QCOMPARE(kept, (QStringList{"led completed: led=pass", "led completed: led=pass"}));
        QCOMPARE(readJunitReport(m_closedPipeDir.filePath("report.xml")).cases,
                 (QStringList{"LED Test: ok", "LED Test: ok"}));
    }

    // Records and a report that cannot be kept are found before the first test.
    void unkeptRecordsRefuseTheRun_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("told");
        QTest::newRow("records-under-a-file")
            << QStringList{"--run", "led", "--record", "/etc/passwd/sub"}
            << "VelmoraTestApp: --record /etc/passwd/sub: ";
        QTest::newRow("records-file-a-link")
            << QStringList{"--run", "led", "--record", "LINKED"} << "VelmoraTestApp: --record ";
        QTest::newRow("report-in-no-folder")
            << QStringList{"--run", "led", "--junit", "/no/such/folder/report.xml"}
            << "VelmoraTestApp: --junit /no/such/folder/report.xml: ";
        QTest::newRow("report-a-folder")
            << QStringList{"--run", "led", "--junit", "/tmp"} << "VelmoraTestApp: --junit /tmp: ";
    }
    void unkeptRecordsRefuseTheRun()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, told);
        QTemporaryDir dir;
        const QString linked = dir.filePath(QStringLiteral("linked"));
        QVERIFY(QDir().mkpath(linked));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere.jsonl")),
                            linked + QStringLiteral("/records.jsonl")));
        arguments.replaceInStrings(QStringLiteral("LINKED"), linked);
        ScriptedProcess run(arguments, false);
        QVERIFY(run.finish(kTimeoutMs));
        QCOMPARE(run.exitCode(), 2);
        QCOMPARE(run.out(), QStringList());
        QCOMPARE(run.err().size(), 1);
        QVERIFY2(run.err().first().startsWith(told), qPrintable(run.err().first()));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere.jsonl"))));
    }

    void badCommandLineIsRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("told");

        QTest::newRow("run-without-tests") << QStringList{"--run"} << "--run";
        QTest::newRow("unknown-test")
            << QStringList{"--run", "led,button"} << "'button' is not a test";
        QTest::newRow("unknown-fault")
            << QStringList{"--run", "led", "--virtual-fault", "led-stuk"}
            << "unknown fault 'led-stuk'; the faults are led-stuck, display-drops-bit=DIGIT:BIT";
        QTest::newRow("bad-fault-value")
            << QStringList{"--run", "display", "--virtual-fault", "display-drops-bit=3:1"}
            << "display-drops-bit needs DIGIT:BIT";
        QTest::newRow("seed-alone")
            << QStringList{"--run", "all", "--seed", "4"} << "--seed goes with --virtual-operator";
        QTest::newRow("seed-not-a-number")
            << QStringList{"--run", "all", "--virtual-operator", "--seed", "-4"}
            << "--seed needs a whole number";
        QTest::newRow("json-alone")
            << QStringList{"--json"} << "--json goes with --history, --run or --list-tests";
        QTest::newRow("run-with-history")
            << QStringList{"--history", ".", "--run", "led"} << "--history only reads records";
    }
    void badCommandLineIsRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, told);

        ScriptedProcess run(arguments, false);
        QVERIFY(run.finish(kTimeoutMs));
        QCOMPARE(run.exitCode(), 2);
        QCOMPARE(run.out(), QStringList());
        const QString err = run.err().join(QLatin1Char('\n'));
        QVERIFY2(err.contains(told), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("Try 'VelmoraTestApp --help'")), qPrintable(err));
        QCOMPARE(run.filesLeft(), QStringList());
    }
};

// Runs the tests on a QCoreApplication, so this program needs no display either, while qWaitFor()
// and QProcess still have an event loop.
QTEST_GUILESS_MAIN(TestScriptedProcesses)
#include "tst_scripted_processes.moc"
