// A signal ends each program as closing its window does. The test runs itself a second time as
// the program (the real window, the real message boxes, the real event loop and signal
// handling, a recording component that prints each call) and signals that child at the
// moment that matters: inside a run-all wait, inside a message box.

#include "apps/velmora_test_app/composition.h"
#include "apps/velmora_test_app/program_records.h"
#include "components/virtual_board/bench/virtual_bench.h"
#include "components/virtual_board/model/board_model.h"
#include "fake_serial_port.h"
#include "kits/formkit/message_presenter.h"
#include "kits/programkit/signal_ending.h"
#include "kits/programkit_core/timing.h"
#include "panel_controls.h"
#include "recording_board.h"
#include "recording_sdram.h"
#include "windows/memprobe_panel/panel1.h"
#include "windows/test_panel/main_panel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

const char kChildFlag[] = "--signal-child";

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Says "ready" once, the first time ready() holds, looking every 20 ms.
void sayReadyWhen(QObject* context, std::function<bool()> ready)
{
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context, [poll, ready = std::move(ready)] {
        if (!ready())
            return;
        poll->stop();
        say(QStringLiteral("ready"));
    });
    poll->start(20);
}

int panelInRunAll(int argc, char** argv)
{
    QApplication app(argc, argv);
    auto script = BoardScript::create();
    script->onCall = [](const QString& call) { say(QStringLiteral("call ") + call); };
    formkit::SystemTimeSource time;
    formkit::MessageBoxPresenter messages;
    MainPanelDeps deps;
    deps.createDriver = script->factory();
    deps.messages = &messages;
    deps.time = &time;
    deps.serialPort = std::make_unique<FakeSerialPort>();
    deps.endProgram = [](int code) { QCoreApplication::exit(code); };
    MainPanel panel(std::move(deps));
    formkit::SignalEnding ending(&panel);
    panel.load();
    QTimer::singleShot(0, &panel, [&panel] { named<QPushButton>(panel, "btnRunAll")->click(); });
    // The guided button test waits five seconds for a press that never comes.
    sayReadyWhen(&panel, [&panel] { return panel.state().buttonTestActive != 0; });
    const int status = ending.exitStatus(QApplication::exec());
    say(QStringLiteral("ended"));
    return status;
}

// The program as main composes it with --record folder, in Run All on the virtual bench, when
// the board is pulled out of its slot: before the signal comes, so that the fatal-error report
// is open when it does ("pull-first"), or as the signal is read ("pull-on-signal"), so that
// the board's last call fails while the window closes and the report opens then.
int panelOnPulledBoard(int argc, char** argv, const QByteArray& when, const QString& folder)
{
    QApplication app(argc, argv);
    formkit::SystemTimeSource time;
    formkit::MessageBoxPresenter messages;
    VirtualBench bench(time);
    records::RecordOptions recordOptions;
    recordOptions.recordFolder = folder;
    records::ProgramRecords programRecords(recordOptions, QStringLiteral("1.8"),
                                           records::ProgramRecords::benchOrigin(bench));
    programRecords.watchFaults(bench);
    MainPanelDeps deps =
        panelOnBench(bench, messages, time, [](int code) { QCoreApplication::exit(code); });
    deps.observer = programRecords.observer();
    MainPanel panel(std::move(deps));
    formkit::SignalEnding ending(&panel);
    const auto pull = [&bench] {
        virtualboard::BoardFaults faults = bench.model().faults();
        faults.pulled = true;
        bench.model().setFaults(faults);
    };
    ending.setOnSignal([&](int signal) {
        programRecords.endedBySignal(signal);
        if (when == "pull-on-signal")
            pull();
    });
    panel.load();
    bench.showBeside(&panel);
    auto* runAll = panel.findChild<QPushButton*>(QStringLiteral("btnRunAll"));
    QTimer::singleShot(0, runAll, &QPushButton::click);
    if (when == "pull-first") {
        // Inside the run's first wait.
        QTimer::singleShot(0, &panel, pull);
        sayReadyWhen(&panel, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return false;
            // The driver's message comes first and the report waits for it: read and closed.
            if (box->text().startsWith(QLatin1String("The Velmora board has been removed"))) {
                box->accept();
                return false;
            }
            return box->text().startsWith(QLatin1String("Error 19 "));
        });
    } else {
        sayReadyWhen(&panel, [runAll] { return !runAll->isEnabled(); });
    }
    const int status = ending.exitStatus(QApplication::exec());
    say(QStringLiteral("ended"));
    return status;
}

