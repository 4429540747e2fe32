// The installed programs as a user starts them: what the command line prints, where, with
// which exit status, and how a signal ends them.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

struct Run
{
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
};

// env: changes to the test's own environment; an empty value removes the variable.
// outputFile, if given, is the program's standard output.
Run runProgram(const QString& program, const QStringList& args,
               const QMap<QString, QString>& env = {}, const QString& outputFile = {})
{
    QProcess process;
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = env.begin(); it != env.end(); ++it) {
        if (it.value().isEmpty())
            environment.remove(it.key());
        else
            environment.insert(it.key(), it.value());
    }
    process.setProcessEnvironment(environment);
    process.start(program, args);
    Run run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.exitStatus = process.exitStatus();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// No display of any kind, no platform named, no runtime folder: what a program that tried to
// reach a display, or made a QGuiApplication, would say or die of shows up.
const QMap<QString, QString> kNoDisplay = {{QStringLiteral("DISPLAY"), QString()},
                                           {QStringLiteral("WAYLAND_DISPLAY"), QString()},
                                           {QStringLiteral("QT_QPA_PLATFORM"), QString()},
                                           {QStringLiteral("XDG_RUNTIME_DIR"), QString()}};

QString programPath(const QString& name)
{
    return name == QLatin1String("VelmoraTestApp") ? QStringLiteral(VELMORATESTAPP_PATH)
                                                   : QStringLiteral(MEMPROBE_PATH);
}

// Whether the signal's bit is set in a mask of /proc/PID/status (SigCgt: the process has its own
// handler; SigIgn: it ignores the signal).
bool inSignalMask(qint64 pid, const char* mask, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromLatin1(status.readAll());
    const auto match =
        QRegularExpression(QStringLiteral("%1:\\s*([0-9a-f]+)").arg(QLatin1String(mask)))
            .match(text);
    return match.hasMatch() && (match.captured(1).toULongLong(nullptr, 16) >> (signal - 1)) & 1;
}

bool catches(qint64 pid, int signal)
{
    return inSignalMask(pid, "SigCgt", signal);
}

bool ignores(qint64 pid, int signal)
{
    return inSignalMask(pid, "SigIgn", signal);
}

// Qt's note of each window it paints, to tell from outside whether a window came up.
const QString kPaintLogRule = QStringLiteral("qt.widgets.painting=true");
const QByteArray kPaintLogLine = "qt.widgets.painting";

bool sanitizerSpoke(const QByteArray& err)
{
    return err.contains("Sanitizer") || err.contains("runtime error");
}

} // namespace

