/*
 * Turns the observer calls made while tests run into RunRecords and hands them to the configured
 * outputs. Open runs sit in m_runs as a stack: stage events go to the last one, and currentStage
 * decides whether an event belongs to a stage that is still running. A run leaves the stack when
 * its test finishes, is abandoned or is ended along with the others, and finish then builds its
 * record and gives it to the outputs. A Run All stage is also sent to the outputs by itself as
 * soon as it ends. Line counters must be reported before the echo they belong to, because they
 * wait in m_lineEvidence until serialChecked collects them.
 */
#include "records/test_recorder.h"

#include "kits/programkit_core/ending_signals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace records {

namespace {

// To the millisecond: 0.10417 becomes 0.104.
double rounded(double seconds)
{
    return std::round(seconds * 1000.0) / 1000.0;
}

QString portName(int port)
{
    return QStringLiteral("COM%1").arg(port);
}

QString signalName(int signal)
{
    // Signals the table has no name for get the system's own text, which may be in the user's
    // language, hence the local 8-bit decoding.
    if (const char* name = formkit::endingSignalName(signal))
        return QString::fromLatin1(name);
    return QString::fromLocal8Bit(strsignal(signal));
}

// The positions of the set bits, lowest first, bit 0 being the least significant: 5 gives 0 and 2,
// and 0 gives an empty list.
QList<int> bitList(int bits)
{
    QList<int> list;
    for (int bit = 0; bit < 32; ++bit) {
        if (bits & (1 << bit))
            list.append(bit);
    }
    return list;
}

// Any stage but Button is read as the DIP switches, so callers pass only those two. An unknown
// state gives an empty text.
QString guidedMeaning(TestObserver::Stage stage, int state)
{
    if (stage == TestObserver::Stage::Button) {
        switch (state) {
        case 0:
            return QStringLiteral("no press seen");
        case 1:
            return QStringLiteral("pressed, not released");
        case 2:
            return QStringLiteral("pressed and released");
        default:
            return {};
        }
    }
    switch (state) {
    case 0:
        return QStringLiteral("the switches never all ON");
    case 1:
        return QStringLiteral("all ON, never all OFF");
    case 2:
        return QStringLiteral("all ON, all OFF, never all ON again");
    case 3:
        return QStringLiteral("all ON, all OFF, all ON again");
    default:
        return {};
    }
}

} // namespace

TestRecorder::StageRun TestRecorder::stageOf(Stage stage)
{
    StageRun run;
    run.stage = stage;
    return run;
}

// After this, now and warn can be called without a check. The other callbacks may stay unset and
// are tested where they are used; without seconds, the durations all come out as 0.
TestRecorder::TestRecorder(RecorderSettings settings) : m_settings(std::move(settings))
{
    if (!m_settings.now)
        m_settings.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_settings.warn)
        m_settings.warn = [](const QString&) {};
}

// Runs still open here are recorded as closed with the window. After windowClosed, endedBySignal
// or fatalError the stack is already empty and this adds nothing.
TestRecorder::~TestRecorder()
{
    endAll(Ending{Ending::Kind::WindowClosed});
}

// The open runs are recorded first, so an output has their records before it hears that the
// program is ending.
void TestRecorder::endedBySignal(int signal)
{
    Ending ending{Ending::Kind::Signal};
    ending.signal = signal;
    ending.signalName = signalName(signal);
    endAll(ending);
    for (const auto& output : m_settings.outputs)
        output->programEnding(ending);
}

// Adds the faults present now to every open run. Nothing is taken out again, so a fault that
// clears before the end still appears in the record; that is why this is called at so many events.
void TestRecorder::sampleFaults()
{
    if (!m_settings.benchFaults || m_runs.empty())
        return;
    const QStringList faults = m_settings.benchFaults();
    for (Run& run : m_runs) {
        for (const QString& fault : faults)
            run.faults.insert(fault);
    }
}

