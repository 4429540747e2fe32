// The installed programs as a user starts them: what the command line prints, where, with
// which exit status, and how a signal ends them.

#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "fake_card.h"

#include <csignal>
#include <unistd.h>

namespace {

struct Run
{
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
};

// The outputFile that starts a program with its standard output closed.
const QString kClosedOutput = QStringLiteral("(closed)");

// env: changes to the test's own environment; an empty value removes the variable.
// outputFile, if given, is the program's standard output.
Run runProgram(const QString& program, const QStringList& args,
               const QMap<QString, QString>& env = {}, const QString& outputFile = {})
{
    QProcess process;
    if (outputFile == kClosedOutput)
        process.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
    else if (!outputFile.isEmpty())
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

// An X server of its own on a free display, for as long as it lives.
class XServer
{
public:
    // Empty when it came up, else why not.
    QString start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return QStringLiteral("Xvfb is not installed (scripts/setup.sh installs xvfb)");
        // Two servers choosing at once can take one display: one chooses at a time.
        QLockFile choosing(QDir::temp().filePath(QStringLiteral("velmora-xvfb-display.lock")));
        if (!choosing.lock())
            return QStringLiteral("no lock for choosing a display");
        m_x.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp"});
        QByteArray number;
        QElapsedTimer waited;
        waited.start();
        while (!number.contains('\n') && waited.elapsed() < 10000) {
            if (!m_x.waitForReadyRead(200) && m_x.state() == QProcess::NotRunning)
                return QStringLiteral("Xvfb ended");
            number += m_x.readAllStandardOutput();
        }
        if (!number.contains('\n'))
            return QStringLiteral("Xvfb gave no display in 10 s");
        m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        return {};
    }
    QString display() const { return m_display; }
    ~XServer()
    {
        m_x.terminate();
        if (!m_x.waitForFinished(5000))
            m_x.kill();
        m_x.waitForFinished();
    }

private:
    QProcess m_x;
    QString m_display;
};

// The program's arguments for a board: the virtual one, a card on a fake device folder, a
// card whose folder is not there (no board), the test's board driver library.
QStringList boardArguments(const QString& program, const QString& board, const FakeCard& card)
{
    QStringList args;
    const QString folder = QString::fromStdString(card.folder.string());
    if (board == QLatin1String("pci") || board == QLatin1String("absent pci")) {
        // The folder's name is a device address; one beside it that is not there.
        args << QStringLiteral("--pci")
             << (board == QLatin1String("pci") ? folder : folder.left(folder.size() - 1) + "7");
        if (program == QLatin1String("VelmoraTestApp"))
            args << QStringLiteral("--board-map") << QString::fromStdString(card.writeMap());
    } else if (board == QLatin1String("library")) {
        args << QStringLiteral("--board-driver") << QStringLiteral(TEST_BOARD_LIBRARY);
    }
    return args;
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
    // take it (a full disk, a closed one) is a failure, told on standard error with the
    // write's own reason.
    void answerThatCannotBeWrittenFails_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("reason");
        const QString full = QStringLiteral("/dev/full");
        const QString noSpace = QStringLiteral("No space left on device");
        const QString badFile = QStringLiteral("Bad file descriptor");
        QTest::newRow("help, full") << "VelmoraTestApp" << QStringList{"--help"} << full << noSpace;
        QTest::newRow("version, full") << "MemProbe" << QStringList{"--version"} << full << noSpace;
        QTest::newRow("history, full")
            << "VelmoraTestApp" << QStringList{"--history", "."} << full << noSpace;
        QTest::newRow("help, closed")
            << "VelmoraTestApp" << QStringList{"--help"} << kClosedOutput << badFile;
        QTest::newRow("history, closed")
            << "VelmoraTestApp" << QStringList{"--history", "."} << kClosedOutput << badFile;
        // Every test, the retention test without its hold on the system clock.
        const QStringList memtest{"--memtest", "--hold", "0"};
        QTest::newRow("memory test, full") << "MemProbe" << memtest << full << noSpace;
        QTest::newRow("memory test, closed") << "MemProbe" << memtest << kClosedOutput << badFile;
        // The run's lines are written one at a time, with much between them that sets errno.
        QTest::newRow("scripted run, full")
            << "VelmoraTestApp" << QStringList{"--run", "led", "-platform", "offscreen"} << full
            << noSpace;
        QTest::newRow("scripted run, closed")
            << "VelmoraTestApp" << QStringList{"--run", "led", "-platform", "offscreen"}
            << kClosedOutput << badFile;
    }
    void answerThatCannotBeWrittenFails()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(QString, output);
        QFETCH(QString, reason);
        QMap<QString, QString> env = kNoDisplay;
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir::tempPath());
        const Run run = runProgram(programPath(program), args, env, output);
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QVERIFY(run.exitCode != 0);
        QCOMPARE(QString::fromLocal8Bit(run.err),
                 QStringLiteral("%1: cannot write to standard output: %2\n").arg(program, reason));
    }

    // With no display to open, a window program says so in one line and how to run it
    // without one (Qt alone aborts); a scripted run needs none and goes on offscreen.
    void noDisplayIsOneLine_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        const QString how =
            QStringLiteral("; run it on a desktop, under xvfb-run, or with -platform offscreen");
        // A display number and a socket name nothing answers on.
        const QString dead = QStringLiteral(":4093");
        const QString deadWayland = QStringLiteral("velmora-no-such-display");
        for (const char* program : {"VelmoraTestApp", "MemProbe"}) {
            const QString name = QString::fromLatin1(program);
            QTest::addRow("%s, no display named", program)
                << name << QStringList() << QString() << QString() << 1
                << name +
                       ": no display could be opened (neither DISPLAY nor WAYLAND_DISPLAY "
                       "is set)" +
                       how;
            QTest::addRow("%s, a display that is not there", program)
                << name << QStringList() << dead << QString() << 1
                << name + ": no display could be opened (DISPLAY=:4093)" + how;
            QTest::addRow("%s, a Wayland display that is not there", program)
                << name << QStringList() << QString() << deadWayland << 1
                << name + ": no display could be opened (WAYLAND_DISPLAY=" + deadWayland + ")" +
                       how;
        }
        QTest::newRow("scripted run, a display that is not there")
            << "VelmoraTestApp" << QStringList{"--run", "led"} << dead << QString() << 0
            << "VelmoraTestApp: the display (DISPLAY=:4093) could not be opened; the run goes "
               "on offscreen";
        QTest::newRow("scripted run, a Wayland display that is not there")
            << "VelmoraTestApp" << QStringList{"--run", "led"} << QString() << deadWayland << 0
            << "VelmoraTestApp: the display (WAYLAND_DISPLAY=" + deadWayland +
                   ") could not be opened; the run goes on offscreen";
    }
    void noDisplayIsOneLine()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        QMap<QString, QString> env = kNoDisplay;
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland);
        const Run run = runProgram(programPath(program), args, env);
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(QString::fromLocal8Bit(run.err), error + QLatin1Char('\n'));
        if (exitCode == 0)
            QVERIFY2(run.out.startsWith("LED ... pass"), run.out.constData());
        else
            QVERIFY2(run.out.isEmpty(), run.out.constData());
    }

    // A scripted run's standard error carries the program's lines only, not Qt's notes (no
    // runtime folder, a platform's limits); a developer lets them through by a switch.
    void scriptedRunKeepsQtLinesOff_data()
    {
        QTest::addColumn<QString>("qtMessages");
        QTest::addColumn<bool>("qtLinesShown");
        QTest::newRow("by default") << QString() << false;
        QTest::newRow("VELMORA_QT_MESSAGES=1") << QStringLiteral("1") << true;
    }
    void scriptedRunKeepsQtLinesOff()
    {
        QFETCH(QString, qtMessages);
        QFETCH(bool, qtLinesShown);
        QMap<QString, QString> env = kNoDisplay;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELMORA_QT_MESSAGES"), qtMessages);
        const Run run =
            runProgram(programPath(QStringLiteral("VelmoraTestApp")), {"--run", "led"}, env);
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith("LED ... pass"), run.out.constData());
        QCOMPARE(run.err.contains("XDG_RUNTIME_DIR"), qtLinesShown);
        if (!qtLinesShown)
            QVERIFY2(run.err.isEmpty(), run.err.constData());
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
        // The board the program runs on: the virtual one, a card on a fake device folder, a
        // card whose folder is not there (no board), the test's board driver library.
        QTest::addColumn<QString>("board");
        for (const char* program : {"VelmoraTestApp", "MemProbe"}) {
            for (const char* board : {"virtual", "pci", "absent pci"}) {
                for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
                    QTest::addRow("%s, %s board, signal %d", program, board, signal)
                        << QString::fromLatin1(program) << QStringList() << signal << true << false
                        << QString::fromLatin1(board);
                }
            }
            QTest::addRow("%s under nohup, SIGHUP then SIGTERM", program)
                << QString::fromLatin1(program) << QStringList() << SIGTERM << true << true
                << "virtual";
        }
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            QTest::addRow("VelmoraTestApp, library board, signal %d", signal)
                << "VelmoraTestApp" << QStringList() << signal << true << false << "library";
        }
        QTest::newRow("VelmoraTestApp with a named device, SIGTERM")
            << "VelmoraTestApp" << QStringList{"--com1", "/dev/velmora-no-such-port"} << SIGTERM
            << true << false << "virtual";
        QTest::newRow("VelmoraTestApp -platform offscreen, SIGTERM")
            << "VelmoraTestApp" << QStringList{"-platform", "offscreen"} << SIGTERM << false
            << false << "virtual";
        QTest::newRow("MemProbe with --platform after its own option, SIGTERM")
            << "MemProbe" << QStringList{"--pci=/no/such/device", "--platform", "offscreen"}
            << SIGTERM << false << false << "virtual";
    }
    void signalEndsTheProgram()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(int, signal);
        QFETCH(bool, platformFromEnvironment);
        QFETCH(bool, underNohup);
        QFETCH(QString, board);
        FakeCard card;
        args << boardArguments(program, board, card);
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

    // Closing the main window as a window manager's close button does ends the program with
    // 0, on every board, its windows let go before the application.
    void closingTheWindowEndsTheProgram_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("board");
        QTest::addColumn<QString>("title");
        // The driver's message shown at the start with no board, closed first as a user
        // would close it; empty when none comes.
        QTest::addColumn<QString>("box");
        for (const char* board : {"virtual", "pci", "absent pci", "library"}) {
            QTest::addRow("VelmoraTestApp, %s board", board)
                << "VelmoraTestApp" << QString::fromLatin1(board) << "Velmora PCI Test Panel"
                << (qstrcmp(board, "absent pci") == 0 ? "Message from PCI board driver" : "");
        }
        for (const char* board : {"virtual", "pci", "absent pci"}) {
            QTest::addRow("MemProbe, %s board", board)
                << "MemProbe" << QString::fromLatin1(board) << "SDRAM Demo Version"
                << (qstrcmp(board, "absent pci") == 0 ? "PCI SDRAM" : "");
        }
    }
    void closingTheWindowEndsTheProgram()
    {
        QFETCH(QString, program);
        QFETCH(QString, board);
        QFETCH(QString, title);
        QFETCH(QString, box);
        XServer x;
        if (const QString problem = x.start(); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        FakeCard card;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = kNoDisplay.begin(); it != kNoDisplay.end(); ++it)
            env.remove(it.key());
        env.insert(QStringLiteral("DISPLAY"), x.display());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir::tempPath());
        env.insert(QStringLiteral("QT_LOGGING_RULES"), kPaintLogRule);
        env.insert(QStringLiteral("LSAN_OPTIONS"),
                   QStringLiteral("suppressions=%1").arg(QStringLiteral(X11_LEAKS)));
        process.setProcessEnvironment(env);
        process.start(programPath(program), boardArguments(program, board, card));
        QVERIFY(process.waitForStarted());
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += process.readAllStandardError()).contains(kPaintLogLine),
                                 30000);
        const auto close = [&x, &process](const QString& windowTitle) {
            QProcess closer;
            QProcessEnvironment closerEnv = QProcessEnvironment::systemEnvironment();
            closerEnv.insert(QStringLiteral("DISPLAY"), x.display());
            closer.setProcessEnvironment(closerEnv);
            closer.start(
                QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(CLOSE_WINDOW), QString::number(process.processId()), windowTitle});
            return closer.waitForFinished(30000) ? closer.exitCode() : -1;
        };
        // A window comes once it is mapped, the box once the driver's message is delivered,
        // both after the first paint: asked again until it is there.
        // The closer's last answer: 1 while no such window is there.
        int answer = -1;
        const auto closeOnceThere = [&close, &answer](const QString& windowTitle) {
            for (int tries = 0; tries < 60; ++tries) {
                if ((answer = close(windowTitle)) == 0)
                    return true;
                QTest::qWait(500);
            }
            return false;
        };
        if (!box.isEmpty())
            QVERIFY2(closeOnceThere(box),
                     qPrintable(QStringLiteral("%1: %2").arg(box).arg(answer)));
        QVERIFY2(closeOnceThere(title),
                 qPrintable(QStringLiteral("%1 on %4: %2, the program %3")
                                .arg(title)
                                .arg(answer)
                                .arg(process.state() == QProcess::NotRunning
                                         ? QStringLiteral("ended with %1").arg(process.exitCode())
                                         : QStringLiteral("runs"))
                                .arg(x.display())));
        // Asked again until it goes: a window under a box that is still closing stays.
        for (int tries = 0; tries < 30 && !process.waitForFinished(1000); ++tries)
            close(title);
        QCOMPARE(process.state(), QProcess::NotRunning);
        err += process.readAllStandardError();
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(!sanitizerSpoke(err), err.constData());
    }
};

QTEST_GUILESS_MAIN(TestProgramProcesses)
#include "tst_program_processes.moc"
