#include "apps/velmora_test_app/test_app_program.h"

#include "apps/velmora_test_app/board_source.h"
#include "apps/velmora_test_app/call_watch.h"
#include "apps/velmora_test_app/program_records.h"
#include "apps/velmora_test_app/scripted_run.h"
#include "apps/velmora_test_app/virtual_operator.h"
#include "components/board_call_log/board_call_log.h"
#include "components/pc_serial_port/pc_serial_port.h"
#include "components/virtual_board/bench/virtual_bench.h"
#include "kits/formkit/message_presenter.h"
#include "kits/programkit/first_exposure.h"
#include "kits/programkit/placement.h"
#include "kits/programkit/signal_ending.h"
#include "kits/programkit_core/command_line.h"
#include "kits/programkit_core/timing.h"
#include "records/vocabulary.h"
#include "windows/test_details/details_feed.h"
#include "windows/test_details/details_window.h"
#include "windows/test_panel/main_panel.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

QString testTitle(TestObserver::Test test)
{
    switch (test) {
    case TestObserver::Test::Led:
        return QStringLiteral("LED");
    case TestObserver::Test::SevenSegment:
        return QStringLiteral("Display");
    case TestObserver::Test::Serial:
        return QStringLiteral("Serial");
    case TestObserver::Test::RunAll:
        break;
    }
    return QStringLiteral("Run All");
}

// Between the details window's feed and the records: names the test under way on the call
// log, and gives the ports the person chose as the next test starts, never during one.
class DetailsHook final : public TestObserver
{
public:
    DetailsHook(TestObserver* inner, calllog::BoardCallLog& log, BoardSource& board)
        : m_inner(inner), m_log(log), m_board(board)
    {}

    void choosePort(int port, const QString& device)
    {
        if (port == 1 || port == 2)
            m_pending[port - 1] = device;
    }

    void testStarted(Test test) override
    {
        if (m_running.isEmpty())
            for (int port = 1; port <= 2; ++port)
                if (std::optional<QString>& chosen = m_pending[port - 1]) {
                    m_board.choosePort(port, *chosen);
                    chosen.reset();
                }
        m_running.append(testTitle(test));
        nameTest();
        if (m_inner)
            m_inner->testStarted(test);
    }
    void testFinished(Verdict verdict) override
    {
        if (m_inner)
            m_inner->testFinished(verdict);
        testEnded();
    }
    void testAbandoned() override
    {
        if (m_inner)
            m_inner->testAbandoned();
        testEnded();
    }
    void stageStarted(Stage stage) override
    {
        m_stage = records::shortTitleOf(stage);
        nameTest();
        if (m_inner)
            m_inner->stageStarted(stage);
    }
    void stageEnded(Stage stage, Verdict verdict, int stateReached) override
    {
        if (m_inner)
            m_inner->stageEnded(stage, verdict, stateReached);
        m_stage.clear();
        nameTest();
    }
    void verdictFound(Stage stage, Verdict verdict) override
    {
        if (m_inner)
            m_inner->verdictFound(stage, verdict);
    }
    void ledToggled(bool litBefore, bool litWritten, bool litReadBack) override
    {
        if (m_inner)
            m_inner->ledToggled(litBefore, litWritten, litReadBack);
    }
    void digitWritten(std::int32_t digit, std::int32_t written, std::int32_t readBack) override
    {
        if (m_inner)
            m_inner->digitWritten(digit, written, readBack);
    }
    void serialLineCounted(const LineCounterReading& before, const LineCounterReading& after,
                           std::optional<double> secondsToLastByte) override
    {
        if (m_inner)
            m_inner->serialLineCounted(before, after, secondsToLastByte);
    }
    void serialChecked(int port, std::int32_t baud, const QByteArray& sent,
                       const QByteArray& received) override
    {
        if (m_inner)
            m_inner->serialChecked(port, baud, sent, received);
    }
    void serialPortFailed(int port, std::int32_t baud, std::int32_t code,
                          const QString& description) override
    {
        if (m_inner)
            m_inner->serialPortFailed(port, baud, code, description);
    }
    void windowClosed() override
    {
        if (m_inner)
            m_inner->windowClosed();
    }
    void fatalError(std::int32_t code, const QString& description) override
    {
        if (m_inner)
            m_inner->fatalError(code, description);
    }

private:
    void testEnded()
    {
        if (!m_running.isEmpty())
            m_running.removeLast();
        m_stage.clear();
        nameTest();
    }
    void nameTest()
    {
        QString name = m_running.isEmpty() ? QString() : m_running.last();
        if (!m_stage.isEmpty() && !name.isEmpty())
            name += QStringLiteral(": ") + m_stage;
        m_log.setTest(name.toStdString());
    }

