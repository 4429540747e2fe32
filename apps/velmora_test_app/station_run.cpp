/*
 * Runs all slots of a station at once, each in a process of its own, and joins their results.
 * runStation() starts the program once per slot with the arguments from slotArguments(), passes
 * the slots' output on line by line, hands signals on to them and waits in the Qt event loop until
 * the last has ended. Then it prints a summary, merges the slots' JUnit reports into one and
 * returns the worst exit status. useStationSlot() is the other side: it puts one slot's card,
 * devices and names into the options of a run.
 */
#include "apps/velmora_test_app/station_run.h"

#include "apps/velmora_test_app/scripted_run.h"
#include "kits/programkit_core/config_json.h"
#include "records/junit_report.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Flushed after each line: output that goes to a file or pipe is buffered in blocks, and the lines
// of a slot would otherwise show up late.
void writeLine(std::FILE* stream, const QByteArray& line)
{
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// The signal connections in runStation() hold references to these, so an object must stay at its
// address until its process has ended.
struct SlotProcess
{
    QString label;
    QString junitFile;
    std::unique_ptr<QProcess> process;
    int exitStatus = 0;
    bool finished = false;
};

// Each line the slot's process wrote to one of its streams; a last one without its line end
// once it has ended.
void relayLines(SlotProcess& slot, bool standardOutput, bool ended)
{
    // canReadLine() and bytesAvailable() look at the current read channel only, so it has to be
    // chosen first. While the process runs, a part of a line stays in the buffer until the rest
    // arrives.
    QProcess& p = *slot.process;
    p.setReadChannel(standardOutput ? QProcess::StandardOutput : QProcess::StandardError);
    while (p.canReadLine() || (ended && p.bytesAvailable() > 0)) {
        QByteArray line = p.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        // Standard output goes on unchanged, because the slot's run puts its label into those
        // lines itself. Messages on standard error get the label here.
        if (standardOutput)
            writeLine(stdout, line);
        else
            writeLine(stderr, slot.label.toUtf8() + ": " + line);
    }
}

// SIGINT, SIGTERM and SIGHUP while the slots run: handed on to every slot, which each ends
// its run as by that signal and says so, so that the station still prints every line and its
// summary. The handler only writes the signal's number to a pipe.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write() are allowed. The pipe
// does not block, so a full one cannot hang the handler.
void onStationSignal(int signal)
{
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &number, 1);
}

// Takes over the three signals for as long as it lives. The pipe is global because a signal
// handler gets no object, so only one of these may exist at a time.
class SignalsToSlots
{
public:
    explicit SignalsToSlots(std::function<void(int)> forward)
    {
        // Without a pipe no handler is installed, and the signals keep the effect they had.
        // O_CLOEXEC keeps the pipe out of the slots' processes, and O_NONBLOCK lets the read loop
        // below stop once the pipe is empty.
        if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        // The pipe and its notifier exist before the first handler is installed, so a signal that
        // comes at once is not lost. It waits in the pipe until the event loop runs.
        m_notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this, forward] {
            unsigned char number = 0;
            // One wake-up may stand for several signals, so the pipe is read until it is empty.
            // Each signal is forwarded, and the last one is what signal() returns.
            while (::read(g_signalPipe[0], &number, 1) == 1) {
                m_signal = number;
                forward(number);
            }
        });
        for (std::size_t i = 0; i < m_kept.size(); ++i) {
            struct sigaction action = {};
            action.sa_handler = onStationSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            struct sigaction before = {};
            // A signal ignored when the station started (nohup) stays ignored.
            if (::sigaction(kSignals[i], nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
                continue;
            // Only a handler that was really installed is marked, so the destructor does not put
            // back an empty m_kept entry for a signal that was skipped.
            if (::sigaction(kSignals[i], &action, &m_kept[i]) == 0)
                m_installed[i] = true;
        }
    }
    ~SignalsToSlots()
    {
        // The old handlers come back before the pipe is closed; a signal in between would
        // otherwise write to a closed descriptor.
        for (std::size_t i = 0; i < m_kept.size(); ++i) {
            if (m_installed[i])
                ::sigaction(kSignals[i], &m_kept[i], nullptr);
        }
        // The notifier goes before its descriptor is closed, as it must not watch a closed one.
        m_notifier.reset();
        for (int& fd : g_signalPipe) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }
    SignalsToSlots(const SignalsToSlots&) = delete;
    SignalsToSlots& operator=(const SignalsToSlots&) = delete;

    // The last signal taken, or 0.
    int signal() const { return m_signal; }

private:
    static constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};
    // What each signal did before, at the same index as in kSignals.
    std::array<struct sigaction, 3> m_kept = {};
    std::array<bool, 3> m_installed = {};
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_signal = 0;
};

