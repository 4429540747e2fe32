// A scripted run whose GUI thread is stuck where no signal reaches it (a board driver
// library's operation that never returns, a standard output nobody reads), and one whose
// library ends the program inside an operation: the run still ends as a run, with a status
// that is never 0, a report and the records of the tests that finished. On the system
// clock: the program is given a few seconds to end in order before its watchdog ends it.

#include "scripted_process.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kLibrary = QStringLiteral(TEST_BOARD_LIBRARY);
// Far above the program's own bound (3 s), far below a CI job's patience.
constexpr int kEndWithinMs = 15000;

QString reportText(const ScriptedProcess& run)
{
    QFile file(run.junitFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestStuckRun : public QObject
{
    Q_OBJECT

private slots:
    void signalEndsARunStuckInABoardCall_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("tests");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("call");
        // The report's cases, as ScriptedProcess::junitCases gives them, to the first word.
        QTest::addColumn<QStringList>("cases");
        // Records of the tests that finished before it.
        QTest::addColumn<int>("records");
        QTest::newRow("SetLed, SIGTERM")
            << "set_led"
            << "led,display" << SIGTERM << "SetLed"
            << QStringList{"LED Test: error", "7-Segment Test: skipped"} << 0;
        QTest::newRow("SetSevenSegDigit after a finished test, SIGINT")
            << "set_seven_seg_digit"
            << "led,display" << SIGINT << "SetSevenSegDigit"
            << QStringList{"LED Test: ok", "7-Segment Test: error"} << 1;
        QTest::newRow("Run All's SetLed, SIGTERM")
            << "set_led"
            << "all" << SIGTERM << "SetLed"
            << QStringList{"LED Test: error", "Button Test: skipped", "DIP Test: skipped",
                           "7-Segment Test: skipped", "Serial Port Test: skipped"}
            << 0;
        // Stuck at the start (the window's load), before any test was clicked.
        QTest::newRow("OpenBoard, SIGTERM")
            << "open_board"
            << "led" << SIGTERM << "OpenBoard" << QStringList{"LED Test: skipped"} << 0;
        QTest::newRow("GetLed at the start, SIGHUP")
            << "get_led"
            << "led" << SIGHUP << "GetLed" << QStringList{"LED Test: skipped"} << 0;
    }
    void signalEndsARunStuckInABoardCall()
    {
        QFETCH(QString, operation);
        QFETCH(QString, tests);
        QFETCH(int, signal);
        QFETCH(QString, call);
        QFETCH(QStringList, cases);
        QFETCH(int, records);
        QTemporaryDir marks;
        const QString blocked = marks.filePath(QStringLiteral("blocked"));
        ScriptedProcess run({"--run", tests, "--board-driver", kLibrary}, true,
                            {QStringLiteral("TEST_BOARD_BLOCK_IN=") + operation,
                             QStringLiteral("TEST_BOARD_BLOCKED_FILE=") + blocked});
        QVERIFY(run.process().waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(blocked), 30000);
        QCOMPARE(::kill(pid_t(run.process().processId()), signal), 0);
        QVERIFY2(run.finish(kEndWithinMs), "the program did not end after the signal");
        QCOMPARE(run.exitCode(), 128 + signal);
        const QString what = QStringLiteral("the board call %1 did not return").arg(call);
        QCOMPARE(run.err().size(), 1);
        QVERIFY2(run.err().first().contains(what), qPrintable(run.err().first()));
        // The report names the call where a test was cut short by it, and the signal always.
        if (cases.join(QLatin1Char('|')).contains(QLatin1String(": error"))) {
            const QRegularExpression cutCase(QStringLiteral("<error [^>]*>[^<]*%1[^<]*</error>")
                                                 .arg(QRegularExpression::escape(what)));
            QVERIFY2(reportText(run).contains(cutCase), qPrintable(reportText(run)));
        }
        QVERIFY2(reportText(run).contains(QLatin1String("name=\"ending\" value=\"signal\"")),
                 qPrintable(reportText(run)));
        QCOMPARE(run.junitSchemaErrors(), QString());
        const QStringList found = run.junitCases();
        QVERIFY2(found.size() == cases.size(), qPrintable(found.join(QLatin1Char('|'))));
        for (int i = 0; i < cases.size(); ++i)
            QVERIFY2(found[i].startsWith(cases[i]), qPrintable(found.join(QLatin1Char('|'))));
        QCOMPARE(run.records().size(), records);
        // The line of the test cut short names the call too.
        if (cases.join(QLatin1Char('|')).contains(QLatin1String(": error")))
            QVERIFY2(run.out().join(QLatin1Char('\n')).contains(what),
                     qPrintable(run.out().join(QLatin1Char('\n'))));
    }

    // Standard output is a pipe already full, which nobody reads: the first line the run
    // writes never returns.
    void signalEndsARunStuckOnStandardOutput()
    {
        int ends[2];
        QCOMPARE(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
        const QByteArray chunk(4096, 'x');
        while (::write(ends[1], chunk.constData(), size_t(chunk.size())) > 0) {
        }
        while (::write(ends[1], "x", 1) > 0) {
        }
        const int writeEnd = ends[1];
        ScriptedProcess run({"--run", "led,display"}, true, {}, [writeEnd] {
            ::dup2(writeEnd, STDOUT_FILENO);
            ::fcntl(STDOUT_FILENO, F_SETFL, 0);
        });
        QVERIFY(run.process().waitForStarted());
        // The LED test has ended (its record is kept before its line is written).
        QTRY_COMPARE_WITH_TIMEOUT(run.records().size(), 1, 30000);
        QCOMPARE(::kill(pid_t(run.process().processId()), SIGTERM), 0);
        const bool ended = run.finish(kEndWithinMs);
        ::close(ends[0]);
        ::close(ends[1]);
        QVERIFY2(ended, "the program did not end after the signal");
        QCOMPARE(run.exitCode(), 128 + SIGTERM);
        QCOMPARE(run.err(),
                 QStringList{"VelmoraTestApp: ended by SIGTERM: a write to standard output did "
                             "not return within 3 s"});
        QCOMPARE(run.junitSchemaErrors(), QString());
        const QStringList found = run.junitCases();
        // The signal came between the two tests, as the report says.
        QVERIFY2(found.size() == 3, qPrintable(found.join(QLatin1Char('|'))));
        QVERIFY2(found[0].startsWith(QLatin1String("LED Test: ok")), qPrintable(found[0]));
        QVERIFY2(found[1].startsWith(QLatin1String("7-Segment Test: skipped")),
                 qPrintable(found[1]));
        QVERIFY2(found[2].startsWith(QLatin1String("Between two tests: error ended by SIGTERM")),
                 qPrintable(found[2]));
        QVERIFY2(reportText(run).contains(QLatin1String("name=\"ending\" value=\"signal\"")),
                 qPrintable(reportText(run)));
    }

    // A library that calls exit(0) inside an operation: the run did not finish, so it does
    // not end 0; the line says the library ended it, and the report is written.
    void aLibraryThatEndsTheProgramFailsTheRun_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("tests");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QStringList>("cases");
        QTest::newRow("SetLed") << "set_led"
                                << "led"
                                << "SetLed" << QStringList{"LED Test: error"};
        QTest::newRow("SetSevenSegDigit after a finished test")
            << "set_seven_seg_digit"
            << "led,display"
            << "SetSevenSegDigit" << QStringList{"LED Test: ok", "7-Segment Test: error"};
        QTest::newRow("GetLed at the start") << "get_led"
                                             << "led"
                                             << "GetLed" << QStringList{"LED Test: skipped"};
        QTest::newRow("OpenBoard") << "open_board"
                                   << "led"
                                   << "OpenBoard" << QStringList{"LED Test: skipped"};
        // Every test passed, and the end's close never returned to the program.
        QTest::newRow("CloseBoard")
            << "close_board"
            << "led"
            << "CloseBoard" << QStringList{"LED Test: ok", "After the last test: error"};
    }
    void aLibraryThatEndsTheProgramFailsTheRun()
    {
        QFETCH(QString, operation);
        QFETCH(QString, tests);
        QFETCH(QString, call);
        QFETCH(QStringList, cases);
        ScriptedProcess run({"--run", tests, "--board-driver", kLibrary}, true,
                            {QStringLiteral("TEST_BOARD_EXIT_IN=") + operation});
        QVERIFY(run.finish(30000));
        QCOMPARE(run.exitCode(), 1);
        const QString what =
            QStringLiteral("the board driver ended the program inside its %1 call").arg(call);
        QCOMPARE(run.err(), QStringList{QStringLiteral("VelmoraTestApp: ") + what});
        QVERIFY2(run.out().last().contains(QLatin1String("exit status 1")),
                 qPrintable(run.out().join(QLatin1Char('\n'))));
        QCOMPARE(run.junitSchemaErrors(), QString());
        const QStringList found = run.junitCases();
        QVERIFY2(found.size() == cases.size(), qPrintable(found.join(QLatin1Char('|'))));
        for (int i = 0; i < cases.size(); ++i)
            QVERIFY2(found[i].startsWith(cases[i]), qPrintable(found.join(QLatin1Char('|'))));
    }
};

QTEST_GUILESS_MAIN(TestStuckRun)
#include "tst_stuck_run.moc"
