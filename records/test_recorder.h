#pragma once

#include "contracts/test_observer.h"
#include "records/record_outputs.h"
#include "records/run_record.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace records {

// What the composition root knows and the window does not.
struct RecorderSettings
{
    // Where each record goes once its run has ended, in this order.
    std::vector<std::shared_ptr<RecordOutput>> outputs;
    // --station and --board-serial; empty ones are left out of the records.
    QString station;
    QString boardSerial;
    // The station slot's label (--slot); empty is left out.
    QString slot;
    // --measure: each stage's measurements against their limits.
    bool measure = false;

    QString programVersion;
    QString hostName;
    // "virtual", or the board driver component's own name.
    QString board;
    // The device behind COM1 or COM2 just now.
    std::function<QString(int port)> deviceForPort;
    // The faults set on the virtual bench just now (nothing on a real board).
    std::function<QStringList()> benchFaults;
    // The date and time in UTC, and a monotonic clock in seconds for the durations.
    std::function<QDateTime()> now;
    std::function<double()> seconds;
    // Where a message for the user goes (standard error in the program).
    std::function<void(const QString&)> warn;
    // Told each time a record or a report could not be written (after the warning).
    std::function<void(const QString& problem)> lost;
};

// Turns what MainPanel tells about its tests into one record per test and per Run All, made
// when the run ends, however it ends, and handed to each output; each Run All stage's record
// and the program's ending go to them too.
class TestRecorder final : public TestObserver
{
public:
    // A record or report an output could not keep (a full disk) is told each time.
    explicit TestRecorder(RecorderSettings settings);
    // Runs still going (the program ends some other way) are written as window_closed.
    ~TestRecorder() override;

    TestRecorder(const TestRecorder&) = delete;
    TestRecorder& operator=(const TestRecorder&) = delete;

    // Every run still going ends now, ended by that signal.
    void endedBySignal(int signal);
    // Notes the bench's faults now, so one set and cleared within a run is kept.
    void sampleFaults();
    // Gives a record made elsewhere (a scripted run whose board never opened) to the outputs
    // that store records, as a run's own record is.
    void keep(const RunRecord& record);

    void testStarted(Test test) override;
    void testFinished(Verdict verdict) override;
    void testAbandoned() override;
    void stageStarted(Stage stage) override;
    void stageEnded(Stage stage, Verdict verdict, int stateReached) override;
    void verdictFound(Stage stage, Verdict verdict) override;
    void ledToggled(bool litBefore, bool litWritten, bool litReadBack) override;
    void digitWritten(std::int32_t digit, std::int32_t written, std::int32_t readBack) override;
    void operatorChecked(Stage stage, const QString& told, const QString& saw) override;
    void boardSerialGiven(const QString& serial) override { m_settings.boardSerial = serial; }
    void serialChecked(int port, std::int32_t baud, const QByteArray& sent,
                       const QByteArray& received) override;
    void serialLineCounted(const LineCounterReading& before, const LineCounterReading& after,
                           std::optional<double> secondsToLastByte) override;
    void serialPortFailed(int port, std::int32_t baud, std::int32_t code,
                          const QString& description) override;
    void windowClosed() override;
    void fatalError(std::int32_t code, const QString& description) override;

private:
    struct StageRun
    {
        Stage stage = Stage::Led;
        bool started = false;
        bool ended = false;
        Verdict verdict = Verdict::NotRun;
        double startedAt = 0;
        double endedAt = 0;
        int stateReached = -1;
        int digitsWritten = 0;
        // The display's steps whose two digits both read back as written, and whether the
        // step under way has one that did not.
        int stepsReadRight = 0;
        bool stepDiffers = false;
        StageEvidence evidence;
        // What the test found, when it told; verdict is what Test Status showed.
        std::optional<Verdict> found;
    };
    struct Run
    {
        Test test = Test::RunAll;
        QDateTime start;
        double startedAt = 0;
        std::vector<StageRun> stages;
        // The stage under way, an index into stages; a single test's one stage is always it.
        int current = -1;
        QSet<QString> faults;
    };

    static StageRun stageOf(Stage stage);
    static QList<Measurement> measurementsOf(const StageRun& stage, const StageRecord& record);
    StageRun* currentStage(Stage expected);
    void endAll(const Ending& ending);
    void tellLost(const QString& what, const QString& problem);
    void finish(Run run, const Ending& ending);
    RunRecord recordOf(const Run& run, const Ending& ending, const QDateTime& end,
                       double endedAt) const;
    StageRecord stageRecord(const StageRun& stage, double endedAt) const;
    SerialRun serialRun(int port, std::int32_t baud, Verdict verdict) const;
    void give(RecordOutput& output, const RunRecord& record);

    RecorderSettings m_settings;
    // The line_counters of the loopback run being checked, for its serialChecked.
    std::optional<LineEvidence> m_lineEvidence;
    std::vector<Run> m_runs;
};

} // namespace records