int memProbeInMessageBox(int argc, char** argv, bool componentMessage)
{
    QApplication app(argc, argv);
    SdramScript script;
    script.during = [&script, componentMessage](const QString& call) {
        say(QStringLiteral("call ") + call);
        if (componentMessage && call.startsWith(QLatin1String("ReadBlock")))
            script.messageHandler("The SDRAM is warm.", "VirtualSdram");
    };
    formkit::MessageBoxPresenter messages;
    Panel1Deps deps;
    deps.createSdram = [&script](const Panel1Deps::AskUser&) {
        return std::make_unique<RecordingSdram>(script);
    };
    deps.messages = &messages;
    deps.endProgram = [](int code) { QCoreApplication::exit(code); };
    panel1 window(std::move(deps));
    formkit::SignalEnding ending(&window);
    window.load();
    window.show();
    const char* button = componentMessage ? "btnRead" : "btnHelp";
    QTimer::singleShot(0, &window, [&window, button] {
        window.findChild<QPushButton*>(QLatin1String(button))->click();
    });
    sayReadyWhen(&window, [] { return QApplication::activeModalWidget() != nullptr; });
    const int status = ending.exitStatus(QApplication::exec());
    say(QStringLiteral("ended"));
    return status;
}

// A window that counts how often it is closed.
class CountedWindow : public QWidget
{
public:
    std::function<void()> onClose;
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closes;
        if (onClose)
            onClose();
        event->accept();
    }
};

// The handler this process has for a signal.
void (*handlerOf(int signal))(int)
{
    struct sigaction now
    {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

// Starts this test as the program in scene (with args), sends it signal once it says it is
// ready, and waits for its end; false, with what it printed in out, when it never got ready or
// never ended.
bool signalledWhenReady(QProcess& child, const QStringList& args, int signal, QByteArray* out)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList{kChildFlag} + args);
    if (!child.waitForStarted())
        return false;
    QDeadlineTimer deadline(60000);
    while (!out->contains("ready\n") && child.state() == QProcess::Running &&
           !deadline.hasExpired()) {
        child.waitForReadyRead(200);
        *out += child.readAllStandardOutput();
    }
    if (!out->contains("ready\n"))
        return false;
    ::kill(pid_t(child.processId()), signal);
    const bool ended = child.waitForFinished(30000);
    *out += child.readAllStandardOutput();
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    return ended;
}

} // namespace

class TestSignalEnding : public QObject
{
    Q_OBJECT

private slots:
    // In this process, with the program's end replaced by a record of it.
    void firstSignalClosesTheWindowOnceAndDecidesTheStatus()
    {
        CountedWindow window;
        QList<int> ends;
        const std::array endingSignals = {SIGINT, SIGTERM, SIGHUP};
        std::array<void (*)(int), 3> before{};
        for (std::size_t i = 0; i < endingSignals.size(); ++i)
            before[i] = handlerOf(endingSignals[i]);
        {
            formkit::SignalEnding ending(&window, [&ends](int code) { ends << code; });
            QVERIFY(ending.isActive());
            for (std::size_t i = 0; i < endingSignals.size(); ++i)
                QVERIFY(handlerOf(endingSignals[i]) != before[i]);
            QCOMPARE(ending.exitStatus(0), 0);
            ::raise(SIGHUP);
            ::raise(SIGTERM);
            // Nothing happens inside the handler: only when events are handled.
            QCOMPARE(window.closes, 0);
            QTRY_COMPARE(ends, QList<int>{128 + SIGHUP});
            QCOMPARE(window.closes, 1);
            ::raise(SIGINT);
            QVERIFY(ending.hasUnreadSignal());
            // Read and dropped once the pipe is empty again.
            QTRY_VERIFY(!ending.hasUnreadSignal());
            QCOMPARE(ends, QList<int>{128 + SIGHUP});
            QCOMPARE(window.closes, 1);
            QCOMPARE(ending.exitStatus(0), 128 + SIGHUP);
        }
        // Gone, it gives the signals back to the handlers they had.
        for (std::size_t i = 0; i < endingSignals.size(); ++i)
            QVERIFY(handlerOf(endingSignals[i]) == before[i]);
    }