    TestObserver* m_inner;
    calllog::BoardCallLog& m_log;
    BoardSource& m_board;
    QStringList m_running;
    QString m_stage;
    std::optional<QString> m_pending[2];
};

} // namespace

// Declared in the order each part needs the ones before it: they go in the reverse, the
// windows before what they show, the board's view last but the bench (before the
// application, which the program's caller holds).
struct TestAppProgram::Parts
{
    Parts(const TestAppOptions& given, const formkit::ProgramIdentity& named, Setup made)
        : options(given), identity(named), setup(std::move(made)),
          time(setup.time ? *setup.time : systemTime), written([this](const QString& line) {
              warnLine(line);
              if (run)
                  run->messageShown(line);
          })
    {}

    void printLine(const QString& line)
    {
        if (setup.print)
            setup.print(line);
        else
            writeLine(stdout, line);
    }
    void warnLine(const QString& line)
    {
        if (setup.warn)
            setup.warn(line);
        else
            writeLine(stderr, line);
    }

    TestAppOptions options;
    formkit::ProgramIdentity identity;
    Setup setup;
    formkit::SystemTimeSource systemTime;
    formkit::TimeSource& time;
    double startedAt = 0;
    formkit::MessageBoxPresenter boxes;
    // Nobody is there to close a box in a scripted run: its messages go to standard error.
    std::unique_ptr<ScriptedRun> run;
    formkit::WrittenMessagePresenter written;
    std::unique_ptr<BoardSource> board;
    std::unique_ptr<calllog::BoardCallLog> callLog;
    std::unique_ptr<records::ProgramRecords> records;
    std::unique_ptr<DetailsHook> hook;
    std::unique_ptr<details::DetailsFeed> feed;
    std::unique_ptr<VirtualOperator> virtualOperator;
    // With --visual-checks, the virtual operator answers what the board shows.
    std::optional<OperatorAnswers> answers;
    std::unique_ptr<MainPanel> panel;
    std::unique_ptr<details::DetailsWindow> detailsWindow;
    std::unique_ptr<formkit::SignalEnding> signalEnding;
};

