#pragma once

#include "records/record_options.h"
#include "records/test_recorder.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class VirtualBench;

namespace records {

// VelmoraTestApp --history: prints the history, with no window and no display, and gives the
// exit status (not 0 when standard output could not take it all).
int answerHistory(const RecordOptions& options);

// Why the records folder or the JUnit report that the options name could not be written
// (made, a link or a FIFO in the file's place, no permission); empty when both can, or none
// is named. A scripted run refuses to start without them.
QString unkeptRecordsProblem(const RecordOptions& options);

// The test records of the program on the virtual bench, when the options ask for them: a
// recorder that knows this machine, the bench's faults and the devices behind the ports.
class ProgramRecords
{
public:
    // Told of every record and Run All stage as the recorder ends it (a scripted run): with
    // them, the runs are followed even when the options keep no records.
    struct Listener
    {
        std::function<void(const RunRecord& record)> recorded;
        std::function<void(const StageRecord& stage)> stageRecorded;
        std::function<void(const Ending& ending)> programEnding;
        std::function<void(const QString& problem)> lost;
    };
    // Beside a real board, what the records name instead of the bench: the board, and the
    // device behind each port.
    struct RealBoardOrigin
    {
        QString board;
        std::function<QString(int port)> deviceForPort;
    };

    ProgramRecords(const RecordOptions& options, VirtualBench& bench, const QString& version,
                   const std::optional<RealBoardOrigin>& realBoard = std::nullopt,
                   Listener listener = {});

    // For MainPanelDeps::observer: null when the options ask for no records.
    TestObserver* observer() const { return m_recorder.get(); }
    // The runs going on end now, ended by the signal.
    void endedBySignal(int signal);
    // A record made elsewhere, given the bench's faults now and kept in records.jsonl when
    // records are on.
    void keep(RunRecord& record);

    // The recorder's hooks and the bench's connection hold this object's address.
    ProgramRecords(const ProgramRecords&) = delete;
    ProgramRecords& operator=(const ProgramRecords&) = delete;
    ProgramRecords(ProgramRecords&&) = delete;
    ProgramRecords& operator=(ProgramRecords&&) = delete;

private:
    std::function<QStringList()> m_benchFaults;
    QElapsedTimer m_monotonic;
    std::unique_ptr<TestRecorder> m_recorder;
};

} // namespace records