void TestRecorder::testStarted(Test test)
{
    Run run;
    run.test = test;
    run.start = m_settings.now();
    run.startedAt = m_settings.seconds ? m_settings.seconds() : 0.0;
    if (test == Test::RunAll) {
        // All five stages are laid out at once, so a Run All cut short still lists the stages it
        // never reached, without duration or evidence.
        for (Stage stage :
             {Stage::Led, Stage::Button, Stage::Dip, Stage::SevenSegment, Stage::Serial})
            run.stages.push_back(stageOf(stage));
    } else {
        const Stage stage = test == Test::Led            ? Stage::Led
                            : test == Test::SevenSegment ? Stage::SevenSegment
                                                         : Stage::Serial;
        // A single test has no stageStarted call that counts: its one stage starts with the run
        // and is current at once.
        StageRun only = stageOf(stage);
        only.started = true;
        only.startedAt = run.startedAt;
        run.stages.push_back(only);
        run.current = 0;
    }
    m_runs.push_back(std::move(run));
    // Only after the push, since sampling reaches only runs on the stack.
    sampleFaults();
}

void TestRecorder::testFinished(Verdict verdict)
{
    if (m_runs.empty())
        return;
    // Before the run is taken off the stack, or it would miss this last sample.
    sampleFaults();
    Run run = std::move(m_runs.back());
    m_runs.pop_back();
    // The stages of a Run All already have their verdicts from stageEnded; only a single test's
    // stage takes its verdict and end time here.
    if (run.test != Test::RunAll) {
        StageRun& only = run.stages.front();
        only.ended = true;
        only.verdict = verdict;
        only.endedAt = m_settings.seconds ? m_settings.seconds() : 0.0;
    }
    finish(std::move(run), Ending{Ending::Kind::Completed});
}

void TestRecorder::testAbandoned()
{
    // Already ended by the close or the fatal error that abandoned it; this is only for a
    // window that went some other way.
    if (m_runs.empty())
        return;
    Run run = std::move(m_runs.back());
    m_runs.pop_back();
    finish(std::move(run), Ending{Ending::Kind::WindowClosed});
}

// The running stage of the last run, or null when there is no run, no stage has begun, another
// stage is current or this one has ended. Evidence that arrives late or for the wrong stage is
// dropped this way. The pointer leads into m_runs, so it must not be kept once a run is pushed or
// popped.
TestRecorder::StageRun* TestRecorder::currentStage(Stage expected)
{
    if (m_runs.empty())
        return nullptr;
    Run& run = m_runs.back();
    if (run.current < 0)
        return nullptr;
    StageRun& stage = run.stages[std::size_t(run.current)];
    return stage.stage == expected && !stage.ended ? &stage : nullptr;
}

void TestRecorder::stageStarted(Stage stage)
{
    if (m_runs.empty() || m_runs.back().test != Test::RunAll)
        return;
    Run& run = m_runs.back();
    for (std::size_t i = 0; i < run.stages.size(); ++i) {
        // A stage starts only once; a second start keeps the first start time.
        if (run.stages[i].stage == stage && !run.stages[i].started) {
            run.stages[i].started = true;
            run.stages[i].startedAt = m_settings.seconds ? m_settings.seconds() : 0.0;
            run.current = int(i);
            break;
        }
    }
    sampleFaults();
}

void TestRecorder::stageEnded(Stage stage, Verdict verdict, int stateReached)
{
    if (m_runs.empty() || m_runs.back().test != Test::RunAll)
        return;
    StageRun* s = currentStage(stage);
    if (!s)
        return;
    s->ended = true;
    s->verdict = verdict;
    s->stateReached = stateReached;
    s->endedAt = m_settings.seconds ? m_settings.seconds() : 0.0;
    sampleFaults();
    // The stage is frozen from here, as currentStage no longer returns it, so the run's record
    // later holds the same result as the one sent now.
    const StageRecord record = stageRecord(*s, s->endedAt);
    for (const auto& output : m_settings.outputs)
        output->takeStage(record);
}

