// --measure: each stage's measurements against their limits, as the recorder finds them
// behind the real MainPanel on virtual time, and as the record, its line and the JUnit case
// keep them; without it no record holds any.
#include "recorded_panel.h"

#include "junit_schema.h"
#include "records/junit_report.h"
#include "records/run_record.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {

// Goes in as the last argument of RecordedPanel or RecordKit and edits the recorder's settings
// before the test starts. A panel built without it records no measurements, which
// withoutTheOptionNoRecordHoldsAny checks.
const auto kMeasure = [](records::RecorderSettings& s) { s.measure = true; };

// A stage without the key gives an empty array, because an undefined JSON value turns into one. An
// isEmpty() check on the result therefore can't tell a missing key from an empty list.
QJsonArray measurementsOf(const QJsonObject& record, const QString& stage)
{
    return RecordKit::stage(record, stage).value(QLatin1String("measurements")).toArray();
}

} // namespace

// QTest's columns and QFETCH carry their values by metatype, so the optional limits need this
// declaration. It has to stand at global scope and ahead of the first addColumn that uses the
// type.
Q_DECLARE_METATYPE(std::optional<double>)

class TestMeasurements : public QObject
{
    Q_OBJECT

private slots:
    // The rows sit close to both sides of each edge. With a high limit of 5.0 and a margin of
    // 0.05, the marginal band starts at 5.0 - 0.25 = 4.75, so 4.74 is a plain pass and 4.76 a
    // marginal one. With a low limit of 0.9 it reaches up to 0.945, which takes in 0.94. A value
    // beyond a limit fails and is not marginal as well.
    void aValueAgainstItsLimits_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<std::optional<double>>("low");
        QTest::addColumn<std::optional<double>>("high");
        QTest::addColumn<double>("margin");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<bool>("marginal");
        // A row's values must have exactly the type of their column. That is why an absent limit
        // is a typed empty optional and a present one is written std::optional(5.0), not a bare
        // 5.0.
        const std::optional<double> none;
        QTest::newRow("well inside") << 3.0 << none << std::optional(5.0) << 0.05 << true << false;
        QTest::newRow("just outside the margin")
            << 4.74 << none << std::optional(5.0) << 0.05 << true << false;
        QTest::newRow("within 5 % below the high limit")
            << 4.76 << none << std::optional(5.0) << 0.05 << true << true;
        QTest::newRow("on the high limit")
            << 5.0 << none << std::optional(5.0) << 0.05 << true << true;
        QTest::newRow("over the high limit")
            << 5.01 << none << std::optional(5.0) << 0.05 << false << false;
        QTest::newRow("within 5 % above the low limit")
            << 0.94 << std::optional(0.9) << std::optional(2.0) << 0.05 << true << true;
        QTest::newRow("under the low limit")
            << 0.89 << std::optional(0.9) << std::optional(2.0) << 0.05 << false << false;
        // A margin of 0 switches the marginal band off: 16 against a low limit of 16 is a plain
        // pass, while 5.0 on its high limit with a margin of 0.05 is marginal.
        QTest::newRow("an exact count has no margin")
            << 16.0 << std::optional(16.0) << none << 0.0 << true << false;
        QTest::newRow("an exact count one short")
            << 15.0 << std::optional(16.0) << none << 0.0 << false << false;
    }
    void aValueAgainstItsLimits()
    {
        QFETCH(double, value);
        QFETCH(std::optional<double>, low);
        QFETCH(std::optional<double>, high);
        QFETCH(double, margin);
        QFETCH(bool, passes);
        QFETCH(bool, marginal);
        const records::Measurement m =
            records::measured(QStringLiteral("x"), value, QStringLiteral("s"), low, high, margin);
        // The outcome is reduced to pass or not, so a row with passes false accepts any verdict
        // other than Pass.
        QCOMPARE(m.outcome == records::Verdict::Pass, passes);
        QCOMPARE(m.marginal, marginal);
        QCOMPARE(m.value, value);
    }

    // The count is of steps, not of digits written: a step is right when both of its digits read
    // back right. A digit that misreads one value spoils one step of the sixteen and leaves 15; a
    // digit that misreads every value leaves 0, although the other digit is good throughout.
    void theDisplaysStepsThatReadBackRight_data()
    {
        QTest::addColumn<int>("wrongDigit"); // -1: a good display
        QTest::addColumn<int>("wrongValue"); // -1: every value of that digit
        QTest::addColumn<int>("right");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("good display") << -1 << -1 << 16 << "pass";
        QTest::newRow("digit 0 misreads one value") << 0 << 5 << 15 << "fail";
        QTest::newRow("digit 1 misreads one value") << 1 << 0 << 15 << "fail";
        QTest::newRow("digit 0 misreads every value") << 0 << -1 << 0 << "fail";
    }
    void theDisplaysStepsThatReadBackRight()
    {
        QFETCH(int, wrongDigit);
        QFETCH(int, wrongValue);
        QFETCH(int, right);
        QFETCH(QString, outcome);
        RecordedPanel p({}, kMeasure);
        // Flipping 0x10 changes a bit that no value from 0 to 15 has, so the answer differs from
        // whatever was written: 0 reads back as 16 and 5 as 21. With wrongDigit at -1 no digit
        // matches and everything is echoed.
        p.r.rig.board->setReadBack([=](std::int32_t digit, std::int32_t written) {
            const bool wrong = digit == wrongDigit && (wrongValue < 0 || written == wrongValue);
            return wrong ? written ^ 0x10 : written;
        });
        p.r.rig.click(QStringLiteral("btn7Seg"));
        const QJsonArray m = measurementsOf(p.kit.lastRecord(), QStringLiteral("display"));
        QCOMPARE(m.size(), 1);
        // The whole object is compared, so an unexpected key fails the test too. The good display,
        // 16 against a low limit of 16, must carry neither "marginal" nor "high".
        QCOMPARE(m[0].toObject(), (QJsonObject{{"name", "steps_read_back"},
                                               {"value", right},
                                               {"unit", "steps"},
                                               {"low", 16},
                                               {"outcome", outcome}}));
    }

    // followPrompts has to come before runAll: it supplies the press and the switch settings, and
    // without them both guided stages run out and have no time to measure.
    void reactionTimesOfTheGuidedTests()
    {
        RecordedPanel p({}, kMeasure);
        p.r.followPrompts();
        p.r.runAll();
        const QJsonObject record = p.kit.lastRecord();
        for (const auto& [stage, high] : {std::pair{"button", 5.0}, std::pair{"dip", 20.0}}) {
            const QJsonArray m = measurementsOf(record, QLatin1String(stage));
            QCOMPARE(m.size(), 1);
            const QJsonObject time = m[0].toObject();
            QCOMPARE(time.value(QLatin1String("name")).toString(), QStringLiteral("reaction_time"));
            // The time from the prompt to the test's end is the stage's own.
            QCOMPARE(time.value(QLatin1String("value")).toDouble(),
                     RecordKit::stage(record, QLatin1String(stage))
                         .value(QLatin1String("duration_s"))
                         .toDouble());
            QCOMPARE(time.value(QLatin1String("high")).toDouble(), high);
            // A reaction can be too slow but not too fast, so the limit is one-sided and the key
            // for the other side is left out altogether.
            QVERIFY(!time.contains(QLatin1String("low")));
            QCOMPARE(time.value(QLatin1String("outcome")).toString(), QStringLiteral("pass"));
        }
        // The LED has nothing measured; the virtual cable reports no time of its last byte.
        QVERIFY(measurementsOf(record, QStringLiteral("led")).isEmpty());
        QVERIFY(measurementsOf(record, QStringLiteral("serial")).isEmpty());
    }

    // Nobody acts here, so both stages end by running out of time. Their length is then the length
    // of the wait and not a person's reaction, and it must not turn up as a measurement.
    void aGuidedTestThatRanOutHasNoReactionTime()
    {
        RecordedPanel p({}, kMeasure);
        p.r.runAll();
        const QJsonObject record = p.kit.lastRecord();
        QVERIFY(measurementsOf(record, QStringLiteral("button")).isEmpty());
        QVERIFY(measurementsOf(record, QStringLiteral("dip")).isEmpty());
    }

    // The ratio is the time taken divided by the time the bits need: 256 × 10 / 9600 = 0.2667 s,
    // so 0.3 s gives 1.125 and 0.52 s gives 1.95. The latter lies within 5 % of the high limit of
    // 2.0 and is marginal. A ratio of 0.75 fails as well, since bytes can't come back faster than
    // the line carries them.
    void theLoopbacksTimeInLineTimes_data()
    {
        QTest::addColumn<double>("tookSeconds");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("marginal");
        // 256 bytes of ten bits at 9600 baud: 0.267 s on the line.
        QTest::newRow("a little over the line time") << 0.3 << 1.125 << "pass" << false;
        QTest::newRow("held up, nearly twice") << 0.52 << 1.95 << "pass" << true;
        QTest::newRow("held up beyond twice") << 0.6 << 2.25 << "fail" << false;
        QTest::newRow("faster than the line") << 0.2 << 0.75 << "fail" << false;
    }
    void theLoopbacksTimeInLineTimes()
    {
        QFETCH(double, tookSeconds);
        QFETCH(double, ratio);
        QFETCH(QString, outcome);
        QFETCH(bool, marginal);
        // The recorder is driven by hand here because the virtual cable gives no time for its last
        // byte. The clock stands still at 0, so the ratio can come only from tookSeconds.
        RecordKit kit([] { return 0.0; }, {}, kMeasure);
        records::TestRecorder& recorder = *kit.recorder;
        QByteArray message;
        // The length matters more than the content: the expected ratios hold for exactly 256
        // bytes. Sending and receiving the same message keeps the bytes themselves from failing
        // the stage.
        for (int b = 0; b < 256; ++b)
            message.append(char(b));
        recorder.testStarted(records::Test::Serial);
        // One reading is passed for both arguments, so the two show no difference in the line's
        // counters.
        const LineCounterReading counted{LineCounters{}, {}};
        recorder.serialLineCounted(counted, counted, tookSeconds);
        recorder.serialChecked(1, 9600, message, message);
        recorder.testFinished(records::Verdict::Pass);
        const QJsonArray m = measurementsOf(kit.lastRecord(), QStringLiteral("serial"));
        QCOMPARE(m.size(), 1);
        QJsonObject expected{{"name", "bytes_time_9600"},
                             {"value", ratio},
                             {"unit", "line times"},
                             {"low", 0.9},
                             {"high", 2.0},
                             {"outcome", outcome}};
        // The key is written only when it is true. An expected object with "marginal": false would
        // not match the record of a plain pass.
        if (marginal)
            expected.insert(QStringLiteral("marginal"), true);
        QCOMPARE(m[0].toObject(), expected);
    }

    // The raw text of the records file is searched, so the key is found in whatever stage it
    // appears, even with an empty list. The two newlines are the Run All and the display test
    // after it, one line for each record.
    void withoutTheOptionNoRecordHoldsAny()
    {
        RecordedPanel p;
        p.r.followPrompts();
        p.r.runAll();
        p.r.rig.click(QStringLiteral("btn7Seg"));
        QFile file(p.kit.recordsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray lines = file.readAll();
        QCOMPARE(lines.count('\n'), 2);
        QVERIFY(!lines.contains("measurements"));
    }

    void theRecordAndTheReportKeepThem()
    {
        records::RunRecord record;
        record.version = QStringLiteral("1.8");
        record.host = QStringLiteral("bench-pc");
        record.board = QStringLiteral("virtual");
        record.start = record.end = QDateTime(QDate(2027, 1, 3), QTime(9, 0), Qt::UTC);
        records::StageRecord stage;
        stage.stage = records::Stage::Button;
        stage.verdict = records::Verdict::Pass;
        stage.durationSeconds = 4.8;
        // 4.8 is above 4.75, where the 5 % band below 5.0 begins, so the marginal flag is covered
        // by the line, the text and the report below.
        stage.measurements = {records::measured(QStringLiteral("reaction_time"), 4.8,
                                                QStringLiteral("s"), std::nullopt, 5.0)};
        record.stages = {stage};

        const QByteArray line = records::toLine(record);
        // The text can be compared literally because QJsonObject keeps its keys sorted. The
        // missing low limit leaves no key, and 5.0 is written as 5.
        QVERIFY2(
            line.contains(
                R"("measurements":[{"high":5,"marginal":true,"name":"reaction_time","outcome":"pass","unit":"s","value":4.8}])"),
            line.constData());
        QString problem;
        const std::optional<records::RunRecord> read = records::fromLine(line, &problem);
        QVERIFY2(read, qPrintable(problem));
        QCOMPARE(read->stages.size(), 1);
        // value(0) gives a default measurement when the list came back empty, so a lost
        // measurement shows up as a failed comparison on the next line instead of an index out of
        // range.
        const records::Measurement& m = read->stages[0].measurements.value(0);
        QCOMPARE(m.name, QStringLiteral("reaction_time"));
        QCOMPARE(m.value, 4.8);
        QVERIFY(!m.low && m.high == 5.0 && m.marginal);
        // Writing what was read must give the same bytes, which also covers the fields not
        // compared one by one above.
        QCOMPARE(records::toLine(*read), line);
        QCOMPARE(records::measurementText(m), QStringLiteral("4.8 s (5 or less): pass, marginal"));

        const QByteArray xml = records::junitReport(record);
        // Line breaks and indentation are part of the match. The case's time has three decimals
        // while the property keeps 4.8 as measured, and the step from unit straight to high shows
        // that an absent low limit leaves no property.
        QVERIFY2(
            xml.contains("<testcase classname=\"VelmoraTestApp.RunAll\" name=\"Button "
                         "Test\" time=\"4.800\">\n            <properties>\n"
                         "                <property name=\"reaction_time\" value=\"4.8\"/>\n"
                         "                <property name=\"reaction_time.unit\" value=\"s\"/>\n"
                         "                <property name=\"reaction_time.high\" value=\"5\"/>\n"
                         "                <property name=\"reaction_time.outcome\" "
                         "value=\"pass (marginal)\"/>\n            </properties>"),
            xml.constData());
        // The case's properties are where the JUnit schema has them.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("report.xml"));
        QCOMPARE(records::writeJunitReport(file, record), QString());
        QCOMPARE(junitSchemaErrors(file), QString());
    }

    // The expected text gives the path to the bad value, with stage and measurement counted from
    // 0. The last row has a low limit of "1" in quotes, which is refused and not converted to a
    // number.
    void aBadMeasurementIsRefused_data()
    {
        QTest::addColumn<QByteArray>("measurement");
        QTest::addColumn<QString>("problem");
        QTest::newRow("no value") << QByteArray(R"({"name":"x","unit":"s","outcome":"pass"})")
                                  << "stages[0].measurements[0]: no \"value\"";
        QTest::newRow("an outcome it does not know")
            << QByteArray(R"({"name":"x","value":1,"unit":"s","outcome":"good"})")
            << "stages[0].measurements[0]: \"outcome\" is not one of its names: \"good\"";
        QTest::newRow("a limit that is no number")
            << QByteArray(R"({"name":"x","value":1,"unit":"s","outcome":"pass","low":"1"})")
            << "stages[0].measurements[0]: \"low\" is not a number";
    }
    void aBadMeasurementIsRefused()
    {
        QFETCH(QByteArray, measurement);
        QFETCH(QString, problem);
        records::RunRecord record;
        record.version = QStringLiteral("1.8");
        record.start = record.end = QDateTime(QDate(2027, 1, 3), QTime(9, 0), Qt::UTC);
        records::StageRecord stage;
        stage.stage = records::Stage::Led;
        record.stages = {stage};
        QByteArray line = records::toLine(record);
        // The stage's verdict was left at its default, which toLine writes as "not_run", and the
        // bad measurement is spliced in behind it. Should that spelling change, the replace would
        // do nothing, the line would read back well and the QVERIFY below would fail.
        line.replace(R"("verdict":"not_run")",
                     R"("verdict":"not_run","measurements":[)" + measurement + "]");
        QString found;
        QVERIFY(!records::fromLine(line, &found));
        QCOMPARE(found, problem);
    }
};

QTEST_MAIN(TestMeasurements)
#include "tst_measurements.moc"
