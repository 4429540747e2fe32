// The recorder's outputs: each finished record, each Run All stage and the program's end go
// to every output in turn; one that cannot keep a record is said once and the others still
// get it; a record made elsewhere reaches only the stores.

#include "records/record_outputs.h"
#include "records/test_recorder.h"

#include <QTest>

#include <memory>

namespace {

// Notes what it is given in one log shared by every output, so the order shows.
class NotingOutput final : public records::RecordOutput
{
public:
    // Leaving problem out makes take() return an empty text for each record, and the rig's
    // recorder then warns of nothing.
    NotingOutput(QString name, QStringList* log, bool store, QString problem = {})
        : m_name(std::move(name)), m_log(log), m_store(store), m_problem(std::move(problem))
    {}

    // The line is logged before the problem is returned, so a record this output fails to keep
    // still shows in the log.
    QString take(const records::RunRecord& record) override
    {
        *m_log << QStringLiteral("%1 record %2").arg(m_name, records::testName(record.test));
        return m_problem;
    }
    // The %1 stays in the text for the problem: "store lost: %1" ends up as "store lost: No space
    // left on device".
    QString lostWarning() const override { return m_name + QStringLiteral(" lost: %1"); }
    void takeStage(const records::StageRecord& stage) override
    {
        *m_log << QStringLiteral("%1 stage %2").arg(m_name, records::stageName(stage.stage));
    }
    void programEnding(const records::Ending& ending) override
    {
        *m_log << QStringLiteral("%1 ending %2").arg(m_name, records::endingName(ending.kind));
    }
    bool storesRecords() const override { return m_store; }

private:
    QString m_name;
    // Not owned: it points at Rig::log, which has to outlive the output.
    QStringList* m_log;
    bool m_store;
    QString m_problem;
};

struct Rig
{
    // Declared before the recorder, so destroyed after it: the outputs and callbacks that the
    // recorder holds write into these lists.
    QStringList log;
    QStringList warnings;
    QStringList lost;
    double clock = 0;
    std::unique_ptr<records::TestRecorder> recorder;

    explicit Rig(const QString& storeProblem = {})
    {
        records::RecorderSettings s;
        // The callbacks capture this and the outputs hold &log, so a Rig has to stay where it was
        // built; moving it would leave them pointing at the old object.
        s.seconds = [this] { return clock; };
        s.warn = [this](const QString& text) { warnings << text; };
        s.lost = [this](const QString& problem) { lost << problem; };
        // The store comes first, so when it fails the follower still has its turn to come. The
        // expected logs rely on this order.
        s.outputs = {
            std::make_shared<NotingOutput>(QStringLiteral("store"), &log, true, storeProblem),
            std::make_shared<NotingOutput>(QStringLiteral("follower"), &log, false)};
        recorder = std::make_unique<records::TestRecorder>(std::move(s));
    }

    void ledTest()
    {
        recorder->testStarted(TestObserver::Test::Led);
        recorder->ledToggled(false, true, true);
        clock += 1;
        recorder->testFinished(TestObserver::Verdict::Pass);
    }
};

} // namespace

class TestRecordOutputs : public QObject
{
    Q_OBJECT

private slots:
    void eachOutputGetsEachRecordInTurn()
    {
        Rig rig;
        rig.ledTest();
        rig.recorder->testStarted(TestObserver::Test::RunAll);
        rig.recorder->stageStarted(TestObserver::Stage::Led);
        rig.recorder->stageEnded(TestObserver::Stage::Led, TestObserver::Verdict::Pass, -1);
        // Run All never gets a testFinished() here. Closing the window is what finishes its
        // record, and that record reaches both outputs before the ending does.
        rig.recorder->windowClosed();
        QCOMPARE(rig.log, (QStringList{"store record led", "follower record led", "store stage led",
                                       "follower stage led", "store record run_all",
                                       "follower record run_all", "store ending window_closed",
                                       "follower ending window_closed"}));
        QVERIFY(rig.warnings.isEmpty());
    }

    void outputThatLosesARecordIsSaidAndTheOthersStillGetIt()
    {
        Rig rig(QStringLiteral("No space left on device"));
        rig.ledTest();
        QCOMPARE(rig.log, (QStringList{"store record led", "follower record led"}));
        QCOMPARE(rig.warnings, QStringList{"store lost: No space left on device"});
        // The lost callback gets the bare problem, while the warning above carries it inside the
        // output's own wording.
        QCOMPARE(rig.lost, QStringList{"No space left on device"});
    }

    void recordMadeElsewhereReachesOnlyTheStores()
    {
        Rig rig;
        records::RunRecord record;
        record.test = TestObserver::Test::Serial;
        record.ending = records::Ending{records::Ending::Kind::NoBoard};
        // No test was started on this recorder; the record goes straight in, and the follower is
        // passed over because its storesRecords() is false.
        rig.recorder->keep(record);
        QCOMPARE(rig.log, QStringList{"store record serial"});
    }
};

QTEST_GUILESS_MAIN(TestRecordOutputs)
#include "tst_record_outputs.moc"
