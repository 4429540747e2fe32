/*
 * Turns the events of running tests into JSON records. Runs that are still open sit on the stack
 * m_runs, and the stage events go to the current stage of the newest one, collecting evidence
 * there until the run ends. Every ending, whether normal, by signal, by a closed window or by a
 * fatal error, takes the run off the stack and passes it to finish, which builds the record,
 * appends it to the records file, writes the JUnit report for a Run All and calls the recorded
 * hook. A serial check also picks up counter readings left in m_lineEvidence just before it, so
 * serialLineCounted has to come before its serialChecked.
 */
#include "board_test/records/test_recorder.h"

#include "board_test/records/junit_report.h"
#include "board_test/records/record_file.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <utility>

namespace records {

namespace {

constexpr int kFormatVersion = 1;

QString verdictName(TestObserver::Verdict verdict)
{
    switch (verdict) {
    case TestObserver::Verdict::Pass:
        return QStringLiteral("pass");
    case TestObserver::Verdict::Fail:
        return QStringLiteral("fail");
    case TestObserver::Verdict::NotRun:
        break;
    }
    return QStringLiteral("not_run");
}

QString testName(TestObserver::Test test)
{
    switch (test) {
    case TestObserver::Test::Led:
        return QStringLiteral("led");
    case TestObserver::Test::SevenSegment:
        return QStringLiteral("display");
    case TestObserver::Test::Serial:
        return QStringLiteral("serial");
    case TestObserver::Test::RunAll:
        break;
    }
    return QStringLiteral("run_all");
}

QString lit(bool on)
{
    return on ? QStringLiteral("lit") : QStringLiteral("dark");
}

// Keeps three decimals: 1.23456 becomes 1235 / 1000, which is 1.235.
double rounded(double seconds)
{
    return std::round(seconds * 1000.0) / 1000.0;
}

QString stamp(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// Pads to two digits, so 10 gives 0x0A. The prefix is added after toUpper, which keeps its x
// small.
QString hexByte(int value)
{
    return QStringLiteral("0x") +
           QString::number(value, 16).rightJustified(2, QLatin1Char('0')).toUpper();
}

QString portName(int port)
{
    return QStringLiteral("COM%1").arg(port);
}

QString signalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        break;
    }
    return QString::fromLocal8Bit(strsignal(signal));
}

// Lists the positions of the set bits, lowest first: 5 gives [0, 2].
QJsonArray bitList(int bits)
{
    QJsonArray list;
    for (int bit = 0; bit < 32; ++bit) {
        if (bits & (1 << bit))
            list.append(bit);
    }
    return list;
}

// Puts a guided stage's state number into words. Stages other than Button take the switch wording,
// so callers should pass only Button or Dip; a number outside the known states gives an empty
// text.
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

// A reading without counters becomes an object with the single key "none" and the reason.
// risenLineErrors then finds no numbers in it and reports nothing, rather than taking the missing
// values for zero.
QJsonObject countersRecord(const LineCounterReading& reading)
{
    if (!reading.counters)
        return QJsonObject{{QStringLiteral("none"), reading.noneBecause}};
    const LineCounters& c = *reading.counters;
    return QJsonObject{{QStringLiteral("frame"), c.frame},
                       {QStringLiteral("overrun"), c.overrun},
                       {QStringLiteral("parity"), c.parity},
                       {QStringLiteral("break"), c.breaks},
                       {QStringLiteral("buffer_overrun"), c.bufferOverrun},
                       {QStringLiteral("received"), c.received},
                       {QStringLiteral("sent"), c.sent}};
}

// The line errors the driver counted during a run, in words: "2 frame errors, 1 overrun".
QString risenLineErrors(const QJsonObject& counters)
{
    const QJsonObject before = counters.value(QLatin1String("before")).toObject();
    const QJsonObject after = counters.value(QLatin1String("after")).toObject();
    QStringList risen;
    // These keys must match the ones countersRecord writes. The received and sent totals are left
    // out, since they count traffic and not errors.
    for (const auto& [key, words] :
         {std::pair{"frame", "frame error"}, std::pair{"overrun", "overrun"},
          std::pair{"parity", "parity error"}, std::pair{"break", "break"},
          std::pair{"buffer_overrun", "buffer overrun"}}) {
        const QJsonValue was = before.value(QLatin1String(key));
        const QJsonValue is = after.value(QLatin1String(key));
        if (!was.isDouble() || !is.isDouble())
            continue;
        // The counters are running totals, so only the rise belongs to this run: 3 before and 5
        // after gives "2 frame errors". A total that stayed level or went down adds nothing.
        const qint64 rose = qint64(is.toDouble()) - qint64(was.toDouble());
        if (rose > 0)
            risen << QStringLiteral("%1 %2%3").arg(rose).arg(
                QLatin1String(words), rose > 1 ? QStringLiteral("s") : QString());
    }
    return risen.join(QStringLiteral(", "));
}

QString serialRunReason(const QJsonObject& run);

// The reason of a failed run, and what the line's counters add to it.
QString serialRunReasonWithLine(const QJsonObject& run)
{
    // Risen counters only add to a reason that is already there. A run whose bytes all matched
    // stays without one, even if the line counted errors.
    QString reason = serialRunReason(run);
    const QString risen = risenLineErrors(run.value(QLatin1String("line_counters")).toObject());
    if (reason.isEmpty() || risen.isEmpty())
        return reason;
    return reason + QStringLiteral("; the line counted %1").arg(risen);
}

// Works from the keys that serialChecked and serialPortFailed put into a run. The port error is
// looked at first because such a run has no byte counts, then the case where nothing came back,
// then the first difference. A run with none of the three passed and gives an empty text.
QString serialRunReason(const QJsonObject& run)
{
    const QString speed = QStringLiteral("%1 baud").arg(run.value(QLatin1String("baud")).toInt());
    if (run.contains(QLatin1String("port_error"))) {
        const QJsonObject error = run.value(QLatin1String("port_error")).toObject();
        return QStringLiteral("%1: port error %2: %3")
            .arg(speed)
            .arg(error.value(QLatin1String("code")).toInt())
            .arg(error.value(QLatin1String("description")).toString());
    }
    if (run.value(QLatin1String("nothing_came_back")).toBool())
        return QStringLiteral("%1: nothing came back").arg(speed);
    const int sent = run.value(QLatin1String("sent")).toInt();
    const int received = run.value(QLatin1String("received")).toInt();
    const QJsonObject diff = run.value(QLatin1String("first_difference")).toObject();
    if (diff.isEmpty())
        return {};
    QString text =
        QStringLiteral("%1: %2 of %3 bytes came back").arg(speed).arg(received).arg(sent);
    const int index = diff.value(QLatin1String("index")).toInt();
    const QJsonValue sentByte = diff.value(QLatin1String("sent"));
    const QJsonValue receivedByte = diff.value(QLatin1String("received"));
    // A side that had already ended at this index holds null instead of a number. With 16 bytes
    // sent and the first 10 received correctly, the index is 10 and received is null, so the text
    // reads "10 of 16 bytes came back; nothing from byte 10 on". If only received is a number,
    // more came back than was sent.
    if (sentByte.isDouble() && receivedByte.isDouble())
        text += QStringLiteral("; byte %1 sent %2, received %3")
                    .arg(index)
                    .arg(hexByte(sentByte.toInt()), hexByte(receivedByte.toInt()));
    else if (sentByte.isDouble())
        text += QStringLiteral("; nothing from byte %1 on").arg(index);
    else
        text += QStringLiteral("; an extra byte %1 at %2")
                    .arg(hexByte(receivedByte.toInt()))
                    .arg(index);
    return text;
}

} // namespace