void TestRecorder::verdictFound(Stage stage, Verdict verdict)
{
    StageRun* s = currentStage(stage);
    if (!s)
        return;
    // The LED's last toggle decides, as Run All's second toggle does in the window; in the
    // other stages one Fail found (a serial run at any speed) stands.
    if (stage == Stage::Led || s->found != Verdict::Fail)
        s->found = verdict;
}

void TestRecorder::ledToggled(bool litBefore, bool litWritten, bool litReadBack)
{
    sampleFaults();
    if (StageRun* s = currentStage(Stage::Led))
        s->evidence.toggles.append(LedToggle{litBefore, litWritten, litReadBack});
}

void TestRecorder::digitWritten(std::int32_t digit, std::int32_t written, std::int32_t readBack)
{
    sampleFaults();
    StageRun* s = currentStage(Stage::SevenSegment);
    if (!s)
        return;
    // The test writes digit 0, then digit 1, at each of its steps.
    const int step = s->digitsWritten / 2;
    // Digit 0 begins a step, digit 1 ends it.
    const bool right = written == readBack;
    // A step counts as right only when both digits read back as written, so digit 0's result is
    // held in stepDiffers until digit 1 arrives.
    if (s->digitsWritten % 2 == 0)
        s->stepDiffers = !right;
    else if (!s->stepDiffers && right)
        ++s->stepsReadRight;
    // Counted before the return below, so the step totals go on past the first difference although
    // the entries stop.
    ++s->digitsWritten;
    if (s->evidence.firstDifference)
        return; // the steps are kept up to the first difference
    const DisplayStep entry{step, digit, written, readBack};
    s->evidence.steps.append(entry);
    // Written 6 and read back 3: bit 2 was dropped and bit 0 added. The differing entry is also
    // the last one in steps.
    if (written != readBack)
        s->evidence.firstDifference =
            DisplayDifference{entry, bitList(written & ~readBack), bitList(readBack & ~written)};
}

void TestRecorder::operatorChecked(Stage stage, const QString& told, const QString& saw)
{
    StageRun* s = currentStage(stage);
    if (!s)
        return;
    s->evidence.boardTold = told;
    s->evidence.operatorSaw = saw;
}

// The fields that an echoed run and a failed port have in common; the callers add the rest.
SerialRun TestRecorder::serialRun(int port, std::int32_t baud, Verdict verdict) const
{
    SerialRun run;
    run.port = portName(port);
    run.device = m_settings.deviceForPort ? m_settings.deviceForPort(port) : QString();
    run.baud = baud;
    run.verdict = verdict;
    return run;
}

void TestRecorder::serialChecked(int port, std::int32_t baud, const QByteArray& sent,
                                 const QByteArray& received)
{
    // Collected before the stage check, so an echo that goes unrecorded still uses up its
    // counters.
    std::optional<LineEvidence> line = std::exchange(m_lineEvidence, std::nullopt);
    sampleFaults();
    StageRun* s = currentStage(Stage::Serial);
    if (!s)
        return;
    SerialRun run = serialRun(port, baud, sent == received ? Verdict::Pass : Verdict::Fail);
    run.sentBytes = int(sent.size());
    run.receivedBytes = int(received.size());
    // On a device the user named: the driver's counters, and the bytes' time against the
    // line time of the message (ten bits a byte at n,8,1).
    if (line) {
        // 100 bytes at 9600 baud take 0.104 s. A baud of 0 leaves the line time absent instead of
        // dividing by it.
        if (baud > 0)
            line->lineTimeSeconds = rounded(sent.size() * 10.0 / baud);
        run.lineCounters = line;
    }
    // A wholly missing echo is flagged rather than given a first difference at index 0.
    if (received.isEmpty() && !sent.isEmpty()) {
        run.nothingCameBack = true;
    } else if (sent != received) {
        const qsizetype common = std::min(sent.size(), received.size());
        qsizetype index = 0;
        // If one side is the start of the other, the index stops at the shorter length: 5 bytes
        // sent and the first 3 returned give index 3, with the fourth byte as sent and received
        // left null.
        while (index < common && sent[index] == received[index])
            ++index;
        SerialDifference diff;
        diff.index = int(index);
        // Through quint8, so that a byte of 0xFF is stored as 255 and not as -1.
        if (index < sent.size())
            diff.sent = int(quint8(sent[index]));
        if (index < received.size())
            diff.received = int(quint8(received[index]));
        run.firstDifference = diff;
    }
    s->evidence.runs.append(run);
}

