#include "apps/velmora_test_app/call_watch.h"
#include "apps/velmora_test_app/composition.h"
#include "apps/velmora_test_app/program_records.h"
#include "apps/velmora_test_app/real_board.h"
#include "apps/velmora_test_app/scripted_run.h"
#include "apps/velmora_test_app/station_run.h"
#include "apps/velmora_test_app/test_app_command_line.h"
#include "apps/velmora_test_app/test_list.h"
#include "apps/velmora_test_app/virtual_operator.h"
#include "components/pc_serial_port/pc_serial_port.h"
#include "components/virtual_board/bench/virtual_bench.h"
#include "kits/formkit/message_presenter.h"
#include "kits/programkit/placement.h"
#include "kits/programkit/program_identity.h"
#include "kits/programkit/qt_messages.h"
#include "kits/programkit/signal_ending.h"
#include "kits/programkit_core/timing.h"
#include "windows/test_panel/main_panel.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr const char* kStandardOutputWrite = "a write to standard output";
// How long the program has to end in order after a signal.
constexpr std::chrono::seconds kOrderlyEndBound{3};

QString signalWord(int signal)
{
    const char* abbreviation = ::sigabbrev_np(signal);
    return abbreviation ? QStringLiteral("SIG") + QLatin1String(abbreviation)
                        : QStringLiteral("signal %1").arg(signal);
}

// What did not return, in the words of the program's last line.
QString stuckCallWords(const char* call)
{
    if (call == kStandardOutputWrite)
        return QStringLiteral("%1 did not return").arg(QLatin1String(call));
    return QStringLiteral("the board call %1 did not return").arg(QLatin1String(call));
}

// What the program does when a board driver library ends it (exit) inside an operation.
std::function<void(const char* call)> g_exitInsideCall;

extern "C" void onExitInsideCall()
{
    if (const char* call = callwatch::inProgress();
        call && call != kStandardOutputWrite && g_exitInsideCall)
        g_exitInsideCall(call);
}

// Set once the program's end is taken over from a GUI thread that is stuck (it may be stuck
// inside stdout's own lock): lines go straight to the descriptor then, and only where it
// takes them at once.
std::atomic<bool> g_lastWords{false};

void writeAtOnce(int descriptor, const QByteArray& bytes)
{
    pollfd out{descriptor, POLLOUT, 0};
    if (::poll(&out, 1, 0) == 1 && (out.revents & POLLOUT) != 0)
        (void)!::write(descriptor, bytes.constData(), size_t(bytes.size()));
}

// A line at a time, so that a job's log shows each test as it ends.
void writeLine(std::FILE* stream, const QString& line)
{
    if (g_lastWords) {
        writeAtOnce(stream == stdout ? STDOUT_FILENO : STDERR_FILENO, line.toUtf8() + '\n');
        return;
    }
    if (stream == stdout) {
        // A reader that does not read holds the write here.
        const callwatch::Scope writing(kStandardOutputWrite);
        formkit::writeStandardOutput(line.toUtf8() + '\n');
        return;
    }
    std::fprintf(stream, "%s\n", line.toUtf8().constData());
    std::fflush(stream);
}