// failureReason compares these names as text to choose how to read the evidence, so a name changed
// here must change there too.
QString TestRecorder::stageName(Stage stage)
{
    switch (stage) {
    case Stage::Led:
        return QStringLiteral("led");
    case Stage::Button:
        return QStringLiteral("button");
    case Stage::Dip:
        return QStringLiteral("dip");
    case Stage::SevenSegment:
        return QStringLiteral("display");
    case Stage::Serial:
        break;
    }
    return QStringLiteral("serial");
}

// Reads the stage's finished JSON and not a StageRun, so the name, verdict and evidence must
// already be in it when it is called. Anything but a "fail" verdict gives an empty text. A name
// not matched below is treated as the serial stage.
QString failureReason(const QJsonObject& stage)
{
    const QString name = stage.value(QLatin1String("name")).toString();
    const QJsonObject evidence = stage.value(QLatin1String("evidence")).toObject();
    if (stage.value(QLatin1String("verdict")).toString() != QLatin1String("fail"))
        return {};
    if (name == QLatin1String("led")) {
        const QJsonArray toggles = evidence.value(QLatin1String("toggles")).toArray();
        if (toggles.isEmpty())
            return QStringLiteral("no toggle was seen");
        // Only the last toggle is reported; the earlier ones remain in the evidence.
        const QJsonObject last = toggles.last().toObject();
        return QStringLiteral("asked for %1, read back %2")
            .arg(last.value(QLatin1String("written")).toString(),
                 last.value(QLatin1String("read_back")).toString());
    }
    if (name == QLatin1String("button") || name == QLatin1String("dip")) {
        return QStringLiteral("time ran out: %1")
            .arg(evidence.value(QLatin1String("state_meaning")).toString());
    }
    if (name == QLatin1String("display")) {
        const QJsonObject diff = evidence.value(QLatin1String("first_difference")).toObject();
        // A Fail verdict without a difference is possible, because the verdict is passed in from
        // outside and is not worked out from the digits recorded here.
        if (diff.isEmpty())
            return QStringLiteral("every digit read back as written; the Fail box was already "
                                  "checked");
        QString text = QStringLiteral("step %1: digit %2 written %3, read back %4")
                           .arg(diff.value(QLatin1String("step")).toInt())
                           .arg(diff.value(QLatin1String("digit")).toInt())
                           .arg(diff.value(QLatin1String("written")).toInt())
                           .arg(diff.value(QLatin1String("read_back")).toInt());
        QStringList bits;
        // If 5 was written and 4 read back, bits_dropped is [0] and the text ends in "(bit 0
        // dropped)".
        for (const QJsonValue bit : diff.value(QLatin1String("bits_dropped")).toArray())
            bits << QStringLiteral("bit %1 dropped").arg(bit.toInt());
        for (const QJsonValue bit : diff.value(QLatin1String("bits_added")).toArray())
            bits << QStringLiteral("bit %1 added").arg(bit.toInt());
        if (!bits.isEmpty())
            text += QStringLiteral(" (%1)").arg(bits.join(QStringLiteral(", ")));
        return text;
    }
    QStringList runs;
    // One stage can hold several runs, at different speeds for example. The passing ones give no
    // reason and are left out, and the others are joined in the order they ran.
    for (const QJsonValue run : evidence.value(QLatin1String("runs")).toArray()) {
        const QString reason = serialRunReasonWithLine(run.toObject());
        if (!reason.isEmpty())
            runs << reason;
    }
    return runs.isEmpty() ? QStringLiteral("no loopback run failed; the Fail box was checked")
                          : runs.join(QStringLiteral("; "));
}

