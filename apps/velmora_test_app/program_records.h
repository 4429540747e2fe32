#pragma once

#include "records/record_options.h"
#include "records/test_recorder.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>

class VirtualBench;

namespace records {

// VelmoraTestApp --history: prints the history, with no window and no display, and gives the
// exit status (not 0 when standard output could not take it all).
int answerHistory(const RecordOptions& options);

// Why the records folder or the JUnit report that the options name could not be written
// (made, a link or a FIFO in the file's place, no permission); empty when both can, or none
// is named. A scripted run refuses to start without them.
QString unkeptRecordsProblem(const RecordOptions& options);

// The test records of the program, when the options ask for them or a listener follows the
// runs: a recorder that knows this machine, the board, its faults and the devices behind the
// ports.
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
    // What the records say of the board: its name, the device behind each port, and the
    // faults it has now (none beside a real board).
    struct BoardOrigin
    {
        QString board = QStringLiteral("virtual");
        std::function<QString(int port)> deviceForPort;
        std::function<QStringList()> faults;
    };

    ProgramRecords(const RecordOptions& options, const QString& version, BoardOrigin board,
                   Listener listener = {});
    // On the virtual bench: the origin of its board, and its faults sampled as they change,
    // so that a fault set and cleared between two calls of a test is kept too.
    static BoardOrigin benchOrigin(VirtualBench& bench);
    void watchFaults(VirtualBench& bench);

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
