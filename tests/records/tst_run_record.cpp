// The typed record and its one JSON form: the recorder writes format 1 byte for byte as it
// always has (format1.jsonl holds what it wrote before the record was a struct), every such
// line reads back into the struct and out again unchanged, and a line that is not a record
// of this format is refused with what is wrong.
#include "record_kit.h"

#include "records/run_record.h"

#include <QFile>
#include <QtTest>

#include <csignal>

namespace {

using S = TestObserver::Stage;
using V = TestObserver::Verdict;
using T = TestObserver::Test;

QList<QByteArray> storedLines()
{
    QFile file(QStringLiteral(VELMORA_FORMAT1_RECORDS));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

constexpr char kCountsBefore[] = "{\"break\":0,\"buffer_overrun\":0,\"frame\":1,\"overrun\":0,"
                                 "\"parity\":0,\"received\":40,\"sent\":40}";

// The stored failed run at 9600 baud as a run on a device the user named: the driver's
// counters before it and the given ones after.
QByteArray withLineCounters(const QByteArray& after)
{
    QByteArray line = storedLines().value(4);
    line.replace("\"port\":\"COM1\",\"received\":256",
                 "\"line_counters\":{\"after\":" + after + ",\"before\":" + kCountsBefore +
                     ",\"bytes_took_s\":0.3,\"line_time_s\":0.267},"
                     "\"port\":\"COM1\",\"received\":256");
    return line;
}

constexpr char kCountsAfter[] = "{\"break\":0,\"buffer_overrun\":0,\"frame\":3,\"overrun\":1,"
                                "\"parity\":0,\"received\":296,\"sent\":296}";

// Every kind of evidence and every ending: single tests passing and failing each way, a
// whole Run All, one closed in its DIP wait, a fatal error under a nested run, a signal,
// and a run still going when the recorder goes.
void tellEveryKindOfRun(records::TestRecorder& r, double& clock, QStringList& faults)
{
    // The LED passes, then is stuck.
    r.testStarted(T::Led);
    clock = 0.25;
    r.ledToggled(false, true, true);
    r.testFinished(V::Pass);
    faults = {"led_stuck"};
    r.testStarted(T::Led);
    clock = 0.5;
    r.ledToggled(true, false, true);
    r.testFinished(V::Fail);
    faults = {};
    // A digit drops bit 3; then every digit reads back, the Fail box ticked by hand.
    r.testStarted(T::SevenSegment);
    for (int i = 0; i < 16; ++i) {
        clock += 1.0;
        r.digitWritten(0, i, i & ~8);
        r.digitWritten(1, 15 - i, 15 - i);
    }
    r.testFinished(V::Fail);
    r.testStarted(T::SevenSegment);
    clock += 1.0;
    r.digitWritten(0, 0, 0);
    r.digitWritten(1, 15, 15);
    r.testFinished(V::Fail);
    // Loopbacks: a byte altered, bytes lost, one added, nothing back, a port error, a pass.
    QByteArray sent;
    for (int i = 0; i < 256; ++i)
        sent.append(char(i));
    QByteArray altered = sent;
    altered[17] = 0;
    r.testStarted(T::Serial);
    clock += 3;
    r.serialChecked(1, 9600, sent, altered);
    r.testFinished(V::Fail);
    r.testStarted(T::Serial);
    clock += 3;
    r.serialChecked(2, 28800, sent, sent.left(100));
    r.testFinished(V::Fail);
    r.testStarted(T::Serial);
    clock += 3;
    r.serialChecked(2, 115200, sent, sent + 'x');
    r.testFinished(V::Fail);
    r.testStarted(T::Serial);
    clock += 3;
    r.serialChecked(1, 9600, sent, {});
    r.testFinished(V::Fail);
    r.testStarted(T::Serial);
    clock += 0.1;
    r.serialPortFailed(1, 9600, 2, "No such file or directory");
    r.testFinished(V::Fail);
    r.testStarted(T::Serial);
    clock += 3;
    r.serialChecked(1, 9600, sent, sent);
    r.testFinished(V::Pass);
    // A Run All with every stage's evidence.
    faults = {"line_alters_byte", "display_drops_bit"};
    r.testStarted(T::RunAll);
    r.stageStarted(S::Led);
    r.ledToggled(false, true, true);
    clock += 1;
    r.ledToggled(true, false, false);
    r.stageEnded(S::Led, V::Pass, -1);
    r.stageStarted(S::Button);
    clock += 5;
    r.stageEnded(S::Button, V::Fail, 1);
    r.stageStarted(S::Dip);
    clock += 20;
    r.stageEnded(S::Dip, V::Fail, 0);
    r.stageStarted(S::SevenSegment);
    clock += 16;
    r.digitWritten(0, 0, 0);
    r.digitWritten(1, 15, 7);
    r.stageEnded(S::SevenSegment, V::Fail, -1);
    r.stageStarted(S::Serial);
    clock += 3;
    r.serialChecked(1, 9600, sent, sent);
    clock += 3;
    r.serialChecked(1, 28800, sent, altered);
    clock += 3;
    r.serialPortFailed(1, 115200, 7, "gone");
    r.stageEnded(S::Serial, V::Fail, -1);
    r.testFinished(V::NotRun);
    faults = {};
    // A Run All closed in its DIP wait.
    r.testStarted(T::RunAll);
    r.stageStarted(S::Led);
    r.ledToggled(false, true, true);
    r.ledToggled(true, false, false);
    r.stageEnded(S::Led, V::Pass, -1);
    r.stageStarted(S::Button);
    clock += 5;
    r.stageEnded(S::Button, V::Pass, 2);
    r.stageStarted(S::Dip);
    clock += 3.3333;
    r.windowClosed();
    // A fatal error during an LED test nested in a display test's wait.
    r.testStarted(T::SevenSegment);
    clock += 1.5;
    r.testStarted(T::Led);
    r.ledToggled(false, true, true);
    r.fatalError(19, "The board is not in the PC");
    // A signal in the first stage; a serial test going when the recorder goes.
    r.testStarted(T::RunAll);
    r.stageStarted(S::Led);
    clock += 0.7;
    r.endedBySignal(SIGTERM);
    r.testStarted(T::Serial);
    clock += 1;
}

} // namespace

class TestRunRecord : public QObject
{
    Q_OBJECT

private slots:
    void recorderWritesFormatOneByteForByte()
    {
        const QList<QByteArray> expected = storedLines();
        QVERIFY(!expected.isEmpty());
        double clock = 0;
        {
            RecordKit kit([&clock] { return clock; });
            tellEveryKindOfRun(*kit.recorder, clock, kit.faults);
            kit.recorder.reset();
            QFile file(kit.recordsFile());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QList<QByteArray> written = file.readAll().split('\n');
            QCOMPARE(written.takeLast(), QByteArray()); // each line ends in a newline
            QCOMPARE(written.size(), expected.size());
            for (qsizetype i = 0; i < written.size(); ++i)
                QCOMPARE(written[i], expected[i]);
        }
    }