TestRecorder::StageRun TestRecorder::stageOf(Stage stage)
{
    StageRun run;
    run.stage = stage;
    return run;
}

// After this, now and warn can be called without a check, while the other hooks stay optional and
// are tested at each use. warn may already be called from here, so whatever it uses must be ready
// before the recorder is made.
TestRecorder::TestRecorder(RecorderSettings settings) : m_settings(std::move(settings))
{
    if (!m_settings.now)
        m_settings.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_settings.warn)
        m_settings.warn = [](const QString&) {};
    if (!m_settings.folder.isEmpty()) {
        const QString problem = prepareFolder(m_settings.folder);
        m_recording = problem.isEmpty();
        if (!m_recording)
            m_settings.warn(QStringLiteral("Test records are off: %1. The tests go on unrecorded.")
                                .arg(problem));
    }
    if (!m_settings.junitFile.isEmpty()) {
        const QString problem = junitProblem(m_settings.junitFile);
        if (!problem.isEmpty()) {
            m_settings.warn(QStringLiteral("JUnit reports are off: %1.").arg(problem));
            // An empty file name is what writeJunit takes as off, so the warning comes once and
            // not after each run.
            m_settings.junitFile.clear();
        }
    }
}

// Records whatever is still open. If windowClosed, fatalError or endedBySignal came first, the
// stack is empty and nothing is written twice. With runs still open, the hooks in the settings are
// called from here, so what they refer to must outlive the recorder.
TestRecorder::~TestRecorder()
{
    endAll(QJsonObject{{QStringLiteral("kind"), QStringLiteral("window_closed")}});
}