TestAppProgram::TestAppProgram(const TestAppOptions& options,
                               const formkit::ProgramIdentity& identity, RealBoard realBoard,
                               Setup setup)
    : m_parts(std::make_unique<Parts>(options, identity, std::move(setup)))
{
    Parts& p = *m_parts;
    const ScriptedOptions& scripted = options.scripted;
    p.startedAt = p.time.monotonicSeconds();
    p.board = realBoard.named() ? realBoardSource(std::move(realBoard), options)
                                : virtualBoardSource(p.time, options);
    if (options.details)
        p.callLog = std::make_unique<calllog::BoardCallLog>(
            [&p] { return p.time.monotonicSeconds() - p.startedAt; });

    records::ProgramRecords::Listener listener;
    records::RecordOptions recorderOptions = options.records;
    ScriptedRun::Settings settings;
    if (scripted.run) {
        settings.tests = scripted.tests;
        settings.json = scripted.json;
        settings.print = [&p](const QString& line) { p.printLine(line); };
        settings.warn = [&p](const QString& line) {
            p.warnLine(p.identity.name + QStringLiteral(": ") + line);
        };
        settings.origin = {identity.name,           identity.version,
                           p.board->recordName(),   QSysInfo::machineHostName(),
                           options.records.station, options.records.boardSerial,
                           options.records.slot};
        settings.guidedSkip = p.setup.guidedSkip;
        settings.serialSkip = p.setup.serialSkip;
        // The report covers the whole scripted run, not each Run All in it.
        settings.junitFile = recorderOptions.junitFile;
        recorderOptions.junitFile.clear();
        listener.programEnding = [&p](const records::Ending& ending) {
            p.run->programEnding(ending);
        };
        listener.lost = [&p](const QString& problem) { p.run->recordLost(problem); };
    }
    // The details window is fed the records as they are made, whether or not any is kept.
    if (scripted.run || options.details) {
        listener.recorded = [&p](const records::RunRecord& record) {
            if (p.feed)
                p.feed->recorded(record);
            if (p.run)
                p.run->testRecorded(record);
        };
        listener.stageRecorded = [&p](const records::StageRecord& stage) {
            if (p.feed)
                p.feed->stageRecorded(stage);
            if (p.run)
                p.run->stageRecorded(stage);
        };
    }
    records::ProgramRecords::BoardOrigin origin;
    if (VirtualBench* bench = p.board->bench()) {
        origin = records::ProgramRecords::benchOrigin(*bench);
    } else {
        origin.board = p.board->recordName();
        origin.deviceForPort = [&p](int port) { return p.board->route(port).device; };
    }
    p.records = std::make_unique<records::ProgramRecords>(recorderOptions, identity.version,
                                                          std::move(origin), std::move(listener));
    if (VirtualBench* bench = p.board->bench())
        p.records->watchFaults(*bench);
    if (scripted.run) {
        settings.keep = [&p](records::RunRecord& record) { p.records->keep(record); };
        p.run = std::make_unique<ScriptedRun>(std::move(settings));
    }
    if (scripted.virtualOperator && p.board->bench()) {
        p.virtualOperator =
            std::make_unique<VirtualOperator>(p.board->bench()->model(), p.time, scripted.seed);
        // On a station slot the line names its slot, as every other line does.
        QJsonObject seedLine{{QStringLiteral("seed"), qint64(scripted.seed)}};
        if (!options.slot.isEmpty())
            seedLine.insert(QStringLiteral("slot"), options.slot);
        const QString slotPrefix =
            options.slot.isEmpty() ? QString() : options.slot + QStringLiteral(": ");
        p.printLine(scripted.json
                        ? QString::fromUtf8(QJsonDocument(seedLine).toJson(QJsonDocument::Compact))
                        : slotPrefix +
                              QStringLiteral("Virtual operator: seed %1").arg(scripted.seed));
    }

    MainPanelDeps deps;
    deps.messages = p.setup.messages ? p.setup.messages
                    : scripted.run   ? static_cast<formkit::MessagePresenter*>(&p.written)
                                     : &p.boxes;
    if (p.virtualOperator && options.visualChecks) {
        p.answers.emplace(*deps.messages, *p.virtualOperator);
        deps.messages = &*p.answers;
    }
    deps.visualChecks = options.visualChecks;
    deps.askSerial = options.askSerial;
    deps.serialPattern = options.serialPattern;
    deps.time = &p.time;
    deps.korvelModulePlaces = p.setup.korvelModulePlaces;
    // The panel and the Korvel window come centred on the screen; the bench goes beside.
    deps.showWindow = formkit::showCentred;
    deps.endProgram = [this](int exitCode) {
        m_endedWith = exitCode;
        QCoreApplication::exit(exitCode);
    };
    deps.serialPort =
        std::make_unique<PcSerialPort>([&p](int port) { return p.board->route(port); });
    deps.observer = p.records->observer();
    std::function<std::unique_ptr<BoardDriver>()> create = p.board->driverFactory();
    if (p.callLog) {
        p.hook = std::make_unique<DetailsHook>(deps.observer, *p.callLog, *p.board);
        p.feed = std::make_unique<details::DetailsFeed>(
            p.hook.get(), [&p] { return p.time.monotonicSeconds() - p.startedAt; },
            [] { return QDateTime::currentDateTime(); });
        deps.observer = p.feed.get();
        create = [create = std::move(create), log = p.callLog.get()] {
            return std::unique_ptr<BoardDriver>(
                std::make_unique<calllog::LoggedBoardDriver>(create(), *log));
        };
        p.board->setRegisterHandler([log = p.callLog.get()](int bar, std::uint32_t offset,
                                                            int widthBits, std::uint32_t value,
                                                            bool written) {
            log->access({offset, value, std::uint8_t(bar), std::uint8_t(widthBits), written});
        });
    }
    deps.createDriver = [create = std::move(create)] { return callwatch::watched(create()); };
    p.panel = std::make_unique<MainPanel>(std::move(deps));
    formkit::scrollWhenLargerThanScreen(p.panel.get());

    if (options.details) {
        details::DetailsDeps shown;
        shown.feed = p.feed.get();
        shown.callLog = p.callLog.get();
        shown.listPorts =
            p.setup.listPorts ? p.setup.listPorts : [] { return serialports::listSerialPorts(); };
        shown.virtualCable = p.board->bench() != nullptr;
        shown.com1 = p.board->chosenDevice(1);
        shown.com2 = p.board->chosenDevice(2);
        shown.choosePort = [&p](int port, const QString& device) {
            p.hook->choosePort(port, device);
        };
        // As the panel's own close: the program ends in its order.
        shown.quit = [&p] { p.panel->close(); };
        p.detailsWindow = std::make_unique<details::DetailsWindow>(std::move(shown));
    }

    if (!p.setup.ownsProcess)
        return;
    p.signalEnding = std::make_unique<formkit::SignalEnding>(p.panel.get());
    // The runs going on are recorded as ended by the signal before anything else happens.
    p.signalEnding->setOnSignal([&p](int signal) { p.records->endedBySignal(signal); });
    if (p.run)
        p.run->setSignalPending([&p] { return p.signalEnding->hasUnreadSignal(); });
    // The GUI thread may be stuck where the signal cannot reach it (a board call, a write to a
    // reader that does not read): the report and the status still come.
    p.signalEnding->setStuckEnding(kOrderlyEndBound, [&p](int signal) {
        const char* call = callwatch::takeOver();
        g_lastWords = true;
        const QString what =
            call ? stuckCallWords(call) : QStringLiteral("the program did not end in order");
        p.warnLine(QStringLiteral("%1: ended by %2: %3 within %4 s")
                       .arg(p.identity.name, signalWord(signal), what)
                       .arg(kOrderlyEndBound.count()));
        // With the GUI thread held where it is, its run is ours to finish.
        if (call && p.run) {
            records::Ending ending(records::Ending::Kind::Signal);
            ending.signal = signal;
            ending.signalName = signalWord(signal);
            p.run->cutShort(ending, QStringLiteral("ended by %1: %2").arg(signalWord(signal), what),
                            128 + signal);
        }
    });
    // A library that ends the program inside its operation: the run did not finish, and
    // says so. What it refers to goes with this object (the destructor lets it go).
    g_exitInsideCall = [&p](const char* call) {
        g_lastWords = true;
        const QString what = QStringLiteral("the board driver ended the program inside its %1 call")
                                 .arg(QLatin1String(call));
        p.warnLine(p.identity.name + QStringLiteral(": ") + what);
        int status = kScriptedRunFailed;
        if (p.run) {
            records::Ending ending(records::Ending::Kind::FatalError);
            ending.description = what;
            status = p.run->cutShort(ending, what, kScriptedRunFailed);
        }
        std::fflush(stderr);
        ::_exit(status);
    };
    // What writing the report first makes (Qt's date formats, say) is made now, before the
    // handler: exit() destroys what was made after it before running it.
    if (p.run) {
        (void)records::junitReport(p.run->junitReport());
        (void)records::toLine(records::RunRecord{});
    }
    static const bool handlerInstalled = std::atexit(onExitInsideCall) == 0;
    (void)handlerInstalled;
}

