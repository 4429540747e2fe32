/*
 * Relays the panel's test events to an inner observer and, on the way, builds the result rows and
 * the Run All progress that listeners display. testStarted and the calls that end a test keep
 * m_running as a stack, which decides whether an ending concerns Run All. serialChecked gathers
 * bytes in m_bytes until recorded or stageRecorded moves them into a serial row. The free
 * functions at the top hold what is shown for a stage: its place, its longest time and the
 * operator's task.
 */
#include "windows/test_details/details_feed.h"

#include "records/vocabulary.h"

namespace details {

using Stage = TestObserver::Stage;

int stagePlace(Stage stage)
{
    // Right only while Stage counts from 0 in the order Run All takes its stages: Led, as 0, gives
    // 1.
    return static_cast<int>(stage) + 1;
}

double stageMostSeconds(Stage stage)
{
    // The waits of the sequence: the LED's pause, the guided waits and their settling pause,
    // sixteen display steps, three runs of three one-second waits.
    switch (stage) {
    case Stage::Led:
        return 1.0;
    case Stage::Button:
        return 5.2;
    case Stage::Dip:
        return 20.2;
    case Stage::SevenSegment:
        return 16.0;
    // Serial leaves the switch for the return below it, so every path returns a value without a
    // default label.
    case Stage::Serial:
        break;
    }
    return 9.0;
}

QString operatorTask(Stage stage)
{
    switch (stage) {
    case Stage::Led:
        return QStringLiteral("Watch the LED: it lights, then goes dark.");
    case Stage::Button:
        return QStringLiteral("Press the user button, then release it.");
    case Stage::Dip:
        return QStringLiteral("Set all eight DIP switches ON, then all OFF, then all ON.");
    case Stage::SevenSegment:
        return QStringLiteral("Watch the display: both digits count through 0 to F.");
    case Stage::Serial:
        break;
    }
    return QStringLiteral("Keep the loopback connected: 9600, 28800 and 115200 baud.");
}

DetailsFeed::DetailsFeed(TestObserver* inner, std::function<double()> seconds,
                         std::function<QDateTime()> now)
    : m_inner(inner), m_seconds(std::move(seconds)), m_now(std::move(now))
{}

void DetailsFeed::recorded(const records::RunRecord& record)
{
    // A Run All's stages have their rows already, each as it ended.
    if (record.test == Test::RunAll || record.stages.isEmpty())
        return;
    ResultRow row{m_now(), records::shortTitleOf(record.test), record.stages.first(), {}};
    // Taking the bytes also empties m_bytes, so a later row cannot show them again.
    if (row.stage.stage == Stage::Serial)
        row.serialBytes = std::exchange(m_bytes, {});
    if (m_rowListener)
        m_rowListener(row);
}

void DetailsFeed::stageRecorded(const records::StageRecord& stage)
{
    ResultRow row{
        m_now(), QStringLiteral("Run All: ") + records::shortTitleOf(stage.stage), stage, {}};
    if (stage.stage == Stage::Serial)
        row.serialBytes = std::exchange(m_bytes, {});
    if (m_rowListener)
        m_rowListener(row);
}

void DetailsFeed::setProgress(const Progress& progress)
{
    // Stored before the listener is told, since a listener may read progress() instead of its
    // argument, as the details window does.
    m_progress = progress;
    if (m_progressListener)
        m_progressListener(m_progress);
}

void DetailsFeed::testStarted(Test test)
{
    m_running.append(test);
    // Bytes left by a run that ended without a row would otherwise join this run's row.
    if (test == Test::Serial || test == Test::RunAll)
        m_bytes.clear();
    if (m_inner)
        m_inner->testStarted(test);
}

void DetailsFeed::testFinished(Verdict verdict)
{
    // The emptiness check comes first because takeLast needs an element to take. With Run All and
    // then Button in the list, the first ending takes Button and leaves the progress alone; the
    // second takes Run All and sets it idle.
    if (!m_running.isEmpty() && m_running.takeLast() == Test::RunAll)
        setProgress({});
    if (m_inner)
        m_inner->testFinished(verdict);
}

void DetailsFeed::testAbandoned()
{
    if (!m_running.isEmpty() && m_running.takeLast() == Test::RunAll)
        setProgress({});
    if (m_inner)
        m_inner->testAbandoned();
}

void DetailsFeed::stageStarted(Stage stage)
{
    // A single test run on its own finds no Run All in the list and leaves the progress idle.
    if (m_running.contains(Test::RunAll))
        setProgress({true, stage, m_seconds()});
    if (m_inner)
        m_inner->stageStarted(stage);
}

void DetailsFeed::stageEnded(Stage stage, Verdict verdict, int stateReached)
{
    if (m_inner)
        m_inner->stageEnded(stage, verdict, stateReached);
}

void DetailsFeed::verdictFound(Stage stage, Verdict verdict)
{
    if (m_inner)
        m_inner->verdictFound(stage, verdict);
}

void DetailsFeed::ledToggled(bool litBefore, bool litWritten, bool litReadBack)
{
    if (m_inner)
        m_inner->ledToggled(litBefore, litWritten, litReadBack);
}

void DetailsFeed::digitWritten(std::int32_t digit, std::int32_t written, std::int32_t readBack)
{
    if (m_inner)
        m_inner->digitWritten(digit, written, readBack);
}

void DetailsFeed::serialLineCounted(const LineCounterReading& before,
                                    const LineCounterReading& after,
                                    std::optional<double> secondsToLastByte)
{
    if (m_inner)
        m_inner->serialLineCounted(before, after, secondsToLastByte);
}

void DetailsFeed::serialChecked(int port, std::int32_t baud, const QByteArray& sent,
                                const QByteArray& received)
{
    // Kept before inner hears of it, so the bytes are already here should that call lead to a row.
    m_bytes.append({port, baud, sent, received});
    if (m_inner)
        m_inner->serialChecked(port, baud, sent, received);
}

void DetailsFeed::serialPortFailed(int port, std::int32_t baud, std::int32_t code,
                                   const QString& description)
{
    // Nothing goes into m_bytes for a failed port, so a serial row can hold fewer runs than were
    // tried.
    if (m_inner)
        m_inner->serialPortFailed(port, baud, code, description);
}

void DetailsFeed::windowClosed()
{
    // With the list empty, an ending reported later takes nothing from it and only goes on to
    // inner.
    m_running.clear();
    setProgress({});
    if (m_inner)
        m_inner->windowClosed();
}

void DetailsFeed::fatalError(std::int32_t code, const QString& description)
{
    m_running.clear();
    setProgress({});
    if (m_inner)
        m_inner->fatalError(code, description);
}

} // namespace details