// Builds JSON and writes files, so it must be called from ordinary code and not from inside a
// signal handler.
void TestRecorder::endedBySignal(int signal)
{
    endAll(QJsonObject{{QStringLiteral("kind"), QStringLiteral("signal")},
                       {QStringLiteral("signal"), signal},
                       {QStringLiteral("name"), signalName(signal)}});
}

// Adds the faults on the bench right now to every open run. It is called at each event, and a
// run's faults are only added to, so one that was on at a single event stays in the record even if
// it has cleared by the end. Repeats collapse in the set.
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

// Opens a run on top of any that are already open. A Run All gets its five stages up front, in the
// order they will appear in the record, so one that is not reached is still listed. Any other test
// has a single stage that starts with the test itself, because stageStarted ignores runs that are
// not a Run All.
void TestRecorder::testStarted(Test test)
{
    Run run;
    run.test = test;
    run.start = m_settings.now();
    run.startedAt = m_settings.seconds ? m_settings.seconds() : 0.0;
    if (test == Test::RunAll) {
        for (Stage stage :
             {Stage::Led, Stage::Button, Stage::Dip, Stage::SevenSegment, Stage::Serial})
            run.stages.push_back(stageOf(stage));
    } else {
        const Stage stage = test == Test::Led            ? Stage::Led
                            : test == Test::SevenSegment ? Stage::SevenSegment
                                                         : Stage::Serial;
        StageRun only = stageOf(stage);
        only.started = true;
        only.startedAt = run.startedAt;
        run.stages.push_back(only);
        run.current = 0;
    }
    m_runs.push_back(std::move(run));
    // Sampled after the push, so the new run also gets the faults that were on before it began.
    sampleFaults();
}

// For a single test the verdict goes to its only stage. For a Run All it is not stored, since each
// stage got its own through stageEnded.
void TestRecorder::testFinished(Verdict verdict)
{
    if (m_runs.empty())
        return;
    // Has to come before the pop: sampleFaults reaches only runs still on the stack, and this one
    // would miss the faults present at its end.
    sampleFaults();
    Run run = std::move(m_runs.back());
    m_runs.pop_back();
    if (run.test != Test::RunAll) {
        StageRun& only = run.stages.front();
        only.ended = true;
        only.verdict = verdict;
        only.endedAt = m_settings.seconds ? m_settings.seconds() : 0.0;
    }
    finish(std::move(run), QJsonObject{{QStringLiteral("kind"), QStringLiteral("completed")}});
}

void TestRecorder::testAbandoned()
{
    // Already ended by the close or the fatal error that abandoned it; this is only for a
    // window that went some other way.
    if (m_runs.empty())
        return;
    Run run = std::move(m_runs.back());
    m_runs.pop_back();
    finish(std::move(run), QJsonObject{{QStringLiteral("kind"), QStringLiteral("window_closed")}});
}

// Finds the stage that evidence should go to: the newest run's current stage, provided it is the
// expected kind and has not ended. Null tells the caller to drop the event, which happens with no
// run open, between stages or after the stage's end. The pointer leads into the run on the stack,
// so it must not be kept once that run is popped; sampleFaults changes only the faults and leaves
// it valid.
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
        // A stage that has already started is not matched again, so a repeated event cannot move
        // its start time.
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
    // Null here means the stage is not the current one or has already ended, so a second end
    // cannot replace the first verdict and time.
    if (!s)
        return;
    s->ended = true;
    s->verdict = verdict;
    s->stateReached = stateReached;
    s->endedAt = m_settings.seconds ? m_settings.seconds() : 0.0;
    sampleFaults();
    // The hook gets the stage in the same form that the run's record will hold later, while the
    // run is still open.
    if (m_settings.stageRecorded)
        m_settings.stageRecorded(stageRecord(*s, s->endedAt));
}