// One report of the station: the suite of each slot's report, in the slots' order.
QString writeStationReport(const QString& file, const std::vector<SlotProcess>& processes)
{
    QByteArray suites;
    for (const SlotProcess& slot : processes) {
        QFile report(slot.junitFile);
        if (!report.open(QIODevice::ReadOnly))
            continue;
        const QByteArray xml = report.readAll();
        // The space after the name keeps the search from stopping at the enclosing <testsuites>,
        // and the closing tag is sought from the end. A slot without a readable report or without
        // a suite in it adds nothing.
        const qsizetype from = xml.indexOf("<testsuite ");
        const qsizetype to = xml.lastIndexOf("</testsuite>");
        if (from < 0 || to < from)
            continue;
        // The cut stops just before the closing tag, which is therefore written again.
        suites += "    " + xml.mid(from, to - from) + "</testsuite>\n";
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // leaves an earlier report as it was. A failed write also makes commit() fail, which is why
    // the writes are not tested one by one.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n");
    out.write(suites);
    out.write("</testsuites>\n");
    if (!out.commit())
        return out.errorString();
    return {};
}

} // namespace

// Empty when the slot can do the guided tests, else the reason they are skipped with, in the form
// ScriptedRun::Settings::guidedSkip takes. serialSkipReason() does the same for the loopback.
QString guidedSkipReason(const StationSlot& slot)
{
    return slot.operatorPresent ? QString()
                                : QStringLiteral("slot %1 has no operator for a guided test")
                                      .arg(QString::fromStdString(slot.label));
}

QString serialSkipReason(const StationSlot& slot)
{
    return slot.loopbackPlug ? QString()
                             : QStringLiteral("slot %1 has no loopback plug on its serial port")
                                   .arg(QString::fromStdString(slot.label));
}

// Returns an empty string on success, else the message. Both refusals come before the first
// assignment, so the options are then unchanged.
QString useStationSlot(const StationConfig& station, TestAppOptions* options)
{
    const StationSlot* slot = station.slot(options->slot.toStdString());
    if (!slot)
        return QStringLiteral("%1: station %2 has no slot %3 (its slots: %4)")
            .arg(QString::fromStdString(configjson::printable(station.file)),
                 QString::fromStdString(station.name), options->slot,
                 QString::fromStdString(station.labels()));
    // A slot that names neither a card nor a library runs on the virtual board, the only one whose
    // operator and faults can be simulated.
    const bool realCard = !slot->pci.empty() || !slot->boardDriver.empty();
    if (realCard && (options->scripted.virtualOperator || options->scripted.faultsGiven))
        return QStringLiteral("slot %1 holds a real card: --virtual-operator and "
                              "--virtual-fault work the virtual board's bench only")
            .arg(options->slot);
    // Assigned even where the slot's value is empty, so a card or device that was in the options
    // before does not mix with the slot's.
    options->pciDevice = QString::fromStdString(slot->pci);
    options->boardMap = QString::fromStdString(slot->boardMap);
    options->boardDriver = QString::fromStdString(slot->boardDriver);
    options->com1Device = QString::fromStdString(slot->com1);
    options->com2Device = QString::fromStdString(slot->com2);
    options->records.station = QString::fromStdString(station.name);
    options->records.slot = options->slot;
    options->serialPattern = QString::fromStdString(station.serialPattern);
    return {};
}

// The station's own --junit is taken out because every slot would write to that one file. For slot
// A, "--run all --junit out.xml --json" becomes "--run all --json --slot A --junit" and the slot's
// file; without a slot file the last option is left off.
QStringList slotArguments(const QStringList& arguments, const QString& label,
                          const QString& junitFile)
{
    QStringList out;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--junit") || a == QLatin1String("-junit")) {
            // The file name is an argument of its own in this form and has to go with the option.
            ++i;
            continue;
        }
        if (a.startsWith(QLatin1String("--junit=")) || a.startsWith(QLatin1String("-junit=")))
            continue;
        out << a;
    }
    out << QStringLiteral("--slot") << label;
    if (!junitFile.isEmpty())
        out << QStringLiteral("--junit") << junitFile;
    return out;
}

