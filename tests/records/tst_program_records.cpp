// VelmoraTestApp itself, as a user starts it: --history on an empty, a short and a long
// history, with no window and no display; its bad options; a torn last line; an unwritable
// records folder; and, without --record, not one file written anywhere.
#include "record_kit.h"

#include "records/history.h"
#include "records/record_file.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>

#include <signal.h>
#include <sys/types.h>

namespace {

// What one finished run left behind: its exit code and the non-empty lines of each output stream.
struct Run
{
    // Stays -1 if the run never finished, and is -1 after a crash too, so a test that compares it
    // with 0, 1 or 2 fails in either case.
    int exitCode = -1;
    QStringList out;
    QStringList err;
};

// The program with no display at all (had it made a window, it could not have started), or
// on the offscreen platform.
Run runProgram(const QStringList& arguments, bool offscreen = false)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // All three go, whatever the machine running the tests has set. The offscreen platform is put
    // in only after this loop, or the loop would take it out again.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    if (offscreen)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VELMORA_TEST_APP), arguments);
    Run run;
    // False on a timeout and also when the program could not be started. The caller then gets
    // exitCode -1 with both lists empty.
    if (!program.waitForFinished(30000))
        return run;
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.out = QString::fromUtf8(program.readAllStandardOutput()).split(QLatin1Char('\n'));
    run.err = QString::fromUtf8(program.readAllStandardError()).split(QLatin1Char('\n'));
    // The newline that ends the output leaves an empty last entry after the split. Blank lines in
    // the middle go with it, so tests can count and index lines but cannot see blank ones.
    run.out.removeAll(QString());
    run.err.removeAll(QString());
    return run;
}

// n records as the recorder writes them: Run Alls started a minute apart, every third one
// with its display failing at step 2 and every fifth closed in its DIP stage.
void writeHistory(RecordKit& kit, double& clock, int n)
{
    using S = TestObserver::Stage;
    using V = TestObserver::Verdict;
    records::TestRecorder& r = *kit.recorder;
    for (int i = 0; i < n; ++i) {
        // The kit's clock reads this same variable by reference, so it has to move before
        // testStarted. Record 4 is at 240 s, which the table shows as 09:04:00.
        clock = 60.0 * i;
        r.testStarted(TestObserver::Test::RunAll);
        r.stageStarted(S::Led);
        r.ledToggled(false, true, true);
        r.ledToggled(true, false, false);
        r.stageEnded(S::Led, V::Pass, -1);
        r.stageStarted(S::Button);
        r.stageEnded(S::Button, V::Pass, 2);
        r.stageStarted(S::Dip);
        // Tested before the display is reached, so closing wins where both patterns meet: record
        // 14 would fail (14 % 3 is 2) but is closed in DIP (14 % 5 is 4) and has no display
        // result.
        if (i % 5 == 4) {
            r.windowClosed();
            continue;
        }
        r.stageEnded(S::Dip, V::Pass, 3);
        r.stageStarted(S::SevenSegment);
        const bool fails = i % 3 == 2;
        // On a failing record digit 0 is given 2 (binary 10) and reads back 0, which the table
        // reports as bit 1 dropped.
        r.digitWritten(0, 2, fails ? 0 : 2);
        r.stageEnded(S::SevenSegment, fails ? V::Fail : V::Pass, -1);
        r.stageStarted(S::Serial);
        const QByteArray bytes(256, 'a');
        // Sent and received are the same 256 bytes, so the serial stage has no mismatch to report,
        // even after a failed display.
        r.serialChecked(1, 9600, bytes, bytes);
        r.stageEnded(S::Serial, V::Pass, -1);
        // Reached by failing records too: the table calls their ending "completed", since the
        // ending tells how the run stopped and the stage columns tell what failed.
        r.testFinished(V::NotRun);
    }
}

} // namespace

class TestProgramRecords : public QObject
{
    Q_OBJECT