class TestProgramProcesses : public QObject
{
    Q_OBJECT

private slots:
    void helpAndVersionNeedNoDisplay_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("VelmoraTestApp --version")
            << "VelmoraTestApp" << QStringList{"--version"} << "VelmoraTestApp 1.8";
        QTest::newRow("VelmoraTestApp -v")
            << "VelmoraTestApp" << QStringList{"-v"} << "VelmoraTestApp 1.8";
        QTest::newRow("MemProbe --version")
            << "MemProbe" << QStringList{"--version"} << "MemProbe 2.0.1";
        QTest::newRow("VelmoraTestApp --help")
            << "VelmoraTestApp" << QStringList{"--help"} << "Usage: VelmoraTestApp [options]";
        QTest::newRow("MemProbe -h")
            << "MemProbe" << QStringList{"-h"} << "Usage: MemProbe [options]";
        QTest::newRow("help after Qt's own option")
            << "MemProbe" << QStringList{"-platform", "xcb", "--help"}
            << "Usage: MemProbe [options]";
    }
    void helpAndVersionNeedNoDisplay()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(QString, firstLine);
        // No display at all, and the platform that would need one: a program that tried to
        // open a window (or merely to reach the display) would fail here.
        const Run run = runProgram(programPath(program), args,
                                   {{QStringLiteral("DISPLAY"), QString()},
                                    {QStringLiteral("WAYLAND_DISPLAY"), QString()},
                                    {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}});
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QString::fromLocal8Bit(run.out).section('\n', 0, 0), firstLine);
        QVERIFY2(run.err.isEmpty(), run.err.constData());
    }

    void helpListsTheOptions()
    {
        const Run run = runProgram(programPath(QStringLiteral("VelmoraTestApp")), {"--help"});
        QCOMPARE(run.exitCode, 0);
        for (const char* option :
             {"--com1 <DEVICE>", "--com2 <DEVICE>", "--help", "--version", "-platform"})
            QVERIFY2(run.out.contains(option), option);
    }

    void unusableCommandLineIsRefused_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown option") << "VelmoraTestApp" << QStringList{"--bogus"}
                                        << "VelmoraTestApp: Unknown option '--bogus'.";
        QTest::newRow("unknown short option")
            << "MemProbe" << QStringList{"-x"} << "MemProbe: Unknown option '-x'.";
        QTest::newRow("stray argument")
            << "MemProbe" << QStringList{"file.bin"} << "MemProbe: Unexpected argument 'file.bin'.";
        QTest::newRow("missing device") << "VelmoraTestApp" << QStringList{"--com1"}
                                        << "VelmoraTestApp: Missing value after '--com1'.";
        QTest::newRow("empty device") << "VelmoraTestApp" << QStringList{"--com2="}
                                      << "VelmoraTestApp: The option '--com2' needs a value.";
        QTest::newRow("MemProbe has no serial ports")
            << "MemProbe" << QStringList{"--com1", "/dev/ttyS0"}
            << "MemProbe: Unknown option '--com1'.";
    }
    void unusableCommandLineIsRefused()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        // Qt's own option comes first and is taken out before the program's options are read.
        const Run run =
            runProgram(programPath(program), QStringList{"-platform", "offscreen"} + args,
                       {{QStringLiteral("XDG_RUNTIME_DIR"), QDir::tempPath()}});
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.out.isEmpty(), run.out.constData());
        const QStringList lines = QString::fromLocal8Bit(run.err).split('\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= 2, run.err.constData());
        QCOMPARE(lines.at(lines.size() - 2), error);
        QCOMPARE(lines.last(),
                 QStringLiteral("Try '%1 --help' for more information.").arg(program));
    }

    // Every bad command line is the same two lines on standard error and status 2, with no
    // display and before anything else is said or touched.
    void badCommandLineWithoutDisplay_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown option")
            << "VelmoraTestApp" << QStringList{"--bogus"} << "Unknown option '--bogus'.";
        QTest::newRow("stray argument")
            << "VelmoraTestApp" << QStringList{"stray"} << "Unexpected argument 'stray'.";
        QTest::newRow("--last without --history") << "VelmoraTestApp" << QStringList{"--last", "5"}
                                                  << "--last and --json go with --history";
        QTest::newRow("a value that is an option")
            << "VelmoraTestApp" << QStringList{"--record", "--history"}
            << "The option '--record' needs a value, not the option '--history'.";
        QTest::newRow("a repeated device")
            << "VelmoraTestApp" << QStringList{"--com1", "A", "--com1", "B"}
            << "The option '--com1' may be given only once.";
        QTest::newRow("records and report in one file")
            << "VelmoraTestApp" << QStringList{"--record", "D", "--junit", "D/records.jsonl"}
            << "--junit D/records.jsonl is the records file of --record; name another file";
        QTest::newRow("a missing device")
            << "MemProbe" << QStringList{"--pci"} << "Missing value after '--pci'.";
        QTest::newRow("the list beside an unknown option")
            << "MemProbe" << QStringList{"--list-pci", "--bogus"} << "Unknown option '--bogus'.";
        QTest::newRow("the list beside a stray argument")
            << "MemProbe" << QStringList{"--list-pci", "stray"} << "Unexpected argument 'stray'.";
        QTest::newRow("help beside an unknown option")
            << "MemProbe" << QStringList{"--help", "--bogus"} << "Unknown option '--bogus'.";
    }
    void badCommandLineWithoutDisplay()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        const Run run = runProgram(programPath(program), args, kNoDisplay);
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.out.isEmpty(), run.out.constData());
        QCOMPARE(
            QString::fromLocal8Bit(run.err),
            QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(program, error));
    }

    // Qt's own options go to Qt, even where the program opens no window.
    void historyTakesQtOptions()
    {
        QTemporaryDir records;
        const Run run =
            runProgram(programPath(QStringLiteral("VelmoraTestApp")),
                       {"--history", records.path(), "-platform", "offscreen"}, kNoDisplay);
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.isEmpty(), run.err.constData());
        QVERIFY2(run.out.startsWith("No test records in "), run.out.constData());
    }

    // What a program prints and ends on is its whole answer: a standard output that cannot
    // take it (a full disk) is a failure, told on standard error.
    void answerThatCannotBeWrittenFails_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("help") << "VelmoraTestApp" << QStringList{"--help"};
        QTest::newRow("version") << "MemProbe" << QStringList{"--version"};
        QTest::newRow("history") << "VelmoraTestApp" << QStringList{"--history", "."};
    }
    void answerThatCannotBeWrittenFails()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        const Run run =
            runProgram(programPath(program), args, kNoDisplay, QStringLiteral("/dev/full"));
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QVERIFY(run.exitCode != 0);
        QCOMPARE(QString::fromLocal8Bit(run.err),
                 QStringLiteral("%1: cannot write to standard output: No space left on device\n")
                     .arg(program));
    }

    // A reader that goes away after the first line (`| head -1`) is the output error, told
    // once, after the program has ended in order; not a SIGPIPE that kills it mid-write. The
    // memory test writes far more than a pipe holds, so it surely writes after the reader's end.
    void readerThatGoesAwayIsAnOutputError()
    {
        const Run run =
            runProgram(QStringLiteral("/bin/bash"),
                       {QStringLiteral("-c"),
                        QStringLiteral("\"$0\" \"$@\" | head -1; echo \"status ${PIPESTATUS[0]}\""),
                        programPath(QStringLiteral("MemProbe")), QStringLiteral("--memtest"),
                        QStringLiteral("--tests"), QStringLiteral("data-bus"),
                        QStringLiteral("--passes"), QStringLiteral("30000")},
                       kNoDisplay);
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        const QStringList out = QString::fromUtf8(run.out).split(QLatin1Char('\n'));
        QVERIFY2(out.value(0).startsWith(QStringLiteral("data-bus (round 1) ... pass")),
                 run.out.constData());
        QCOMPARE(out.value(1), QStringLiteral("status 1"));
        QCOMPARE(QString::fromLocal8Bit(run.err),
                 QStringLiteral("MemProbe: cannot write to standard output: Broken pipe\n"));
    }

    void signalEndsTheProgram_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("signal");
        // Else the platform comes from the command line, with no display and no platform in
        // the environment: only -platform handed on to Qt lets the window come up.
        QTest::addColumn<bool>("platformFromEnvironment");
        // Started as nohup starts it: the hang-up stays ignored, and the signal still ends it.
        // The hang-up is sent first, so one that ended the program would give its own status.
        QTest::addColumn<bool>("underNohup");
        for (const char* program : {"VelmoraTestApp", "MemProbe"}) {
            for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
                QTest::addRow("%s, signal %d", program, signal)
                    << QString::fromLatin1(program) << QStringList() << signal << true << false;
            }
            QTest::addRow("%s under nohup, SIGHUP then SIGTERM", program)
                << QString::fromLatin1(program) << QStringList() << SIGTERM << true << true;
        }
        QTest::newRow("VelmoraTestApp with a named device, SIGTERM")
            << "VelmoraTestApp" << QStringList{"--com1", "/dev/velmora-no-such-port"} << SIGTERM
            << true << false;
        QTest::newRow("VelmoraTestApp -platform offscreen, SIGTERM")
            << "VelmoraTestApp" << QStringList{"-platform", "offscreen"} << SIGTERM << false
            << false;
        QTest::newRow("MemProbe with --platform after its own option, SIGTERM")
            << "MemProbe" << QStringList{"--pci=/no/such/device", "--platform", "offscreen"}
            << SIGTERM << false << false;
    }
    void signalEndsTheProgram()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(int, signal);
        QFETCH(bool, platformFromEnvironment);
        QFETCH(bool, underNohup);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = kNoDisplay.begin(); it != kNoDisplay.end(); ++it)
            env.remove(it.key());
        if (platformFromEnvironment)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir::tempPath());
        env.insert(QStringLiteral("QT_LOGGING_RULES"), kPaintLogRule);
        process.setProcessEnvironment(env);
        if (underNohup)
            process.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
        process.start(programPath(program), args);
        QVERIFY(process.waitForStarted());
        // Signalled once its windows are up, and so its own handler is in place.
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += process.readAllStandardError()).contains(kPaintLogLine),
                                 30000);
        QVERIFY(catches(process.processId(), signal));
        if (underNohup) {
            QVERIFY(!catches(process.processId(), SIGHUP));
            QVERIFY(ignores(process.processId(), SIGHUP));
            QCOMPARE(::kill(pid_t(process.processId()), SIGHUP), 0);
        }
        QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
        QVERIFY(process.waitForFinished(30000));
        err += process.readAllStandardError();
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 128 + signal);
        QVERIFY2(!sanitizerSpoke(err), err.constData());
    }
};

QTEST_GUILESS_MAIN(TestProgramProcesses)
#include "tst_program_processes.moc"