    void eachStoredLineReadsBackUnchanged_data()
    {
        QTest::addColumn<QByteArray>("line");
        int n = 0;
        for (const QByteArray& line : storedLines())
            QTest::addRow("line %d", ++n) << line;
    }
    void eachStoredLineReadsBackUnchanged()
    {
        QFETCH(QByteArray, line);
        QString problem = QStringLiteral("not cleared");
        const std::optional<records::RunRecord> record = records::fromLine(line, &problem);
        QVERIFY2(record.has_value(), qPrintable(problem));
        QCOMPARE(problem, QString());
        QCOMPARE(records::toLine(*record), line + '\n');
    }

    // A scripted run whose board never opened keeps one record of it, with the reason; the
    // ending is an addition to format 1, which reads back unchanged.
    void noBoardRecordReadsBack()
    {
        QByteArray line = storedLines().value(10);
        QVERIFY(line.contains("{\"kind\":\"completed\"}"));
        line.replace("{\"kind\":\"completed\"}",
                     "{\"description\":\"error -1: The board driver could not be "
                     "created.\",\"kind\":\"no_board\"}");
        QString problem;
        const std::optional<records::RunRecord> record = records::fromLine(line, &problem);
        QVERIFY2(record.has_value(), qPrintable(problem));
        QCOMPARE(record->ending.kind, records::Ending::Kind::NoBoard);
        QCOMPARE(record->ending.description,
                 QStringLiteral("error -1: The board driver could not be created."));
        QCOMPARE(records::endingName(record->ending.kind), QStringLiteral("no_board"));
        QCOMPARE(records::toLine(*record), line + '\n');
    }

