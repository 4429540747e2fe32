#pragma once

#include "contracts/test_observer.h"
#include "records/run_record.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace details {

// The bytes of one loopback run: what went out and what came back.
struct SerialBytes
{
    int port = 1;
    int baud = 0;
    QByteArray sent;
    QByteArray received;
};

// One finished test, or one stage of Run All, as the details window lists it.
struct ResultRow
{
    QDateTime finishedAt;
    // "LED", "Button", ...; a stage of Run All says so ("Run All: Button").
    QString test;
    records::StageRecord stage;
    // The loopback runs of a serial stage, in the order they ran.
    QList<SerialBytes> serialBytes;
};

// Where Run All has come: its stage, and since when.
struct Progress
{
    bool running = false;
    TestObserver::Stage stage = TestObserver::Stage::Led;
    double stageStartedAt = 0;
};

// Run All's five stages in order, with the most each may take and what the person at the
// bench must do meanwhile.
int stagePlace(TestObserver::Stage stage); // 1 to 5
double stageMostSeconds(TestObserver::Stage stage);
QString operatorTask(TestObserver::Stage stage);

// What the details window is fed: the panel's observer calls, passed on unchanged to the
// observer the panel would have had (the records), and the records the recorder makes of
// them. It keeps the bytes of each loopback run for the row its test ends in.
class DetailsFeed final : public TestObserver
{
public:
    // inner: the observer the panel has without the window; may be null.
    DetailsFeed(TestObserver* inner, std::function<double()> seconds,
                std::function<QDateTime()> now);

    // A row as a test or a stage of Run All ends, and Run All's progress as it changes.
    void setRowListener(std::function<void(const ResultRow&)> listener)
    {
        m_rowListener = std::move(listener);
    }
    void setProgressListener(std::function<void(const Progress&)> listener)
    {
        m_progressListener = std::move(listener);
    }
    const Progress& progress() const { return m_progress; }
    double seconds() const { return m_seconds(); }

    // From the recorder: a whole test's record, and a Run All stage's as it ends.
    void recorded(const records::RunRecord& record);
    void stageRecorded(const records::StageRecord& stage);

    void testStarted(Test test) override;
    void testFinished(Verdict verdict) override;
    void testAbandoned() override;
    void stageStarted(Stage stage) override;
    void stageEnded(Stage stage, Verdict verdict, int stateReached) override;
    void verdictFound(Stage stage, Verdict verdict) override;
    void ledToggled(bool litBefore, bool litWritten, bool litReadBack) override;
    void digitWritten(std::int32_t digit, std::int32_t written, std::int32_t readBack) override;
    void serialLineCounted(const LineCounterReading& before, const LineCounterReading& after,
                           std::optional<double> secondsToLastByte) override;
    void serialChecked(int port, std::int32_t baud, const QByteArray& sent,
                       const QByteArray& received) override;
    void serialPortFailed(int port, std::int32_t baud, std::int32_t code,
                          const QString& description) override;
    void windowClosed() override;
    void fatalError(std::int32_t code, const QString& description) override;

private:
    void setProgress(const Progress& progress);

    TestObserver* m_inner;
    std::function<double()> m_seconds;
    std::function<QDateTime()> m_now;
    std::function<void(const ResultRow&)> m_rowListener;
    std::function<void(const Progress&)> m_progressListener;
    Progress m_progress;
    // Runs nest (a test clicked inside another's wait): the innermost is last.
    QList<Test> m_running;
    QList<SerialBytes> m_bytes;
};

} // namespace details