// Holds the evidence for the next serialChecked; a second call before that replaces the first.
void TestRecorder::serialLineCounted(const LineCounterReading& before,
                                     const LineCounterReading& after,
                                     std::optional<double> secondsToLastByte)
{
    LineEvidence line;
    line.before = before;
    line.after = after;
    if (secondsToLastByte)
        line.bytesTookSeconds = rounded(*secondsToLastByte);
    m_lineEvidence = line;
}

void TestRecorder::serialPortFailed(int port, std::int32_t baud, std::int32_t code,
                                    const QString& description)
{
    sampleFaults();
    StageRun* s = currentStage(Stage::Serial);
    if (!s)
        return;
    // The byte counts stay absent, which sets a port error apart from an echo of zero bytes.
    SerialRun run = serialRun(port, baud, Verdict::Fail);
    run.portError = PortError{code, description};
    s->evidence.runs.append(run);
}

void TestRecorder::windowClosed()
{
    endAll(Ending{Ending::Kind::WindowClosed});
    for (const auto& output : m_settings.outputs)
        output->programEnding(Ending{Ending::Kind::WindowClosed});
}

void TestRecorder::fatalError(std::int32_t code, const QString& description)
{
    Ending ending{Ending::Kind::FatalError};
    ending.code = code;
    ending.description = description;
    endAll(ending);
    for (const auto& output : m_settings.outputs)
        output->programEnding(ending);
}

// Passes on a finished record without touching the open runs, and only to outputs that store
// records.
void TestRecorder::keep(const RunRecord& record)
{
    for (const auto& output : m_settings.outputs) {
        if (output->storesRecords())
            give(*output, record);
    }
}

void TestRecorder::tellLost(const QString& what, const QString& problem)
{
    // The output's warning text carries a place marker that the problem fills.
    m_settings.warn(what.arg(problem));
    if (m_settings.lost)
        m_settings.lost(problem);
}

// Ends the most recently started run first and leaves the stack empty, so a further call records
// nothing.
void TestRecorder::endAll(const Ending& ending)
{
    sampleFaults();
    while (!m_runs.empty()) {
        Run run = std::move(m_runs.back());
        m_runs.pop_back();
        finish(std::move(run), ending);
    }
}

void TestRecorder::finish(Run run, const Ending& ending)
{
    // Read once, so the run and a stage still running in it end at the same moment.
    const double endedAt = m_settings.seconds ? m_settings.seconds() : 0.0;
    const RunRecord record = recordOf(run, ending, m_settings.now(), endedAt);
    for (const auto& output : m_settings.outputs)
        give(*output, record);
}

StageRecord TestRecorder::stageRecord(const StageRun& stage, double endedAt) const
{
    StageRecord record;
    record.stage = stage.stage;
    record.verdict = stage.verdict;
    // If the test found Fail and the stage ended showing Pass, the record's verdict is Fail and
    // shownVerdict is Pass.
    if (stage.ended && stage.found && *stage.found != stage.verdict) {
        record.verdict = *stage.found;
        record.shownVerdict = stage.verdict;
    }
    if (!stage.started)
        return record;
    // A stage cut short is timed up to the moment the run ended.
    record.durationSeconds = rounded((stage.ended ? stage.endedAt : endedAt) - stage.startedAt);
    record.interrupted = !stage.ended;
    StageEvidence evidence = stage.evidence;
    // A negative state means none was reached and is left out.
    if ((stage.stage == Stage::Button || stage.stage == Stage::Dip) && stage.stateReached >= 0) {
        evidence.stateReached = stage.stateReached;
        evidence.stateMeaning = guidedMeaning(stage.stage, stage.stateReached);
    }
    // Whole steps only: 5 digits written make 2 steps.
    evidence.stepsRun = stage.digitsWritten / 2;
    record.evidence = evidence;
    // The reason and the measurements read the record, so its verdict, duration and evidence must
    // be filled in first.
    record.reason = failureReason(record);
    if (m_settings.measure)
        record.measurements = measurementsOf(stage, record);
    return record;
}