    // A stage whose Test Status a person changed keeps what it showed beside the verdict.
    void shownVerdictReadsBack()
    {
        QByteArray line = storedLines().value(10);
        line.replace("\"name\":\"led\",\"verdict\":\"pass\"",
                     "\"name\":\"led\",\"shown_verdict\":\"fail\",\"verdict\":\"pass\"");
        QString problem;
        const std::optional<records::RunRecord> record = records::fromLine(line, &problem);
        QVERIFY2(record.has_value(), qPrintable(problem));
        QCOMPARE(record->stages[0].shownVerdict, std::optional(TestObserver::Verdict::Fail));
        QCOMPARE(record->stages[1].shownVerdict, std::nullopt);
        QCOMPARE(records::toLine(*record), line + '\n');
    }

    // A run on a named device keeps the driver's counters, and its reason names the line
    // errors that rose during it; a device that keeps no counters adds nothing.
    void lineCountersReadBackAndNameWhatRose_data()
    {
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("added");
        QTest::newRow("errors rose")
            << QByteArray(kCountsAfter) << "; the line counted 2 frame errors, 1 overrun";
        QTest::newRow("nothing rose") << QByteArray(kCountsBefore) << "";
        QTest::newRow("no counters after")
            << QByteArray("{\"none\":\"the port had closed\"}") << "";
    }
    void lineCountersReadBackAndNameWhatRose()
    {
        QFETCH(QByteArray, after);
        QFETCH(QString, added);
        const QByteArray line = withLineCounters(after);
        QString problem;
        const std::optional<records::RunRecord> record = records::fromLine(line, &problem);
        QVERIFY2(record.has_value(), qPrintable(problem));
        QCOMPARE(records::toLine(*record), line + '\n');
        const records::SerialRun& run = record->stages[0].evidence->runs[0];
        QVERIFY(run.lineCounters.has_value());
        QCOMPARE(run.lineCounters->before.counters->frame, 1);
        QCOMPARE(run.lineCounters->lineTimeSeconds, std::optional(0.267));
        QCOMPARE(run.lineCounters->bytesTookSeconds, std::optional(0.3));
        QCOMPARE(records::failureReason(record->stages[0]),
                 QStringLiteral("9600 baud: 256 of 256 bytes came back; byte 17 sent 0x11, "
                                "received 0x00") +
                     added);
    }