TestAppProgram::~TestAppProgram()
{
    if (m_parts->setup.ownsProcess)
        g_exitInsideCall = nullptr;
}

std::optional<int> TestAppProgram::start()
{
    Parts& p = *m_parts;
    p.panel->load();
    // An exit asked for before the event loop runs would be lost.
    if (m_endedWith)
        return m_endedWith;
    p.board->showCompanion(p.panel.get());
    if (p.detailsWindow) {
        // Beside the board's own window once it is there (the bench's is built once the panel
        // is on the screen), else beside the panel; it follows, but ends nothing.
        QPointer<details::DetailsWindow> shown = p.detailsWindow.get();
        formkit::afterFirstExposure(p.panel.get(), [&p, shown] {
            QTimer::singleShot(0, shown, [&p, shown] {
                if (!shown)
                    return;
                QWidget* companion = p.board->companion();
                formkit::showLooselyBeside(shown, companion ? companion : p.panel.get());
            });
        });
    }
    if (p.virtualOperator)
        p.virtualOperator->watch(p.panel.get());
    if (p.run)
        p.run->start(p.panel.get(),
                     [panel = p.panel.get()](int exitStatus) { panel->requestClose(exitStatus); });
    return std::nullopt;
}

int TestAppProgram::finish(int exitStatus)
{
    Parts& p = *m_parts;
    const int status = p.signalEnding ? p.signalEnding->exitStatus(exitStatus) : exitStatus;
    return p.run ? p.run->finish(status) : status;
}

int TestAppProgram::exec()
{
    if (const std::optional<int> ended = start())
        return m_parts->run ? m_parts->run->finish(*ended) : *ended;
    const int status = finish(QApplication::exec());
    if (m_parts->signalEnding)
        m_parts->signalEnding->endedInOrder();
    return status;
}

MainPanel& TestAppProgram::panel()
{
    return *m_parts->panel;
}

BoardSource& TestAppProgram::board()
{
    return *m_parts->board;
}

details::DetailsWindow* TestAppProgram::detailsWindow() const
{
    return m_parts->detailsWindow.get();
}

calllog::BoardCallLog* TestAppProgram::callLog() const
{
    return m_parts->callLog.get();
}