QList<Measurement> TestRecorder::measurementsOf(const StageRun& stage, const StageRecord& record)
{
    QList<Measurement> list;
    switch (stage.stage) {
    case Stage::Led:
        break;
    case Stage::Button:
    case Stage::Dip:
        // From the prompt to the guided test's end: within the wait the test gives a person.
        if (stage.ended && stage.verdict == Verdict::Pass && record.durationSeconds)
            list.append(measured(QStringLiteral("reaction_time"), *record.durationSeconds,
                                 QStringLiteral("s"), std::nullopt,
                                 stage.stage == Stage::Button ? 5.0 : 20.0));
        break;
    case Stage::SevenSegment:
        // Every one of the sixteen steps, both digits, reads back as written.
        if (stage.digitsWritten > 0)
            list.append(measured(QStringLiteral("steps_read_back"), stage.stepsReadRight,
                                 QStringLiteral("steps"), 16.0, std::nullopt, 0.0));
        break;
    case Stage::Serial:
        // The echo cannot come back faster than the line carries it (less a timer's grain);
        // twice the line time is a line held up.
        for (const SerialRun& run : stage.evidence.runs) {
            // Without a time to the last byte, or with no bytes or baud to divide by, there is no
            // ratio to form.
            if (!run.lineCounters || !run.lineCounters->bytesTookSeconds || !run.sentBytes ||
                *run.sentBytes <= 0 || run.baud <= 0)
                continue;
            // The line time unrounded: ten bits a byte.
            const double lineTime = *run.sentBytes * 10.0 / run.baud;
            // 100 bytes at 9600 baud need about 0.1042 s, so 0.125 s measured gives 1.2 line
            // times, within the limits.
            list.append(measured(
                QStringLiteral("bytes_time_%1").arg(run.baud),
                std::round(*run.lineCounters->bytesTookSeconds / lineTime * 1000.0) / 1000.0,
                QStringLiteral("line times"), 0.9, 2.0));
        }
        break;
    }
    return list;
}

RunRecord TestRecorder::recordOf(const Run& run, const Ending& ending, const QDateTime& end,
                                 double endedAt) const
{
    RunRecord record;
    record.test = run.test;
    record.start = run.start;
    record.end = end;
    // From the seconds callback, not from the difference between start and end, which come from
    // now.
    record.durationSeconds = rounded(endedAt - run.startedAt);
    record.version = m_settings.programVersion;
    record.host = m_settings.hostName;
    record.board = m_settings.board;
    record.station = m_settings.station;
    record.boardSerial = m_settings.boardSerial;
    record.slot = m_settings.slot;
    for (const StageRun& stage : run.stages) {
        record.stages.append(stageRecord(stage, endedAt));
        // Each run overwrites the port and device, so the last one stays, while speeds gains one
        // entry per run, repeats included.
        for (const SerialRun& serialRun : stage.evidence.runs) {
            record.comPort = serialRun.port;
            record.device = serialRun.device;
            record.speeds.append(serialRun.baud);
        }
    }
    record.ending = ending;
    record.benchFaults = QStringList(run.faults.begin(), run.faults.end());
    // Sorted so that the order does not depend on how the faults were collected.
    record.benchFaults.sort();
    return record;
}

// An empty answer from take means success. A problem is reported and goes no further, so the
// remaining outputs still get the record.
void TestRecorder::give(RecordOutput& output, const RunRecord& record)
{
    if (const QString problem = output.take(record); !problem.isEmpty())
        tellLost(output.lostWarning(), problem);
}

} // namespace records