    void lineThatIsNoRecordIsRefused_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("problem");
        const QByteArray good = storedLines().value(10);
        const auto with = [&good](const char* from, const char* to) {
            QByteArray changed = good;
            changed.replace(from, to);
            return changed;
        };
        QTest::newRow("empty object") << QByteArray("{}") << "no \"format\"";
        QTest::newRow("another object") << QByteArray("{\"x\":1}") << "no \"format\"";
        QTest::newRow("a list") << QByteArray("[1,2]") << "not a JSON object";
        QTest::newRow("not JSON") << QByteArray("records") << "";
        QTest::newRow("format 2") << with("\"format\":1", "\"format\":2") << "format 2, not 1";
        QTest::newRow("format as text")
            << with("\"format\":1", "\"format\":\"1\"") << "\"format\" is not a whole number";
        QTest::newRow("only the format") << QByteArray("{\"format\":1}") << "no \"test\"";
        QTest::newRow("unknown test")
            << with("\"test\":\"run_all\"", "\"test\":\"smoke\"") << "\"test\" is not one of";
        QTest::newRow("start not a time")
            << with("\"start\":\"2026-12-20T09:00:32.600Z\"", "\"start\":\"yesterday\"")
            << "\"start\" is not a date and time";
        QTest::newRow("duration as text") << with("\"duration_s\":51,", "\"duration_s\":\"51\",")
                                          << "\"duration_s\" is not a number";
        QTest::newRow("host missing") << with("\"host\":\"bench-pc\",", "") << "no \"host\"";
        QTest::newRow("station a number")
            << with("\"station\":\"line-3\"", "\"station\":3") << "\"station\" is not a text";
        QTest::newRow("stages an object")
            << with("\"stages\":[", "\"stages\":{\"a\":[").replace("],\"start\"", "]},\"start\"")
            << "\"stages\" is not a list";
        QTest::newRow("a stage's verdict unknown")
            << with("\"name\":\"led\",\"verdict\":\"pass\"", "\"name\":\"led\",\"verdict\":\"ok\"")
            << "stages[0]: \"verdict\" is not one of";
        QTest::newRow("a shown verdict unknown")
            << with("\"name\":\"led\",\"verdict\":\"pass\"",
                    "\"name\":\"led\",\"shown_verdict\":\"maybe\",\"verdict\":\"pass\"")
            << "stages[0]: \"shown_verdict\" is not one of";
        QTest::newRow("a toggle's state unknown")
            << with("\"before\":\"dark\"", "\"before\":\"on\"")
            << "stages[0].evidence.toggles[0]: \"before\" is not one of";
        QTest::newRow("a speed as text")
            << with("\"baud\":9600", "\"baud\":\"9600\"")
            << "stages[4].evidence.runs[0]: \"baud\" is not a whole number";
        QTest::newRow("a speed past an int")
            << with("\"speeds\":[9600,28800,115200]", "\"speeds\":[9600,10000000000,115200]")
            << "\"speeds\" holds what is not a whole number";
        QTest::newRow("a speed below an int")
            << with("\"speeds\":[9600,28800,115200]", "\"speeds\":[-10000000000]")
            << "\"speeds\" holds what is not a whole number";
        QTest::newRow("a dropped bit past an int")
            << with("\"bits_dropped\":[3]", "\"bits_dropped\":[1e10]")
            << "first_difference: \"bits_dropped\" holds what is not a whole number";
        QTest::newRow("a port error without code")
            << with("\"code\":7,", "") << "port_error: no \"code\"";
        QTest::newRow("a line count as text")
            << withLineCounters(QByteArray(kCountsAfter).replace("\"frame\":3", "\"frame\":\"3\""))
            << "line_counters.after: \"frame\" is not a count";
        QTest::newRow("a negative line count")
            << withLineCounters(QByteArray(kCountsAfter).replace("\"overrun\":1", "\"overrun\":-1"))
            << "line_counters.after: \"overrun\" is not a count";
        QTest::newRow("a line count missing")
            << withLineCounters(QByteArray(kCountsAfter).replace("\"parity\":0,", ""))
            << "line_counters.after: no \"parity\"";
        QTest::newRow("no counts and no reason") << withLineCounters("{\"none\":false}")
                                                 << "line_counters.after: \"none\" is not a text";
        QTest::newRow("ending unknown") << with("{\"kind\":\"completed\"}", "{\"kind\":\"done\"}")
                                        << "ending: \"kind\" is not one of";
        QTest::newRow("no board without a reason")
            << with("{\"kind\":\"completed\"}", "{\"kind\":\"no_board\"}")
            << "ending: no \"description\"";
        QTest::newRow("a fault a number")
            << with("\"bench_faults\":[\"display_drops_bit\"", "\"bench_faults\":[3")
            << "\"bench_faults\" holds what is not a text";
    }
    void lineThatIsNoRecordIsRefused()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, problem);
        QString said;
        QVERIFY2(!records::fromLine(line, &said).has_value(), line.constData());
        QVERIFY2(!said.isEmpty() && said.contains(problem), qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(TestRunRecord)
#include "tst_run_record.moc"