    // The program runs that take seconds start together, first, so that their waits overlap.
    // Under strace, with --record or without, in a folder of its own.
    struct TracedRun
    {
        // Declared before the process, so destroyed after it: the process is gone before its
        // folder is deleted.
        QTemporaryDir dir;
        QProcess program;
        // Path of strace's log, inside dir.
        QString trace;
    };
    std::map<bool, std::unique_ptr<TracedRun>> m_traced;
    // With its records folder under a plain file.
    struct BlockedRun
    {
        // Before the process here as well, so that the folder outlives it.
        QTemporaryDir dir;
        QProcess program;
        // Stays empty if the blocking file could not be made; the test checks that before it looks
        // at the process.
        QString folder;
    } m_unwritable;

    void startTraced(bool record)
    {
        auto run = std::make_unique<TracedRun>();
        QTemporaryDir& dir = run->dir;
        QDir().mkpath(dir.filePath(QStringLiteral("home")));
        QDir().mkpath(dir.filePath(QStringLiteral("runtime")));
        QProcess& program = run->program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        // LeakSanitizer cannot run under ptrace and would end a sanitizer build's program
        // there: the leak checks are the other tests'.
        const QString sanitizer = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   (sanitizer.isEmpty() ? QString() : sanitizer + QLatin1Char(':')) +
                       QStringLiteral("detect_leaks=0"));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(dir.path());
        run->trace = dir.filePath(QStringLiteral("trace.log"));
        QStringList arguments{"-f",
                              "-qq",
                              "-e",
                              "trace=open,openat,creat,mkdir,mkdirat,rename,"
                              "renameat,renameat2,unlink,unlinkat,truncate,poll,ppoll",
                              "-e",
                              "status=successful",
                              "-o",
                              run->trace,
                              QStringLiteral(VELMORA_TEST_APP)};
        if (record)
            arguments << QStringLiteral("--record") << dir.filePath(QStringLiteral("records"));
        program.start(QStringLiteral("strace"), arguments);
        m_traced[record] = std::move(run);
    }

    void startBlocked()
    {
        // A path that goes through a plain file cannot be created by anyone. Taking away write
        // permission would not stop a test run as root.
        QFile blocker(m_unwritable.dir.filePath(QStringLiteral("file")));
        if (!blocker.open(QIODevice::WriteOnly))
            return;
        blocker.close();
        m_unwritable.folder = m_unwritable.dir.filePath(QStringLiteral("file/records"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_unwritable.program.setProcessEnvironment(env);
        m_unwritable.program.start(QStringLiteral(VELMORA_TEST_APP),
                                   {QStringLiteral("--record"), m_unwritable.folder});
    }

    // Waits until the traced program's event loop has twice slept until the button poll's
    // 500 ms timer (no other timer of an idle window is that long): it has shown its window
    // and the bench, gone idle and had its poll timer tick. Returns the program's id.
    static pid_t waitUntilPolled(const QString& trace)
    {
        // A wait for events and its time-out (strace pads a short program id with spaces); it
        // may split one call across two lines, "<unfinished ...>" and "<... poll resumed>",
        // where another thread's call came between.
        static const QRegularExpression waitStarted(QStringLiteral(
            R"(^\d+ +p?poll\(.*\], \d+, (?:(\d+)|\{tv_sec=(\d+), tv_nsec=(\d+)\}))"));
        static const QRegularExpression timedOut(QStringLiteral(R"(= 0 \(Timeout\)$)"));
        pid_t traced = 0;
        const bool polled = QTest::qWaitFor(
            [&] {
                QFile log(trace);
                if (!log.open(QIODevice::ReadOnly))
                    return false;
                int ticks = 0;
                qint64 waitMs = -1;
                for (const QString& line :
                     QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'))) {
                    const pid_t pid = pid_t(line.section(QLatin1Char(' '), 0, 0).toLongLong());
                    if (traced == 0)
                        traced = pid;
                    if (pid != traced)
                        continue;
                    if (const QRegularExpressionMatch wait = waitStarted.match(line);
                        wait.hasMatch())
                        waitMs = wait.captured(1).isEmpty()
                                     ? wait.captured(2).toLongLong() * 1000 +
                                           wait.captured(3).toLongLong() / 1000000
                                     : wait.captured(1).toLongLong();
                    else if (!line.contains(QLatin1String("poll resumed>")))
                        continue;
                    // The end of the wait, on this line or the resumed one.
                    if (line.contains(QLatin1String("<unfinished ...>")))
                        continue;
                    if (timedOut.match(line).hasMatch() && waitMs >= 400)
                        ++ticks;
                    waitMs = -1;
                }
                return ticks >= 2;
            },
            30000);
        return polled ? traced : 0;
    }

private slots:
    void initTestCase()
    {
        startTraced(false);
        startTraced(true);
        startBlocked();
    }
    void cleanupTestCase()
    {
        for (QProcess* p :
             {&m_traced.at(false)->program, &m_traced.at(true)->program, &m_unwritable.program}) {
            p->kill();
            p->waitForFinished(1000);
        }
    }

    void historyTableShowsVerdictsEndingsAndReasons()
    {
        double clock = 0;
        RecordKit kit([&clock] { return clock; });
        writeHistory(kit, clock, 5);
        const records::ReadRecords read = records::readLastRecords(kit.recordsFile(), 0);
        const QStringList table = records::historyTable(read.lines);
        QCOMPARE(table,
                 (QStringList{
                     "Start (UTC)              Station  Board serial  Test           LED   Button "
                     "DIP   Display Serial Ending",
                     "2026-12-20 09:00:00.000  line-3   SN-0042       Run All        pass  pass   "
                     "pass  pass    pass   completed",
                     "2026-12-20 09:01:00.000  line-3   SN-0042       Run All        pass  pass   "
                     "pass  pass    pass   completed",
                     "2026-12-20 09:02:00.000  line-3   SN-0042       Run All        pass  pass   "
                     "pass  FAIL    pass   completed",
                     "    display: step 0: digit 0 written 2, read back 0 (bit 1 dropped)",
                     "2026-12-20 09:03:00.000  line-3   SN-0042       Run All        pass  pass   "
                     "pass  pass    pass   completed",
                     "2026-12-20 09:04:00.000  line-3   SN-0042       Run All        pass  pass   "
                     "cut   -       -      window closed"}));
    }

    // A serial test says the speed it ran at; the bench's faults stand under the row, before
    // the reason; a station longer than its title widens the column.
    void historyTableSaysSpeedFaultsAndStation()
    {
        double clock = 0;
        RecordKit kit([&clock] { return clock; }, {},
                      [](records::RecorderSettings& settings) {
                          settings.station = QStringLiteral("line-3-left-bench");
                      });
        using V = TestObserver::Verdict;
        records::TestRecorder& r = *kit.recorder;
        const QByteArray sent(256, 'a');
        for (const int speed : {9600, 28800}) {
            clock += 10;
            kit.faults =
                speed == 28800 ? QStringList{"line_adds_byte", "led_stuck"} : QStringList{};
            r.testStarted(TestObserver::Test::Serial);
            r.serialChecked(1, speed, sent, speed == 28800 ? sent + 'a' : sent);
            r.testFinished(speed == 28800 ? V::Fail : V::Pass);
        }
        const records::ReadRecords read = records::readLastRecords(kit.recordsFile(), 0);
        const QStringList table = records::historyTable(read.lines);
        QVERIFY2(table.size() == 5, qPrintable(table.join('\n')));
        QCOMPARE(table[0].left(62), QStringLiteral("Start (UTC)              Station            "
                                                   "Board serial  Test"));
        QCOMPARE(table[1].mid(25, 49),
                 QStringLiteral("line-3-left-bench  SN-0042       Serial 9600    -"));
        QVERIFY2(table[1].endsWith(QLatin1String("pass   completed")), qPrintable(table[1]));
        QCOMPARE(table[2].mid(25, 49),
                 QStringLiteral("line-3-left-bench  SN-0042       Serial 28800   -"));
        QVERIFY2(table[2].endsWith(QLatin1String("FAIL   completed")), qPrintable(table[2]));
        QCOMPARE(table[3], QStringLiteral("    bench faults: led_stuck, line_adds_byte"));
        QVERIFY2(table[4].startsWith(QLatin1String("    serial: 28800 baud: 257 of 256 bytes")),
                 qPrintable(table[4]));
    }

    // A scripted run whose board never opened has its row, with the reason.
    void historyTableShowsARunWithNoBoard()
    {
        records::RunRecord record;
        record.test = records::Test::Led;
        record.start = QDateTime(QDate(2026, 12, 20), QTime(9, 5), Qt::UTC);
        record.end = record.start;
        record.version = QStringLiteral("1.8");
        record.host = QStringLiteral("bench-pc");
        record.board = QStringLiteral("virtual");
        records::StageRecord led;
        led.stage = records::Stage::Led;
        record.stages = {led};
        record.ending = records::Ending{records::Ending::Kind::NoBoard};
        record.ending.description = QStringLiteral("error 6: The lab's bus does not answer");
        const QStringList table =
            records::historyTable(QList<QByteArray>{records::toLine(record).trimmed()});
        QCOMPARE(table.size(), 2);
        // The columns before it are the other rows' own.
        QVERIFY2(table[1].startsWith(QStringLiteral("2026-12-20 09:05:00.000  ")),
                 qPrintable(table[1]));
        QVERIFY2(
            table[1].endsWith(QStringLiteral("  the board did not open, so nothing was tested: "
                                             "error 6: The lab's bus does not answer")),
            qPrintable(table[1]));
    }

    // Text the command line put in a record (--board-serial, --station) cannot drive the
    // terminal the history is printed on.
    void historyTableEscapesControlCharacters()
    {
        double clock = 0;
        RecordKit kit([&clock] { return clock; }, {},
                      [](records::RecorderSettings& settings) {
                          // Escape sequences that would set a terminal's title and clear its
                          // screen. The literal is split because \x takes every hex digit that
                          // follows: unsplit, \x9b2 would be read as one character.
                          settings.boardSerial = QStringLiteral("\x1b]0;x\x07\x9b"
                                                                "2J");
                      });
        writeHistory(kit, clock, 1);
        const records::ReadRecords read = records::readLastRecords(kit.recordsFile(), 0);
        const QStringList table = records::historyTable(read.lines);
        // The heading and one row: record 0 passes everything, so no reason line follows.
        QCOMPARE(table.size(), 2);
        QVERIFY2(table[1].contains(QLatin1String("\\x1b]0;x\\x07\\x9b2J")), qPrintable(table[1]));
        // Looks for raw characters below 0x20 and for 0x7f. U+009B lies above both, so it is the
        // check before this loop that shows it was escaped.
        for (const QString& row : table) {
            for (const QChar c : row)
                QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7f, qPrintable(row));
        }
    }

    void historyOfEmptyShortAndLongHistories_data()
    {
        QTest::addColumn<int>("records"); // -1: no records file at all
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("firstStart");
        QTest::newRow("no file yet") << -1 << QStringList{} << 0 << "";
        QTest::newRow("empty file") << 0 << QStringList{} << 0 << "";
        QTest::newRow("short") << 3 << QStringList{} << 3 << "2026-12-20 09:00:00.000";
        // Records 0 to 599 are a minute apart, so the last 10 begin with 590: 9 h 50 min after
        // 09:00 is 18:50.
        QTest::newRow("long, the last 10")
            << 600 << QStringList{} << 10 << "2026-12-20 18:50:00.000";
        // The first of the last 25 is record 575, 9 h 35 min after the start.
        QTest::newRow("long, --last 25")
            << 600 << QStringList{"--last", "25"} << 25 << "2026-12-20 18:35:00.000";
        // Asking for more than there are gives all of them. This row also covers the --last=25
        // spelling.
        QTest::newRow("short, --last 25")
            << 3 << QStringList{"--last=25"} << 3 << "2026-12-20 09:00:00.000";
    }
    void historyOfEmptyShortAndLongHistories()
    {
        QFETCH(int, records);
        QFETCH(QStringList, options);
        QFETCH(int, rows);
        QFETCH(QString, firstStart);
        double clock = 0;
        RecordKit kit([&clock] { return clock; });
        // The kit has already made the file by now, or this removal would fail. With -1 the call
        // below then writes no records.
        if (records < 0)
            QVERIFY(QFile::remove(kit.recordsFile()));
        writeHistory(kit, clock, std::max(records, 0));

        const Run run = runProgram(QStringList{"--history", kit.folder()} + options);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QStringList());
        if (rows == 0) {
            // A missing file and an empty one get the same message, on standard output and with
            // exit code 0: having no history is not an error.
            QCOMPARE(
                run.out,
                QStringList{QStringLiteral("No test records in %1 yet.").arg(kit.recordsFile())});
            return;
        }
        QVERIFY(run.out[0].startsWith(QLatin1String("Start (UTC)")));
        // Keeps the rows that begin with a date, leaving out the heading and the indented reasons.
        // The last 10 of 600 include three failed displays (590, 593 and 596), whose extra lines
        // must not be counted as records.
        const QStringList recordRows = run.out.filter(QRegularExpression(QStringLiteral("^2026")));
        QCOMPARE(recordRows.size(), rows);
        QVERIFY2(recordRows[0].startsWith(firstStart), qPrintable(recordRows[0]));
        // The newest record is always the last row.
        QVERIFY(recordRows.last().startsWith(RecordKit::kStart.addSecs(60 * (records - 1))
                                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    }

    void historyAsStoredWithJson()
    {
        double clock = 0;
        RecordKit kit([&clock] { return clock; });
        writeHistory(kit, clock, 4);
        const Run run = runProgram({"--history", kit.folder(), "--json", "--last", "2"});
        QCOMPARE(run.exitCode, 0);
        const records::ReadRecords stored = records::readLastRecords(kit.recordsFile(), 2);
        // The whole output is compared, so --json must print the stored lines unchanged, oldest
        // first, with no heading.
        QCOMPARE(run.out, (QStringList{QString::fromUtf8(stored.lines[0]),
                                       QString::fromUtf8(stored.lines[1])}));
    }

    void historyWarnsOfATornLastLine()
    {
        double clock = 0;
        RecordKit kit([&clock] { return clock; });
        writeHistory(kit, clock, 2);
        QFile file(kit.recordsFile());
        QVERIFY(file.open(QIODevice::Append));
        // Half a record with no newline, as a write that was cut off would leave it.
        file.write("{\"format\":1,\"test\":\"run_al");
        file.close();
        const Run run = runProgram({"--history", kit.folder()});
        // A torn line is only a warning: the exit code stays 0 and both whole records are still
        // listed.
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err.size(), 1);
        QVERIFY2(run.err[0].contains(QLatin1String("last line is incomplete")),
                 qPrintable(run.err[0]));
        QCOMPARE(run.out.filter(QRegularExpression(QStringLiteral("^2026"))).size(), 2);
    }

    void badOptionsAreRefusedClearly_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("--last 0") << QStringList{"--history", ".", "--last", "0"} << 2
                                  << "--last needs a whole number of records, 1 or more, not '0'";
        QTest::newRow("--last ten")
            << QStringList{"--history", ".", "--last", "ten"} << 2
            << "--last needs a whole number of records, 1 or more, not 'ten'";
        QTest::newRow("--history with --record")
            << QStringList{"--history", ".", "--record", "."} << 2
            << "--history only reads records; it runs no tests to record";
        QTest::newRow("not a folder") << QStringList{"--history", "/no/such/folder"} << 1
                                      << "/no/such/folder is not a folder of test records";
        QTest::newRow("--history without its folder")
            << QStringList{"--history"} << 2 << "Missing value after '--history'.";
        QTest::newRow("--last without --history")
            << QStringList{"--last", "5"} << 2 << "--last and --json go with --history";
    }
    void badOptionsAreRefusedClearly()
    {
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // Only --history is answered before the application exists; the rest are read once
        // it does, still before any window.
        const Run run = runProgram(options, true);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.join(QLatin1Char('\n')).contains(message), qPrintable(run.err.join('\n')));
        QCOMPARE(run.out, QStringList());
    }

    // Under strace: every file the program makes, opens for writing, renames or removes
    // while it starts, shows its window and is ended. With no option there is none; with
    // --record there is the records file, so the check can see one.
    void withoutRecordNoFileIsWritten_data()
    {
        QTest::addColumn<bool>("record");
        QTest::newRow("no options") << false;
        QTest::newRow("--record, for contrast") << true;
    }
    void withoutRecordNoFileIsWritten()
    {
        QFETCH(bool, record);
        TracedRun& run = *m_traced.at(record);
        QProcess& program = run.program;
        const QString trace = run.trace;
        QVERIFY(QDir(run.dir.filePath(QStringLiteral("home"))).exists());
        QVERIFY(QDir(run.dir.filePath(QStringLiteral("runtime"))).exists());
        QVERIFY2(program.waitForStarted(), "strace did not start (scripts/setup.sh installs it)");
        // strace names the traced program's id first on each line; once its window, bench and
        // poll timer are up, the program is ended, as its user might end it, and strace with it.
        const pid_t traced = waitUntilPolled(trace);
        QVERIFY2(traced > 0, "the program's poll timer never ticked");
        QCOMPARE(::kill(traced, SIGTERM), 0);
        QVERIFY(program.waitForFinished(10000));
        // Ended as closing its window ends it (strace gives the program's status).
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 128 + SIGTERM);
        QFile log(trace);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QStringList writes;
        const QRegularExpression writing(
            QStringLiteral("O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|mkdir|rename|unlink|truncate"));
        for (const QString& line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'))) {
            // The pseudo-terminal of the virtual cable, /dev/null and the like are no files.
            if (line.contains(writing) && !line.contains(QLatin1String("\"/dev/")) &&
                !line.contains(QLatin1String("\"/proc/")) && !line.contains(trace))
                writes << line;
        }
        if (record) {
            QVERIFY2(writes.join('\n').contains(QLatin1String("records.jsonl")),
                     qPrintable(writes.join('\n')));
        } else {
            QCOMPARE(writes, QStringList());
        }
    }

    void unwritableRecordsFolderGivesOneMessageAndTheProgramRuns()
    {
        QProcess& program = m_unwritable.program;
        const QString folder = m_unwritable.folder;
        QVERIFY2(!folder.isEmpty(), "no records folder was blocked");
        QVERIFY(program.waitForStarted());
        // The program's one message, once it found the folder unusable; and then it goes on.
        QByteArray err;
        QVERIFY(QTest::qWaitFor(
            [&] {
                err += program.readAllStandardError();
                return err.contains("VelmoraTestApp:") && err.endsWith('\n');
            },
            30000));
        QCOMPARE(program.state(), QProcess::Running); // it goes on, window and all
        // SIGTERM ends it in order, as closing its window does.
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 128 + SIGTERM);
        err += program.readAllStandardError();
        const QStringList lines = QString::fromUtf8(err)
                                      .split(QLatin1Char('\n'))
                                      .filter(QStringLiteral("VelmoraTestApp:"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains(folder) && lines[0].contains(QLatin1String("unrecorded")),
                 qPrintable(lines[0]));
    }
};

// A QCoreApplication is enough: the test has no window of its own and needs only an event loop for
// its waits and processes.
QTEST_GUILESS_MAIN(TestProgramRecords)
#include "tst_program_records.moc"