void TestRecorder::ledToggled(bool litBefore, bool litWritten, bool litReadBack)
{
    sampleFaults();
    if (StageRun* s = currentStage(Stage::Led)) {
        s->toggles.append(QJsonObject{{QStringLiteral("before"), lit(litBefore)},
                                      {QStringLiteral("written"), lit(litWritten)},
                                      {QStringLiteral("read_back"), lit(litReadBack)}});
    }
}

void TestRecorder::digitWritten(std::int32_t digit, std::int32_t written, std::int32_t readBack)
{
    sampleFaults();
    StageRun* s = currentStage(Stage::SevenSegment);
    if (!s)
        return;
    // The test writes digit 0, then digit 1, at each of its steps.
    const int step = s->digitsWritten / 2;
    ++s->digitsWritten;
    if (!s->firstDifference.isEmpty())
        return; // the steps are kept up to the first difference
    const QJsonObject entry{{QStringLiteral("step"), step},
                            {QStringLiteral("digit"), digit},
                            {QStringLiteral("written"), written},
                            {QStringLiteral("read_back"), readBack}};
    s->steps.append(entry);
    if (written != readBack) {
        QJsonObject diff = entry;
        // Dropped bits were written but not read back, added bits the other way round. With 5
        // written and 6 read back, 5 & ~6 is 1, so bit 0 was dropped, and 6 & ~5 is 2, so bit 1
        // was added.
        diff.insert(QStringLiteral("bits_dropped"), bitList(written & ~readBack));
        diff.insert(QStringLiteral("bits_added"), bitList(readBack & ~written));
        s->firstDifference = diff;
    }
}

// Compares one loopback message with what came back and adds the result to the serial stage. The
// verdict here is this run's own, from the bytes alone; the stage's verdict arrives separately.
void TestRecorder::serialChecked(int port, std::int32_t baud, const QByteArray& sent,
                                 const QByteArray& received)
{
    // Takes the counter readings and empties the member in one go, before any early return.
    // Otherwise a later check without readings of its own would be recorded with the ones from
    // this check.
    const QJsonObject line = std::exchange(m_lineEvidence, QJsonObject());
    sampleFaults();
    StageRun* s = currentStage(Stage::Serial);
    if (!s)
        return;
    QJsonObject run{
        {QStringLiteral("port"), portName(port)},
        {QStringLiteral("device"),
         m_settings.deviceForPort ? m_settings.deviceForPort(port) : QString()},
        {QStringLiteral("baud"), baud},
        {QStringLiteral("sent"), int(sent.size())},
        {QStringLiteral("received"), int(received.size())},
        {QStringLiteral("verdict"), verdictName(sent == received ? Verdict::Pass : Verdict::Fail)}};
    // On a device the user named: the driver's counters, and the bytes' time against the
    // line time of the message (ten bits a byte at n,8,1).
    if (!line.isEmpty()) {
        QJsonObject counted = line;
        // A speed of zero or less would make the division meaningless, so the line time is then
        // left out. 16 bytes at 9600 baud give 160 / 9600, rounded to 0.017 seconds.
        if (baud > 0)
            counted.insert(QStringLiteral("line_time_s"), rounded(sent.size() * 10.0 / baud));
        run.insert(QStringLiteral("line_counters"), counted);
    }
    // When nothing at all came back there is no byte to compare, so the run gets this flag in
    // place of a first difference. serialRunReason looks for the flag first.
    if (received.isEmpty() && !sent.isEmpty()) {
        run.insert(QStringLiteral("nothing_came_back"), true);
    } else if (sent != received) {
        const qsizetype common = std::min(sent.size(), received.size());
        qsizetype index = 0;
        // Stops at the first unequal byte or at the end of the shorter message. If one is just the
        // start of the other, the index equals the shorter length, and the side that has ended
        // gets null below.
        while (index < common && sent[index] == received[index])
            ++index;
        QJsonObject diff{{QStringLiteral("index"), int(index)}};
        diff.insert(QStringLiteral("sent"),
                    index < sent.size() ? QJsonValue(int(quint8(sent[index]))) : QJsonValue());
        diff.insert(QStringLiteral("received"), index < received.size()
                                                    ? QJsonValue(int(quint8(received[index])))
                                                    : QJsonValue());
        run.insert(QStringLiteral("first_difference"), diff);
    }
    s->serialRuns.append(run);
}