    // As under nohup: a signal ignored before is left ignored, and comes back so.
    void ignoredSignalStaysIgnored()
    {
        CountedWindow window;
        QList<int> ends;
        struct sigaction ignore
        {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        struct sigaction before
        {};
        ::sigaction(SIGHUP, &ignore, &before);
        {
            formkit::SignalEnding ending(&window, [&ends](int code) { ends << code; });
            QVERIFY(ending.isActive());
            QVERIFY(handlerOf(SIGHUP) == SIG_IGN);
            QVERIFY(handlerOf(SIGTERM) != SIG_DFL);
            ::raise(SIGHUP);
            QVERIFY(!ending.hasUnreadSignal());
            ::raise(SIGTERM);
            QTRY_COMPARE(ends, QList<int>{128 + SIGTERM});
            QCOMPARE(window.closes, 1);
        }
        QVERIFY(handlerOf(SIGHUP) == SIG_IGN);
        ::sigaction(SIGHUP, &before, nullptr);
    }

    void messageBoxReturnsBeforeTheWindowCloses()
    {
        CountedWindow window;
        QStringList order;
        window.onClose = [&order] { order << QStringLiteral("window closed"); };
        formkit::SignalEnding ending(&window,
                                     [&order](int code) { order << QString::number(code); });
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("MemProbe"), QStringLiteral("text"),
                        QMessageBox::Ok, &window);
        QTimer::singleShot(0, &box, [] { ::raise(SIGTERM); });
        box.exec();
        order << QStringLiteral("box returned");
        QTRY_COMPARE(order, (QStringList{QStringLiteral("box returned"),
                                         QStringLiteral("window closed"), QStringLiteral("143")}));
        QCOMPARE(window.closes, 1);
    }

    void signalEndsTheProgramInOrder_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("close");
        QTest::newRow("run-all wait, SIGTERM") << "run-all" << SIGTERM << "CloseBoard";
        QTest::newRow("run-all wait, SIGINT") << "run-all" << SIGINT << "CloseBoard";
        QTest::newRow("run-all wait, SIGHUP") << "run-all" << SIGHUP << "CloseBoard";
        QTest::newRow("MemProbe help box, SIGTERM") << "help-box" << SIGTERM << "CloseSdram";
        QTest::newRow("MemProbe component message, SIGTERM")
            << "component-message" << SIGTERM << "CloseSdram";
        QTest::newRow("MemProbe component message, SIGINT")
            << "component-message" << SIGINT << "CloseSdram";
    }
    void signalEndsTheProgramInOrder()
    {
        QFETCH(QString, scene);
        QFETCH(int, signal);
        QFETCH(QString, close);

        QProcess child;
        QByteArray out;
        QVERIFY2(signalledWhenReady(child, {scene}, signal, &out), out.constData());
        const QByteArray err = child.readAllStandardError();

        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 128 + signal);
        const QStringList lines = QString::fromLocal8Bit(out).split('\n', Qt::SkipEmptyParts);
        const QStringList calls = lines.filter(QRegularExpression(QStringLiteral("^call ")));
        QCOMPARE(calls.count(QStringLiteral("call ") + close), 1);
        // The component is closed last: no call follows it, however the waits unwound.
        QCOMPARE(calls.last(), QStringLiteral("call ") + close);
        QCOMPARE(lines.last(), QStringLiteral("ended"));
        QVERIFY2(!err.contains("Sanitizer") && !err.contains("runtime error"), err.constData());
    }

    // A board pulled during Run All: whatever box is open when the signal comes, or opens
    // while the window closes, the fatal-error report included, the program ends in order,
    // with the signal's status and the run on record.
    void signalEndsTheProgramAfterABoardPull_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<int>("signal");
        QTest::newRow("fatal report open, SIGTERM") << "pull-first" << SIGTERM;
        QTest::newRow("fatal report open, SIGINT") << "pull-first" << SIGINT;
        QTest::newRow("report opens while closing, SIGTERM") << "pull-on-signal" << SIGTERM;
        QTest::newRow("report opens while closing, SIGHUP") << "pull-on-signal" << SIGHUP;
    }
    void signalEndsTheProgramAfterABoardPull()
    {
        QFETCH(QString, when);
        QFETCH(int, signal);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess child;
        QByteArray out;
        QVERIFY2(signalledWhenReady(child, {QStringLiteral("pulled-board"), when, folder.path()},
                                    signal, &out),
                 out.constData());
        const QByteArray err = child.readAllStandardError();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 128 + signal);
        QVERIFY(out.endsWith("ended\n"));
        QVERIFY2(!err.contains("Sanitizer") && !err.contains("runtime error"), err.constData());

        QFile records(folder.filePath(QStringLiteral("records.jsonl")));
        QVERIFY(records.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = records.readAll().split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().isEmpty());
        const QJsonObject record = QJsonDocument::fromJson(lines.first()).object();
        QCOMPARE(record.value(QStringLiteral("test")).toString(), QStringLiteral("run_all"));
    }
};

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], kChildFlag) == 0) {
        const QByteArray scene = argv[2];
        QStringList rest;
        for (int i = 3; i < argc; ++i)
            rest << QString::fromLocal8Bit(argv[i]);
        argc = 1;
        if (scene == "run-all")
            return panelInRunAll(argc, argv);
        if (scene == "pulled-board" && rest.size() == 2)
            return panelOnPulledBoard(argc, argv, rest[0].toLatin1(), rest[1]);
        return memProbeInMessageBox(argc, argv, scene == "component-message");
    }
    QApplication app(argc, argv);
    TestSignalEnding test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_signal_ending.moc"
