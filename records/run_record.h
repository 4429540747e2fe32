#pragma once

#include "contracts/test_observer.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace records {

// One test or Run All as records.jsonl keeps it, format 1: the struct is what the recorder
// fills and what the history, the JUnit report and the failure reasons read; JSON is only
// how it is stored. Names in comments are the stored keys.

using Verdict = TestObserver::Verdict;
using Stage = TestObserver::Stage;
using Test = TestObserver::Test;

struct LedToggle
{
    bool litBefore = false;   // before
    bool litWritten = false;  // written: the state asked for
    bool litReadBack = false; // read_back
};

struct DisplayStep
{
    int step = 0;
    int digit = 0;
    int written = 0;
    int readBack = 0; // read_back
};

struct DisplayDifference
{
    DisplayStep at;
    QList<int> bitsDropped; // bits_dropped
    QList<int> bitsAdded;   // bits_added
};

// The first byte where what came back differs: a byte of each, or one side ran out.
struct SerialDifference
{
    int index = 0;
    std::optional<int> sent;     // null: nothing was sent there
    std::optional<int> received; // null: nothing came back from there on
};

struct PortError
{
    int code = 0;
    QString description;
};

// What the serial device's driver counted as the message went out and once the echo was
// read (before, after: the counts, or "none" with why there are none), how long the bytes
// took and how long they take on the line (ten bits a byte).
struct LineEvidence
{
    LineCounterReading before;
    LineCounterReading after;
    std::optional<double> bytesTookSeconds; // bytes_took_s
    std::optional<double> lineTimeSeconds;  // line_time_s
};

struct SerialRun
{
    QString port; // COM1 or COM2
    QString device;
    int baud = 0;
    Verdict verdict = Verdict::NotRun;
    // A run the port's error ended has these two absent and portError set.
    std::optional<int> sentBytes;                    // sent
    std::optional<int> receivedBytes;                // received
    bool nothingCameBack = false;                    // nothing_came_back, written only when true
    std::optional<SerialDifference> firstDifference; // first_difference
    std::optional<PortError> portError;              // port_error
    // line_counters: on a device the user named, written only there.
    std::optional<LineEvidence> lineCounters;
};

// What a stage saw; which fields it holds depends on the stage.
struct StageEvidence
{
    QList<LedToggle> toggles; // led
    // button and dip: the guided test's state when its wait ended, and what that means.
    std::optional<int> stateReached; // state_reached
    QString stateMeaning;            // state_meaning
    // display: the steps up to the first difference.
    int stepsRun = 0;                                 // steps_run
    QList<DisplayStep> steps;                         // steps
    std::optional<DisplayDifference> firstDifference; // first_difference
    QList<SerialRun> runs;                            // serial: runs
    // led and display, --visual-checks: what the board was told and what the operator said
    // it shows (empty: no answer).
    QString boardTold;   // operator_check: told, written only when not empty
    QString operatorSaw; // operator_check: saw
};

// A value the stage measured, held against its limits (--measure): within them it passes,
// and within 5 % of one it is marginal.
struct Measurement
{
    QString name;
    double value = 0;
    QString unit;
    std::optional<double> low;  // low: the least value that passes
    std::optional<double> high; // high: the largest value that passes
    Verdict outcome = Verdict::Pass;
    bool marginal = false; // written only when true
};

// The measurement named name of value against low and high, its outcome found, and marginal
// where it passes within margin (a fraction of the limit) of one; a count held to an exact
// target (every step right) has no margin.
Measurement measured(const QString& name, double value, const QString& unit,
                     std::optional<double> low, std::optional<double> high, double margin = 0.05);

struct StageRecord
{
    Stage stage = Stage::Led; // name
    // What the test itself found.
    Verdict verdict = Verdict::NotRun;
    // shown_verdict: what Test Status showed at the end, written only where a person's click
    // made it differ from the verdict.
    std::optional<Verdict> shownVerdict;
    // A stage that never started has neither of these.
    std::optional<double> durationSeconds; // duration_s
    std::optional<StageEvidence> evidence;
    bool interrupted = false;        // written only when true
    QString reason;                  // written only when not empty
    QList<Measurement> measurements; // written only when not empty
};

struct Ending
{
    enum class Kind
    {
        Completed,
        WindowClosed,
        FatalError,
        Signal,
        // A scripted run whose board never opened: nothing was tested.
        NoBoard
    };
    Ending() = default;
    explicit Ending(Kind how) : kind(how) {}

    Kind kind = Kind::Completed;
    int code = 0;        // fatal_error
    QString description; // fatal_error; no_board: why the board did not open
    int signal = 0;      // signal
    QString signalName;  // signal: name
};

struct RunRecord
{
    static constexpr int kFormat = 1;

    Test test = Test::RunAll;
    QDateTime start; // UTC, to the millisecond
    QDateTime end;
    double durationSeconds = 0; // duration_s
    QString program = QStringLiteral("VelmoraTestApp");
    QString version;
    QString host;
    QString board;
    QString station;     // written only when not empty
    QString boardSerial; // board_serial, written only when not empty
    QString slot;        // the station slot's label, written only when not empty
    // The last serial run's port and device and every run's speed, for a record with
    // serial runs.
    QString comPort; // com_port
    QString device;
    QList<int> speeds;
    QList<StageRecord> stages;
    Ending ending;
    QStringList benchFaults; // bench_faults, sorted
};

QString verdictName(Verdict verdict);
QString testName(Test test);
QString stageName(Stage stage);
// completed, window_closed, fatal_error, signal or no_board.
QString endingName(Ending::Kind kind);

QJsonObject toJson(const RunRecord& record);
// The record's line in records.jsonl, newline included.
QByteArray toLine(const RunRecord& record);

// A record only if the object has this format's version, every field a record always has
// and each field of the type the format gives; else empty, with what is wrong in problem.
std::optional<RunRecord> fromJson(const QJsonObject& object, QString* problem = nullptr);
std::optional<RunRecord> fromLine(const QByteArray& line, QString* problem = nullptr);

// A measurement as JSON, as the record and the scripted run's lines hold it.
QJsonObject measurementJson(const Measurement& measurement);
// "16 steps (16 or more): pass", for a person.
QString measurementText(const Measurement& measurement);

// The reason a stage failed, in a few words, from its evidence (empty for a stage that
// passed); in failure_reason.cpp.
QString failureReason(const StageRecord& stage);

} // namespace records