// Only holds the readings until the next serialChecked collects them, and a second call before
// that replaces the first. A missing time leaves bytes_took_s out instead of storing zero.
void TestRecorder::serialLineCounted(const LineCounterReading& before,
                                     const LineCounterReading& after,
                                     std::optional<double> secondsToLastByte)
{
    m_lineEvidence = QJsonObject{{QStringLiteral("before"), countersRecord(before)},
                                 {QStringLiteral("after"), countersRecord(after)}};
    if (secondsToLastByte)
        m_lineEvidence.insert(QStringLiteral("bytes_took_s"), rounded(*secondsToLastByte));
}

// Adds a failed run that has no sent or received counts. Its port_error key is what
// serialRunReason recognizes it by.
void TestRecorder::serialPortFailed(int port, std::int32_t baud, std::int32_t code,
                                    const QString& description)
{
    sampleFaults();
    StageRun* s = currentStage(Stage::Serial);
    if (!s)
        return;
    s->serialRuns.append(QJsonObject{
        {QStringLiteral("port"), portName(port)},
        {QStringLiteral("device"),
         m_settings.deviceForPort ? m_settings.deviceForPort(port) : QString()},
        {QStringLiteral("baud"), baud},
        {QStringLiteral("verdict"), verdictName(Verdict::Fail)},
        {QStringLiteral("port_error"), QJsonObject{{QStringLiteral("code"), code},
                                                   {QStringLiteral("description"), description}}}});
}

void TestRecorder::windowClosed()
{
    endAll(QJsonObject{{QStringLiteral("kind"), QStringLiteral("window_closed")}});
}

void TestRecorder::fatalError(std::int32_t code, const QString& description)
{
    endAll(QJsonObject{{QStringLiteral("kind"), QStringLiteral("fatal_error")},
                       {QStringLiteral("code"), code},
                       {QStringLiteral("description"), description}});
}

// Closes all open runs with the same ending, the newest first, so the record of an inner run comes
// before that of the run around it. The faults are sampled once at the start, while the runs are
// still on the stack.
void TestRecorder::endAll(const QJsonObject& ending)
{
    sampleFaults();
    while (!m_runs.empty()) {
        Run run = std::move(m_runs.back());
        // The run leaves the stack before finish calls any hook, so a hook that ends the open runs
        // again will not find this one and record it twice.
        m_runs.pop_back();
        finish(std::move(run), ending);
    }
}

// Expects a run already taken off the stack. The durations come from the seconds hook and not from
// the start and end stamps; without that hook both readings are 0 and so is the duration. Lost
// writes lead to a warning, and the recorded hook still gets the record.
void TestRecorder::finish(Run run, const QJsonObject& ending)
{
    const double endedAt = m_settings.seconds ? m_settings.seconds() : 0.0;
    const QJsonObject record = recordOf(run, ending, m_settings.now(), endedAt);
    write(record);
    if (run.test == Test::RunAll)
        writeJunit(record);
    if (m_settings.recorded)
        m_settings.recorded(record);
}

QJsonObject TestRecorder::stageRecord(const StageRun& stage, double endedAt) const
{
    QJsonObject record{{QStringLiteral("name"), stageName(stage.stage)},
                       {QStringLiteral("verdict"), verdictName(stage.verdict)}};
    // A stage that was not reached has only its name and verdict, with no duration or evidence.
    if (!stage.started)
        return record;
    // A stage still open when the run ended is timed up to the run's end: started at 12.0 with the
    // run ending at 15.5, it gets 3.5 seconds and the interrupted mark.
    record.insert(QStringLiteral("duration_s"),
                  rounded((stage.ended ? stage.endedAt : endedAt) - stage.startedAt));
    if (!stage.ended)
        record.insert(QStringLiteral("interrupted"), true);
    QJsonObject evidence;
    switch (stage.stage) {
    case Stage::Led:
        evidence.insert(QStringLiteral("toggles"), stage.toggles);
        break;
    case Stage::Button:
    case Stage::Dip:
        // A negative state means none was reported, so the evidence stays empty.
        if (stage.stateReached >= 0) {
            evidence.insert(QStringLiteral("state_reached"), stage.stateReached);
            evidence.insert(QStringLiteral("state_meaning"),
                            guidedMeaning(stage.stage, stage.stateReached));
        }
        break;
    case Stage::SevenSegment:
        // Two digits make a step, and a half-finished one is not counted: 7 digits written give 3
        // steps.
        evidence.insert(QStringLiteral("steps_run"), stage.digitsWritten / 2);
        evidence.insert(QStringLiteral("steps"), stage.steps);
        if (!stage.firstDifference.isEmpty())
            evidence.insert(QStringLiteral("first_difference"), stage.firstDifference);
        break;
    case Stage::Serial:
        evidence.insert(QStringLiteral("runs"), stage.serialRuns);
        break;
    }
    record.insert(QStringLiteral("evidence"), evidence);
    // Must come after the evidence is inserted, because failureReason reads it from this record.
    const QString reason = failureReason(record);
    if (!reason.isEmpty())
        record.insert(QStringLiteral("reason"), reason);
    return record;
}