int runStation(const StationConfig& station, const QString& program, const QStringList& arguments,
               const TestAppOptions& options)
{
    const QString stationJunit = options.records.junitFile;
    // Holds the slots' reports and deletes them when this function returns, so they must be merged
    // before that.
    QTemporaryDir reports;
    if (!stationJunit.isEmpty()) {
        // Tested before any slot starts, so that a report path that cannot be used is not found
        // out only after all the tests.
        if (const QString problem = records::junitProblem(stationJunit); !problem.isEmpty()) {
            writeLine(stderr,
                      "VelmoraTestApp: the JUnit report cannot be written: " + problem.toUtf8());
            return formkit::kUsageExitCode;
        }
    }
    // Sized once and never resized, since the lambdas below keep references to its elements.
    std::vector<SlotProcess> processes(station.stationSlots.size());
    const SignalsToSlots signalsToSlots([&processes](int signal) {
        for (const SlotProcess& slot : processes) {
            // A process that is not running has the process id 0, and kill() with 0 would signal
            // the station's whole process group.
            if (slot.process && slot.process->state() != QProcess::NotRunning)
                ::kill(static_cast<pid_t>(slot.process->processId()), signal);
        }
    });
    // The slots still going. Whichever ends last, or fails to start last, ends the event loop.
    int running = 0;
    for (std::size_t i = 0; i < station.stationSlots.size(); ++i) {
        SlotProcess& slot = processes[i];
        slot.label = QString::fromStdString(station.stationSlots[i].label);
        if (!stationJunit.isEmpty())
            slot.junitFile = reports.filePath(slot.label + QStringLiteral(".xml"));
        slot.process = std::make_unique<QProcess>();
        QProcess* p = slot.process.get();
        // A slot's run ends, as by SIGTERM, when the station's does, however that ends.
        p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        QObject::connect(p, &QProcess::readyReadStandardOutput,
                         [&slot] { relayLines(slot, true, false); });
        QObject::connect(p, &QProcess::readyReadStandardError,
                         [&slot] { relayLines(slot, false, false); });
        // The rest of the output is read before the slot counts as ended, because the event loop
        // may stop right after and a last line without a line end would be missing.
        QObject::connect(p, &QProcess::finished,
                         [&slot, &running](int code, QProcess::ExitStatus how) {
                             relayLines(slot, true, true);
                             relayLines(slot, false, true);
                             // A crash's code is the signal that ended it.
                             slot.exitStatus = how == QProcess::NormalExit ? code : 128 + code;
                             slot.finished = true;
                             if (--running == 0)
                                 QCoreApplication::exit(0);
                         });
        QObject::connect(p, &QProcess::errorOccurred,
                         [&slot, &running](QProcess::ProcessError error) {
                             // A process that did not start never emits finished(), so it is
                             // counted down here. After a crash finished() does follow, and
                             // counting both would end the loop while other slots still run.
                             if (error != QProcess::FailedToStart)
                                 return;
                             writeLine(stderr, slot.label.toUtf8() +
                                                   ": VelmoraTestApp: the slot's run could not "
                                                   "start: " +
                                                   slot.process->errorString().toUtf8());
                             slot.exitStatus = kScriptedRunFailed;
                             slot.finished = true;
                             if (--running == 0)
                                 QCoreApplication::exit(0);
                         });
        p->setProcessChannelMode(QProcess::SeparateChannels);
        // The slots read the station's own standard input.
        p->setInputChannelMode(QProcess::ForwardedInputChannel);
        // Counted before start(), which may report a failure while it is still being called.
        ++running;
        p->start(program, slotArguments(arguments, slot.label, slot.junitFile));
    }
    // When every start has already failed, no signal is left to end the event loop, so it must not
    // be entered.
    if (running > 0)
        QCoreApplication::exec();

    // A station ended by a signal does not end 0, whatever its slots managed first.
    int worst = signalsToSlots.signal() ? 128 + signalsToSlots.signal() : 0;
    QStringList words;
    QJsonArray each;
    for (const SlotProcess& slot : processes) {
        // The highest status wins: slots ending 0 and 3 give 3. After SIGINT, number 2, the start
        // value is 130, so the result is at least that.
        worst = std::max(worst, slot.exitStatus);
        words << QStringLiteral("%1 exit status %2").arg(slot.label).arg(slot.exitStatus);
        each.append(QJsonObject{{QStringLiteral("slot"), slot.label},
                                {QStringLiteral("exit_status"), slot.exitStatus}});
    }
    const QString name = QString::fromStdString(station.name);
    // Either form is a single line. In text, slots A and B ending 0 and 3 give "A exit status 0, B
    // exit status 3; exit status 3" after the station's name.
    if (options.scripted.json)
        writeLine(stdout,
                  QJsonDocument(QJsonObject{{QStringLiteral("station_summary"),
                                             QJsonObject{{QStringLiteral("station"), name},
                                                         {QStringLiteral("slots"), each},
                                                         {QStringLiteral("exit_status"), worst}}}})
                      .toJson(QJsonDocument::Compact));
    else
        writeLine(stdout, QStringLiteral("Station %1: %2; exit status %3")
                              .arg(name, words.join(QStringLiteral(", ")))
                              .arg(worst)
                              .toUtf8());
    // All slots have ended by now, so their report files are no longer being written.
    if (!stationJunit.isEmpty()) {
        if (const QString problem = writeStationReport(stationJunit, processes); !problem.isEmpty())
            writeLine(stderr,
                      "VelmoraTestApp: The JUnit report was not written: " + problem.toUtf8());
    }
    return worst;
}
