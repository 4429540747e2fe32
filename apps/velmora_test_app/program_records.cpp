/*
 * Answers history questions on standard output, checks that records can be written, and ties a
 * test recorder to the board it records. The constructor gathers the options, the board's origin
 * and the listener's functions into the recorder's settings; with neither records nor a listener
 * asked for, no recorder is made and the calls meant for it are skipped. Ports, faults and time
 * reach the recorder through functions it calls later, so what they refer to must still exist
 * then.
 */
#include "apps/velmora_test_app/program_records.h"

#include "apps/velmora_test_app/bench_faults.h"
#include "records/history.h"
#include "records/junit_report.h"
#include "records/record_file.h"
#include "records/yield.h"

#include "components/virtual_board/bench/virtual_bench.h"
#include "components/virtual_board/model/board_model.h"
#include "kits/programkit_core/command_line.h"

#include <QIODevice>
#include <QSysInfo>
#include <QTextStream>

#include <cstdio>

namespace records {

namespace {

void tell(const QString& text)
{
    std::fprintf(stderr, "VelmoraTestApp: %s\n", qPrintable(text));
}

// Standard output through the writer that keeps a failed write's own error for the closing
// line, a buffer at a time as the text stream fills it, so a whole history is never held.
class StandardOutputDevice final : public QIODevice
{
public:
    StandardOutputDevice() { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // After the first failed write nothing more is tried, so the output ends at the failure
        // instead of going on with a gap.
        if (m_failed || !formkit::writeStandardOutput(QByteArray::fromRawData(data, size))) {
            m_failed = true;
            return -1;
        }
        return size;
    }

private:
    bool m_failed = false;
};

} // namespace

int answerHistory(const RecordOptions& options)
{
    int status = 0;
    {
        StandardOutputDevice standardOutput;
        QTextStream out(&standardOutput);
        QTextStream err(stderr);
        // A report file alone takes this path too, with print false; the plain history is for when
        // neither is asked for.
        if (options.yield || !options.reportFile.isEmpty()) {
            YieldRequest request;
            request.folder = options.historyFolder;
            request.by = yieldGroupingNamed(options.yieldBy).value_or(YieldGrouping::None);
            request.print = options.yield;
            request.csv = options.csv;
            request.reportFile = options.reportFile;
            status = answerYield(request, out, err);
        } else {
            status = printHistory(options.historyFolder, options.last, options.json, out, err);
        }
        // Flushed while the device still exists and before finishStandardOutput, so that a failure
        // in the last buffer can count in the exit status.
        out.flush();
    }
    return formkit::finishStandardOutput(QStringLiteral("VelmoraTestApp"), status);
}

QString unkeptRecordsProblem(const RecordOptions& options)
{
    if (!options.recordFolder.isEmpty()) {
        if (const QString problem = prepareFolder(options.recordFolder); !problem.isEmpty())
            return QStringLiteral("--record %1: %2").arg(options.recordFolder, problem);
    }
    if (!options.junitFile.isEmpty()) {
        if (const QString problem = junitProblem(options.junitFile); !problem.isEmpty())
            return QStringLiteral("--junit %1: %2").arg(options.junitFile, problem);
    }
    return {};
}

ProgramRecords::ProgramRecords(const RecordOptions& options, const QString& version,
                               BoardOrigin board, Listener listener)
    : m_benchFaults(board.faults)
{
    // m_benchFaults is already set here, so keep() still fills in the faults when no recorder is
    // made.
    if (!options.recordsAnything() && !listener.recorded)
        return;
    m_monotonic.start();
    RecorderSettings settings;
    settings.station = options.station;
    settings.boardSerial = options.boardSerial;
    settings.slot = options.slot;
    settings.measure = options.measure;
    settings.programVersion = version;
    settings.hostName = QSysInfo::machineHostName();
    settings.board = board.board;
    settings.deviceForPort = std::move(board.deviceForPort);
    // m_benchFaults took its copy before this move. A board without faults gets a function that
    // returns an empty list, so the recorder has something to call either way.
    settings.benchFaults = board.faults ? std::move(board.faults) : [] { return QStringList(); };
    // Seconds since m_monotonic was started above, untouched by changes of the wall clock:
    // 1500000000 ns gives 1.5.
    settings.seconds = [this] { return m_monotonic.nsecsElapsed() / 1e9; };
    settings.warn = tell;
    settings.lost = std::move(listener.lost);
    // records.jsonl first: a record is kept before a report or a scripted run's line is
    // made of it.
    settings.outputs = {std::make_shared<JsonLinesOutput>(options.recordFolder, tell),
                        std::make_shared<JunitOutput>(options.junitFile, tell)};
    if (listener.recorded)
        settings.outputs.push_back(std::make_shared<ListenerOutput>(
            RecordListener{std::move(listener.recorded), std::move(listener.stageRecorded),
                           std::move(listener.programEnding)}));
    m_recorder = std::make_unique<TestRecorder>(std::move(settings));
}

ProgramRecords::BoardOrigin ProgramRecords::benchOrigin(VirtualBench& bench)
{
    BoardOrigin origin;
    origin.deviceForPort = [&bench](int port) { return bench.serialPortPath(port); };
    origin.faults = [&bench] { return benchFaults(bench.model()); };
    return origin;
}

void ProgramRecords::watchFaults(VirtualBench& bench)
{
    // The model is the connection's context, so the connection ends with the model and not with
    // this object, which must therefore last until the model's last change.
    if (m_recorder)
        QObject::connect(&bench.model(), &virtualboard::BoardModel::changed, &bench.model(),
                         [this] { m_recorder->sampleFaults(); });
}

void ProgramRecords::keep(RunRecord& record)
{
    // Done with or without a recorder, since the caller's own record is changed; where the board
    // has no faults function the field stays as it came.
    if (m_benchFaults)
        record.benchFaults = m_benchFaults();
    if (m_recorder)
        m_recorder->keep(record);
}

void ProgramRecords::endedBySignal(int signal)
{
    if (m_recorder)
        m_recorder->endedBySignal(signal);
}

} // namespace records