// The windows, the bench and the records, until the program ends; its exit status.
// Everything they hold is let go on the way out.
int runProgram(QApplication& app, const TestAppOptions& options,
               const formkit::ProgramIdentity& identity, RealBoard& realBoard,
               const std::optional<StationConfig>& station)
{
    formkit::identifyProgram(QStringLiteral("VelmoraTestApp"),
                             QStringLiteral("org.velmora.VelmoraTestApp"));
    const ScriptedOptions& scripted = options.scripted;

    formkit::MessageBoxPresenter boxes;
    // Nobody is there to close a box in a scripted run: its messages go to standard error.
    std::unique_ptr<ScriptedRun> run;
    formkit::WrittenMessagePresenter written([&run](const QString& line) {
        writeLine(stderr, line);
        if (run)
            run->messageShown(line);
    });
    formkit::MessagePresenter& messages =
        scripted.run ? static_cast<formkit::MessagePresenter&>(written) : boxes;
    formkit::SystemTimeSource time;
    VirtualBench bench(time);
    bench.useRealDevice(1, options.com1Device);
    bench.useRealDevice(2, options.com2Device);
    if (scripted.faultsGiven)
        bench.startWith(scripted.faults);

    records::ProgramRecords::Listener listener;
    records::RecordOptions recorderOptions = options.records;
    ScriptedRun::Settings settings;
    if (scripted.run) {
        settings.tests = scripted.tests;
        settings.json = scripted.json;
        settings.print = [](const QString& line) { writeLine(stdout, line); };
        settings.warn = [](const QString& line) {
            writeLine(stderr, QStringLiteral("VelmoraTestApp: ") + line);
        };
        settings.origin = {identity.name,
                           identity.version,
                           realBoard.named() ? realBoard.recordName() : QStringLiteral("virtual"),
                           QSysInfo::machineHostName(),
                           options.records.station,
                           options.records.boardSerial,
                           options.records.slot};
        if (station) {
            const StationSlot& slot = *station->slot(options.slot.toStdString());
            settings.guidedSkip = guidedSkipReason(slot);
            settings.serialSkip = serialSkipReason(slot);
        }
        // The report covers the whole scripted run, not each Run All in it.
        settings.junitFile = recorderOptions.junitFile;
        recorderOptions.junitFile.clear();
        listener.recorded = [&run](const records::RunRecord& record) { run->testRecorded(record); };
        listener.stageRecorded = [&run](const records::StageRecord& stage) {
            run->stageRecorded(stage);
        };
        listener.programEnding = [&run](const records::Ending& ending) {
            run->programEnding(ending);
        };
        listener.lost = [&run](const QString& problem) { run->recordLost(problem); };
    }
    std::optional<records::ProgramRecords::RealBoardOrigin> realOrigin;
    if (realBoard.named())
        realOrigin = {realBoard.recordName(),
                      [options](int port) { return namedDeviceRoute(port, options).device; }};
    records::ProgramRecords programRecords(recorderOptions, bench, identity.version, realOrigin,
                                           std::move(listener));
    if (scripted.run) {
        settings.keep = [&programRecords](records::RunRecord& record) {
            programRecords.keep(record);
        };
        run = std::make_unique<ScriptedRun>(std::move(settings));
    }
    std::unique_ptr<VirtualOperator> virtualOperator;
    if (scripted.virtualOperator) {
        virtualOperator = std::make_unique<VirtualOperator>(bench.model(), time, scripted.seed);
        // On a station slot the line names its slot, as every other line does.
        QJsonObject seedLine{{QStringLiteral("seed"), qint64(scripted.seed)}};
        if (!options.slot.isEmpty())
            seedLine.insert(QStringLiteral("slot"), options.slot);
        const QString slotPrefix =
            options.slot.isEmpty() ? QString() : options.slot + QStringLiteral(": ");
        writeLine(stdout,
                  scripted.json
                      ? QString::fromUtf8(QJsonDocument(seedLine).toJson(QJsonDocument::Compact))
                      : slotPrefix +
                            QStringLiteral("Virtual operator: seed %1").arg(scripted.seed));
    }
    // The virtual operator answers what the board shows; every other box goes as before.
    std::optional<OperatorAnswers> answers;
    if (virtualOperator && options.visualChecks)
        answers.emplace(messages, *virtualOperator);

    std::optional<int> endedWith;
    MainPanelDeps deps =
        panelOnBench(bench, answers ? static_cast<formkit::MessagePresenter&>(*answers) : messages,
                     time, [&endedWith](int exitCode) {
                         endedWith = exitCode;
                         QCoreApplication::exit(exitCode);
                     });
    const auto watchCalls = [](std::function<std::unique_ptr<BoardDriver>()> create) {
        return [create = std::move(create)] { return callwatch::watched(create()); };
    };
    deps.observer = programRecords.observer();
    deps.visualChecks = options.visualChecks;
    deps.askSerial = options.askSerial;
    deps.serialPattern = options.serialPattern;
    // Declared before the panel, so the panel and its driver go first, the view after them.
    RealBoard::Session realSession;
    if (realBoard.named()) {
        realSession = realBoard.startSession();
        deps.createDriver = realSession.createDriver;
    }
    deps.createDriver = watchCalls(std::move(deps.createDriver));
    if (realBoard.named()) {
        // No virtual cable beside a real board: a port reaches what the user named or nothing.
        deps.serialPort = std::make_unique<PcSerialPort>(
            [options](int port) { return namedDeviceRoute(port, options); });
    }

    MainPanel panel(std::move(deps));
    formkit::scrollWhenLargerThanScreen(&panel);
    formkit::SignalEnding signalEnding(&panel);
    // The runs going on are recorded as ended by the signal before anything else happens.
    signalEnding.setOnSignal(
        [&programRecords](int signal) { programRecords.endedBySignal(signal); });
    if (run)
        run->setSignalPending([&signalEnding] { return signalEnding.hasUnreadSignal(); });
    // The GUI thread may be stuck where the signal cannot reach it (a board call, a write to a
    // reader that does not read): the report and the status still come.
    signalEnding.setStuckEnding(kOrderlyEndBound, [&run](int signal) {
        const char* call = callwatch::takeOver();
        g_lastWords = true;
        const QString what =
            call ? stuckCallWords(call) : QStringLiteral("the program did not end in order");
        writeLine(stderr, QStringLiteral("VelmoraTestApp: ended by %1: %2 within %3 s")
                              .arg(signalWord(signal), what)
                              .arg(kOrderlyEndBound.count()));
        // With the GUI thread held where it is, its run is ours to finish.
        if (call && run) {
            records::Ending ending(records::Ending::Kind::Signal);
            ending.signal = signal;
            ending.signalName = signalWord(signal);
            run->cutShort(ending, QStringLiteral("ended by %1: %2").arg(signalWord(signal), what),
                          128 + signal);
        }
    });
    // A library that ends the program inside its operation: the run did not finish, and
    // says so. What it refers to goes with this function, and so does the handler's work.
    struct LetGo
    {
        ~LetGo() { g_exitInsideCall = nullptr; }
    } letGo;
    g_exitInsideCall = [&run](const char* call) {
        g_lastWords = true;
        const QString what = QStringLiteral("the board driver ended the program inside its %1 call")
                                 .arg(QLatin1String(call));
        writeLine(stderr, QStringLiteral("VelmoraTestApp: ") + what);
        int status = kScriptedRunFailed;
        if (run) {
            records::Ending ending(records::Ending::Kind::FatalError);
            ending.description = what;
            status = run->cutShort(ending, what, kScriptedRunFailed);
        }
        std::fflush(stderr);
        ::_exit(status);
    };
    // What writing the report first makes (Qt's date formats, say) is made now, before the
    // handler: exit() destroys what was made after it before running it.
    if (run) {
        const ScriptedRun::Report report = run->junitReport();
        (void)records::junitReport(report.record, report.naming);
        (void)records::toLine(report.record);
    }
    std::atexit(onExitInsideCall);
    panel.load();
    const auto ended = [&run](int status) { return run ? run->finish(status) : status; };
    // An exit asked for before the event loop runs would be lost.
    if (endedWith)
        return ended(*endedWith);
    if (!realBoard.named())
        bench.showBeside(&panel);
    else if (realSession.view)
        formkit::showBeside(realSession.view.get(), &panel);
    if (virtualOperator)
        virtualOperator->watch(&panel);
    if (run)
        run->start(&panel, [&panel](int exitStatus) { panel.requestClose(exitStatus); });
    const int status = ended(signalEnding.exitStatus(app.exec()));
    signalEnding.endedInOrder();
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    formkit::holdClosedStandardStreams();
    const formkit::ProgramIdentity identity = testAppIdentity();
    TestAppOptions options;
    if (const auto outcome = readTestAppCommandLine(formkit::argumentsOf(argc, argv), &options);
        !outcome.run)
        return formkit::putOut(outcome, identity.name);
    // A reader that went away (`| head`) is an output error like any other, told once at the
    // end, not a signal that ends a run before its records and report are written.
    std::signal(SIGPIPE, SIG_IGN);
    // Neither the list of tests nor the history opens a window, so they need no display.
    if (options.listTests) {
        std::fputs(scriptedTestList(options.records.json).toUtf8().constData(), stdout);
        return formkit::finishStandardOutput(identity.name, 0);
    }
    if (!options.records.historyFolder.isEmpty())
        return records::answerHistory(options.records);
    // Records and a report that a scripted run cannot keep are found before its first test.
    if (const QString problem =
            options.scripted.run ? records::unkeptRecordsProblem(options.records) : QString();
        !problem.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(identity.name), qPrintable(problem));
        return formkit::kUsageExitCode;
    }
    // A station file that cannot be used is refused before any slot runs or window opens.
    std::optional<StationConfig> station;
    if (!options.stationConfig.isEmpty()) {
        StationReading reading = readStationConfig(options.stationConfig.toStdString());
        if (!reading.station) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(identity.name), reading.error.c_str());
            return formkit::kUsageExitCode;
        }
        station = std::move(reading.station);
        if (options.slot.isEmpty()) {
            // Every slot at once, each a VelmoraTestApp of its own: no window here.
            formkit::ApplicationArguments qtArguments(options.qtArguments);
            QCoreApplication app(qtArguments.argc(), qtArguments.argv());
            const int status = runStation(*station, QCoreApplication::applicationFilePath(),
                                          formkit::argumentsOf(argc, argv).mid(1), options);
            return formkit::finishStandardOutput(identity.name, status);
        }
        if (const QString problem = useStationSlot(*station, &options); !problem.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(identity.name), qPrintable(problem));
            return formkit::kUsageExitCode;
        }
    }
    // The map and the library are read before any window, so a bad one opens none.
    RealBoard realBoard;
    if (const std::string error = realBoard.prepare(options); !error.empty()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(identity.name), error.c_str());
        return formkit::kUsageExitCode;
    }
    // Only the program's own lines reach a scripted run's standard error.
    if (options.scripted.run)
        formkit::keepQtMessagesOff();
    const bool displayTried =
        runScriptedOffscreenWithoutDisplay(options.scripted, options.qtArguments);
    formkit::ApplicationArguments qtArguments(options.qtArguments);
    std::optional<formkit::DisplayOpening> opening(std::in_place, identity.name);
    QApplication app(qtArguments.argc(), qtArguments.argv());
    opening.reset();
    if (displayTried)
        if (const QString line = offscreenFallbackLine(); !line.isEmpty())
            writeLine(stderr, identity.name + QStringLiteral(": ") + line);
    const int status = runProgram(app, options, identity, realBoard, station);
    // A scripted run has written all it had to write and let its windows and board go; the
    // window system's own teardown, a third of a short run's time, is left to the system.
    if (options.scripted.run) {
        // Its lines are its verdict: one that could not be written fails the run.
        const int finished = formkit::finishStandardOutput(identity.name, status);
        std::fflush(stderr);
        std::_Exit(finished);
    }
    return status;
}