// Puts the whole run into one object. The station and board serial are left out when empty, and
// the port, device and speeds when no serial run was made, so readers must expect these keys to be
// missing.
QJsonObject TestRecorder::recordOf(const Run& run, const QJsonObject& ending, const QDateTime& end,
                                   double endedAt) const
{
    QJsonObject record{{QStringLiteral("format"), kFormatVersion},
                       {QStringLiteral("test"), testName(run.test)},
                       {QStringLiteral("start"), stamp(run.start)},
                       {QStringLiteral("end"), stamp(end)},
                       {QStringLiteral("duration_s"), rounded(endedAt - run.startedAt)},
                       {QStringLiteral("program"), QStringLiteral("VelmoraTestApp")},
                       {QStringLiteral("version"), m_settings.programVersion},
                       {QStringLiteral("host"), m_settings.hostName},
                       {QStringLiteral("board"), m_settings.board}};
    if (!m_settings.station.isEmpty())
        record.insert(QStringLiteral("station"), m_settings.station);
    if (!m_settings.boardSerial.isEmpty())
        record.insert(QStringLiteral("board_serial"), m_settings.boardSerial);

    QJsonArray stages;
    QJsonArray speeds;
    QJsonObject lastSerialRun;
    for (const StageRun& stage : run.stages) {
        stages.append(stageRecord(stage, endedAt));
        for (const QJsonValue serialRun : stage.serialRuns) {
            // The speeds list one entry per serial run, repeats included, while the port and
            // device are those of the last run.
            lastSerialRun = serialRun.toObject();
            speeds.append(lastSerialRun.value(QLatin1String("baud")));
        }
    }
    if (!lastSerialRun.isEmpty()) {
        record.insert(QStringLiteral("com_port"), lastSerialRun.value(QLatin1String("port")));
        record.insert(QStringLiteral("device"), lastSerialRun.value(QLatin1String("device")));
        record.insert(QStringLiteral("speeds"), speeds);
    }
    record.insert(QStringLiteral("stages"), stages);
    record.insert(QStringLiteral("ending"), ending);
    QStringList faults(run.faults.begin(), run.faults.end());
    // Sorted so that the same faults give the same list, whatever order the set hands them out in.
    faults.sort();
    record.insert(QStringLiteral("bench_faults"), QJsonArray::fromStringList(faults));
    return record;
}

void TestRecorder::write(const QJsonObject& record)
{
    if (!m_recording)
        return;
    // Compact output has no line breaks, and a newline inside a text is escaped, so the record
    // stays on one line and the newline added here is the one appendLine needs at the end.
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    const QString problem = appendLine(recordsPath(m_settings.folder), line);
    // A failed append loses this record only. Recording stays on, and the next run tries the file
    // again.
    if (!problem.isEmpty())
        m_settings.warn(QStringLiteral("A test record was lost: %1").arg(problem));
}

// Reached only for a Run All. Each report replaces the one before, so the file holds the latest
// run, and a failure leaves reports switched on for the next.
void TestRecorder::writeJunit(const QJsonObject& record)
{
    if (m_settings.junitFile.isEmpty())
        return;
    const QString problem = writeJunitReport(m_settings.junitFile, record);
    if (!problem.isEmpty())
        m_settings.warn(QStringLiteral("The JUnit report was not written: %1").arg(problem));
}

} // namespace records
