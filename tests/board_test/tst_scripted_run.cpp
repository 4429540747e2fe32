// A scripted run on the fakes and virtual time: it makes the same component and serial port
// calls, in the same order, as a person clicking the same tests; it prints one line per
// test with the record's reason and ends with the status its verdicts give; and the list of
// tests is read strictly.
#include "panel_controls.h"
#include "panel_rig.h"

#include "apps/velmora_test_app/scripted_run.h"
#include "records/junit_report.h"
#include "records/test_recorder.h"

#include "records/record_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

Q_DECLARE_METATYPE(ScriptedTests)

namespace {

using Tests = ScriptedTests;

QByteArray echo(const QByteArray& written)
{
    return written;
}

// Handles events until the panel has ended the program, or gives up after many rounds.
void untilEnded(PanelRig& rig)
{
    for (int round = 0; round < 10000 && rig.exitCodes.isEmpty(); ++round)
        QCoreApplication::processEvents();
}

// A person at the window: each test's own button (and for the loopback each speed option,
// as Run All chooses them), then the window closed.
void clickByHand(PanelRig& rig, const Tests& tests)
{
    for (records::Test test : tests) {
        switch (test) {
        case records::Test::Led:
            rig.click(QStringLiteral("btnLED"));
            break;
        case records::Test::SevenSegment:
            rig.click(QStringLiteral("btn7Seg"));
            break;
        case records::Test::Serial:
            for (const char* speed : {"rad9600", "rad28800", "rad115200"}) {
                rig.click(QLatin1String(speed));
                rig.click(QStringLiteral("btnSerial"));
            }
            break;
        case records::Test::RunAll:
            rig.click(QStringLiteral("btnRunAll"));
            break;
        }
    }
    rig.panel->requestClose(0);
    untilEnded(rig);
}

// The panel on the fakes with a recorder behind it that tells a scripted run what ended.
struct ScriptedRig
{
    // adjust: what the command line would add to the run and the recorder (a slot, --measure).
    using Adjust = std::function<void(ScriptedRun::Settings&, records::RecorderSettings&)>;

    explicit ScriptedRig(Tests tests, const QString& junitFile = {}, const Adjust& adjust = {})
    {
        ScriptedRun::Settings settings;
        settings.tests = std::move(tests);
        settings.junitFile = junitFile;
        settings.warn = [this](const QString& line) { warnings << line; };
        settings.print = [this](const QString& line) { lines << line; };
        settings.signalPending = [this] { return signalPending; };
        settings.origin.version = QStringLiteral("9.8.7");
        settings.origin.host = QStringLiteral("bench-pc");
        settings.origin.board = QStringLiteral("virtual");
        settings.keep = [this](records::RunRecord& record) { kept.append(record); };
        records::RecorderSettings recording;
        if (adjust)
            adjust(settings, recording);
        run = std::make_unique<ScriptedRun>(std::move(settings));
        recording.seconds = [this] { return rig.time.elapsed(); };
        records::RecordListener listener;
        listener.recorded = [this](const records::RunRecord& record) { run->testRecorded(record); };
        listener.stageRecorded = [this](const records::StageRecord& stage) {
            run->stageRecorded(stage);
        };
        listener.programEnding = [this](const records::Ending& ending) {
            run->programEnding(ending);
        };
        recording.outputs = {std::make_shared<records::ListenerOutput>(std::move(listener))};
        recorder = std::make_unique<records::TestRecorder>(std::move(recording));
        rig.observer = recorder.get();
    }

    // Loads the panel and runs the tests to the end; the program's exit status.
    int runToEnd(bool echoing)
    {
        rig.load();
        if (echoing)
            rig.port->reply = echo;
        run->start(rig.panel.get(), [this](int status) { rig.panel->requestClose(status); });
        untilEnded(rig);
        return run->finish(rig.exitCodes.value(0, -1));
    }

    // The lines of the tests (not the summary) with this verdict.
    int linesSaying(const QString& verdict) const
    {
        return int(lines.filter(QStringLiteral(" ... ") + verdict).size());
    }
    // The report as the file holds it.
    QByteArray junitXml() const { return records::junitReport(run->junitReport()); }

    PanelRig rig;
    QStringList lines;
    QStringList warnings;
    bool signalPending = false;
    QList<records::RunRecord> kept;
    std::unique_ptr<ScriptedRun> run;
    std::unique_ptr<records::TestRecorder> recorder;
};

} // namespace

class TestScriptedRun : public QObject
{
    Q_OBJECT

private slots:
    // A station slot's run: every line begins with its label, and what its fixtures cannot do
    // is skipped with the reason; Run All's other stages run from their own buttons.
    void aSlotSkipsWhatItsFixturesCannotDo()
    {
        ScriptedRig s({records::Test::RunAll}, {},
                      [](ScriptedRun::Settings& run, records::RecorderSettings& recording) {
                          run.origin.slot = QStringLiteral("A");
                          recording.slot = QStringLiteral("A");
                          run.guidedSkip = QStringLiteral("slot A has no operator");
                      });
        QCOMPARE(s.runToEnd(true), 0);
        QStringList lines;
        for (const QString& line : s.lines)
            lines << QString(line).replace(QRegularExpression(QStringLiteral(" [0-9]+\\.[0-9] s")),
                                           QStringLiteral(" s"));
        QCOMPARE(lines,
                 (QStringList{"A: LED ... pass s", "A: Button ... skipped: slot A has no operator",
                              "A: DIP ... skipped: slot A has no operator", "A: Display ... pass s",
                              "A: Serial 9600 ... pass s", "A: Serial 28800 ... pass s",
                              "A: Serial 115200 ... pass s",
                              "A: Summary: 5 passed, 0 failed, 2 skipped in s; exit status "
                              "0"}));
        // Each test that ran is its own record, with the slot; the report names it too.
        QCOMPARE(s.kept.size(), 0);
        const QByteArray xml = s.junitXml();
        QVERIFY2(xml.contains("name=\"A: Button Test\"") &&
                     xml.contains("<skipped message=\"skipped: slot A has no operator\"/>") &&
                     xml.contains("<property name=\"slot\" value=\"A\"/>"),
                 xml.constData());
    }

    void aSlotWithoutAnyFixtureOnAMissingBoardStillEndsNoBoard()
    {
        ScriptedRig s({records::Test::Serial}, {},
                      [](ScriptedRun::Settings& run, records::RecorderSettings&) {
                          run.origin.slot = QStringLiteral("A");
                          run.serialSkip = QStringLiteral("slot A has no loopback plug");
                      });
        s.rig.board->yield(BoardScript::Op::OpenBoard, 0);
        QCOMPARE(s.runToEnd(false), kScriptedRunNoBoard);
        QVERIFY2(s.lines.filter(QStringLiteral("skipped")).isEmpty(),
                 qPrintable(s.lines.join(QLatin1Char('\n'))));
    }

    void measurementsInTheJsonLines()
    {
        ScriptedRig s({records::Test::SevenSegment}, {},
                      [](ScriptedRun::Settings& run, records::RecorderSettings& recording) {
                          run.json = true;
                          recording.measure = true;
                      });
        QCOMPARE(s.runToEnd(true), 0);
        const QJsonObject line = QJsonDocument::fromJson(s.lines.value(0).toUtf8()).object();
        QCOMPARE(line.value(QLatin1String("test")).toString(), QStringLiteral("Display"));
        QCOMPARE(
            QJsonDocument(line.value(QLatin1String("measurements")).toArray())
                .toJson(QJsonDocument::Compact),
            QByteArray(
                R"([{"low":16,"name":"steps_read_back","outcome":"pass","unit":"steps","value":16}])"));
    }

    void testListIsReadStrictly_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<Tests>("tests");
        QTest::addColumn<QString>("problem");

        QTest::newRow("one") << "led" << Tests{records::Test::Led} << QString();
        QTest::newRow("every-one") << "led,display,serial,all"
                                   << Tests{records::Test::Led, records::Test::SevenSegment,
                                            records::Test::Serial, records::Test::RunAll}
                                   << QString();
        QTest::newRow("spaces-and-repeats")
            << " serial , led,led"
            << Tests{records::Test::Serial, records::Test::Led, records::Test::Led} << QString();
        QTest::newRow("empty") << "" << Tests{} << "'' is not a test";
        QTest::newRow("empty-item") << "led,,serial" << Tests{} << "'' is not a test";
        QTest::newRow("capitals") << "LED" << Tests{} << "'LED' is not a test";
        QTest::newRow("unknown") << "led,button" << Tests{} << "'button' is not a test";
    }
    void testListIsReadStrictly()
    {
        QFETCH(QString, list);
        QFETCH(Tests, tests);
        QFETCH(QString, problem);

        Tests read{records::Test::RunAll};
        const QString told = readScriptedTests(list, &read);
        if (problem.isEmpty()) {
            QCOMPARE(told, QString());
            QVERIFY(read == tests);
        } else {
            QVERIFY2(told.contains(problem), qPrintable(told));
            QVERIFY2(told.contains(QStringLiteral("led, display, serial and all")),
                     qPrintable(told));
            QVERIFY(read == Tests{records::Test::RunAll});
        }
    }

    void sameCallsAsByHand_data()
    {
        QTest::addColumn<Tests>("tests");
        QTest::addColumn<bool>("echoing");
        // The lines before the summary, and the exit status.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("status");

        QTest::newRow("led") << Tests{records::Test::Led} << true
                             << QStringList{"LED ... pass 0.0 s"} << 0;
        QTest::newRow("led-twice") << Tests{records::Test::Led, records::Test::Led} << true
                                   << QStringList{"LED ... pass 0.0 s", "LED ... pass 0.0 s"} << 0;
        QTest::newRow("display") << Tests{records::Test::SevenSegment} << true
                                 << QStringList{"Display ... pass 16.0 s"} << 0;
        QTest::newRow("serial") << Tests{records::Test::Serial} << true
                                << QStringList{"Serial 9600 ... pass 3.0 s",
                                               "Serial 28800 ... pass 3.0 s",
                                               "Serial 115200 ... pass 3.0 s"}
                                << 0;
        QTest::newRow("serial-nothing-back")
            << Tests{records::Test::Serial} << false
            << QStringList{"Serial 9600 ... fail 3.0 s: nothing came back",
                           "Serial 28800 ... fail 3.0 s: nothing came back",
                           "Serial 115200 ... fail 3.0 s: nothing came back"}
            << 1;
        // Nobody answers the prompts: both guided stages run out of time.
        QTest::newRow("all") << Tests{records::Test::RunAll} << true
                             << QStringList{"LED ... pass 1.0 s",
                                            "Button ... fail 5.2 s: time ran out: no press seen",
                                            "DIP ... fail 20.2 s: time ran out: the switches "
                                            "never all ON",
                                            "Display ... pass 16.0 s", "Serial ... pass 9.0 s"}
                             << 1;
        QTest::newRow("led-then-serial")
            << Tests{records::Test::Led, records::Test::Serial} << true
            << QStringList{"LED ... pass 0.0 s", "Serial 9600 ... pass 3.0 s",
                           "Serial 28800 ... pass 3.0 s", "Serial 115200 ... pass 3.0 s"}
            << 0;
    }
    void sameCallsAsByHand()
    {
        QFETCH(Tests, tests);
        QFETCH(bool, echoing);
        QFETCH(QStringList, lines);
        QFETCH(int, status);

        PanelRig hand;
        hand.load();
        if (echoing)
            hand.port->reply = echo;
        clickByHand(hand, tests);
        QCOMPARE(hand.exitCodes, QList<int>{0});

        ScriptedRig scripted(tests);
        QCOMPARE(scripted.runToEnd(echoing), status);
        QCOMPARE(scripted.rig.exitCodes, QList<int>{status});
        QCOMPARE(scripted.rig.log->calls(), hand.log->calls());
        QVERIFY(scripted.rig.messages.messages.empty());

        QCOMPARE(scripted.lines.mid(0, lines.size()), lines);
        QCOMPARE(scripted.lines.size(), lines.size() + 1);
        const int failed = int(lines.filter(QStringLiteral(" ... fail ")).size());
        QVERIFY2(
            scripted.lines.last().startsWith(QStringLiteral("Summary: %1 passed, %2 failed in ")
                                                 .arg(lines.size() - failed)
                                                 .arg(failed)),
            qPrintable(scripted.lines.last()));
        QVERIFY(scripted.lines.last().endsWith(QStringLiteral("; exit status %1").arg(status)));
    }

    // The end comes as the last test's click returns, with the windows already off the screen,
    // not a turn of the event loop later (which would first draw them again); a test before
    // the last is followed by the next one only from the event loop, as a person's click.
    void runEndsAsTheLastClickReturns_data()
    {
        QTest::addColumn<Tests>("tests");
        QTest::addColumn<int>("turns");
        QTest::newRow("one test: one turn") << Tests{records::Test::Led} << 1;
        QTest::newRow("two tests: two turns") << Tests{records::Test::Led, records::Test::Led} << 2;
    }
    void runEndsAsTheLastClickReturns()
    {
        QFETCH(Tests, tests);
        QFETCH(int, turns);
        ScriptedRig scripted(tests);
        scripted.rig.load();
        scripted.rig.panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(scripted.rig.panel.get()));
        int endedAfter = 0;
        bool shownAtEnd = true;
        int turn = 0;
        scripted.run->start(scripted.rig.panel.get(), [&](int status) {
            endedAfter = turn;
            shownAtEnd = scripted.rig.panel->isVisible();
            scripted.rig.panel->requestClose(status);
        });
        for (turn = 1; turn <= 3 && endedAfter == 0; ++turn)
            QCoreApplication::sendPostedEvents();
        QCOMPARE(endedAfter, turns);
        QVERIFY(!shownAtEnd);
        QCOMPARE(scripted.run->finish(scripted.rig.exitCodes.value(0, -1)), 0);
        QCOMPARE(scripted.rig.boardCalls().filter(QStringLiteral("SetLed")).size(), turns);
    }

    // In no-board mode the buttons are disabled: nothing is clicked and the run ends at once.
    // A test's button the run cannot find (its name changed) is this program's fault, not
    // the board's: the run ends 1 saying so, and the board is not blamed.
    void aButtonThatIsNotThereIsAnInternalError()
    {
        ScriptedRig scripted({records::Test::SevenSegment, records::Test::Led});
        scripted.rig.load();
        named<QWidget>(*scripted.rig.panel, QStringLiteral("btn7Seg"))
            ->setObjectName(QStringLiteral("renamed"));
        scripted.run->start(scripted.rig.panel.get(),
                            [&](int status) { scripted.rig.panel->requestClose(status); });
        untilEnded(scripted.rig);
        QCOMPARE(scripted.run->finish(scripted.rig.exitCodes.value(0, -1)), kScriptedRunFailed);
        QCOMPARE(scripted.warnings,
                 QStringList{"internal error: the window has no button btn7Seg, so nothing more "
                             "was tested"});
        QVERIFY2(!scripted.lines.join('\n').contains(QStringLiteral("did not open")),
                 qPrintable(scripted.lines.join('\n')));
        QCOMPARE(scripted.linesSaying(QStringLiteral("not run")), 2);
        QCOMPARE(scripted.rig.boardCalls().filter(QStringLiteral("SetSevenSegDigit")),
                 QStringList());
    }

    void noBoardEndsWithThreeAndClicksNothing()
    {
        ScriptedRig scripted({records::Test::Led, records::Test::Serial});
        scripted.rig.board->yield(BoardScript::Op::OpenBoard, 0);
        QCOMPARE(scripted.runToEnd(true), kScriptedRunNoBoard);
        QCOMPARE(scripted.rig.boardCalls(), QStringList{QStringLiteral("OpenBoard")});
        QCOMPARE(scripted.lines.mid(0, 4),
                 (QStringList{"LED ... not run: the board did not open, so nothing was tested",
                              "Serial 9600 ... not run: the board did not open, so nothing was "
                              "tested",
                              "Serial 28800 ... not run: the board did not open, so nothing was "
                              "tested",
                              "Serial 115200 ... not run: the board did not open, so nothing was "
                              "tested"}));
        QCOMPARE(scripted.lines.size(), 5);
        QVERIFY2(scripted.lines.last().startsWith(
                     QStringLiteral("Summary: 0 passed, 0 failed, 4 not run in ")),
                 qPrintable(scripted.lines.last()));
        QVERIFY(scripted.lines.last().contains(QStringLiteral("the board did not open")));
        const records::SuiteRecord report = scripted.run->junitReport();
        // The LED test and the loopback at each speed, none run.
        QCOMPARE(report.runs.size(), 4);
        for (const records::SuiteRun& run : report.runs) {
            QCOMPARE(run.stages.size(), 1);
            QCOMPARE(run.stages.first().verdict, records::Verdict::NotRun);
        }
        QCOMPARE(report.runs.last().speed, 115200);
        QCOMPARE(report.ending.kind, records::Ending::Kind::NoBoard);
        // Where it ran, though nothing ran: one record, ending no_board.
        QCOMPARE(report.version, QStringLiteral("9.8.7"));
        QCOMPARE(report.host, QStringLiteral("bench-pc"));
        QCOMPARE(report.board, QStringLiteral("virtual"));
        QVERIFY(report.start.isValid());
        QCOMPARE(scripted.kept.size(), 1);
        QCOMPARE(scripted.kept.first().test, records::Test::Led);
        QCOMPARE(scripted.kept.first().ending.kind, records::Ending::Kind::NoBoard);
    }

    // A failed component call ends the program with its own status; the tests after it are
    // not clicked.
    void failedCallKeepsItsStatus()
    {
        ScriptedRig scripted({records::Test::Led, records::Test::Led});
        scripted.rig.board->fail(BoardScript::Op::SetLed, 19, "No such device");
        QCOMPARE(scripted.runToEnd(true), 1);
        QCOMPARE(scripted.rig.boardCalls().filter(QStringLiteral("SetLed")).size(), 1);
        QCOMPARE(scripted.lines.size(), 3);
        QVERIFY2(scripted.lines.first().startsWith(QStringLiteral("LED ... cut short 0.0 s: "
                                                                  "ended by error 19")),
                 qPrintable(scripted.lines.first()));
        QCOMPARE(scripted.lines[1], QStringLiteral("LED ... not run: ended by error 19: No such "
                                                   "device"));
        QVERIFY2(scripted.lines.last().contains(QStringLiteral("1 cut short, 1 not run")),
                 qPrintable(scripted.lines.last()));
    }

    // Each test case is counted once, and alike in the lines, the summary and the report: a
    // Run All cut short or never started counts its stages not reached as not run.
    void countsAreOneEverywhere_data()
    {
        QTest::addColumn<Tests>("tests");
        QTest::addColumn<bool>("noBoard");
        // The call that fails (none: 0), as Op + 1.
        QTest::addColumn<int>("failingOp");
        QTest::addColumn<int>("cutShort");
        QTest::addColumn<int>("notRun");

        const int setLed = int(BoardScript::Op::SetLed) + 1;
        const int setDigit = int(BoardScript::Op::SetSevenSegDigit) + 1;
        QTest::newRow("all-cut-in-its-first-stage")
            << Tests{records::Test::RunAll} << false << setLed << 1 << 4;
        QTest::newRow("all-cut-in-its-display-stage")
            << Tests{records::Test::RunAll} << false << setDigit << 1 << 1;
        QTest::newRow("all-never-started") << Tests{records::Test::RunAll} << true << 0 << 0 << 5;
        QTest::newRow("led-and-all-never-started")
            << Tests{records::Test::Led, records::Test::RunAll} << true << 0 << 0 << 6;
        QTest::newRow("led-cut-before-all")
            << Tests{records::Test::Led, records::Test::RunAll} << false << setLed << 1 << 5;
        QTest::newRow("serial-after-a-cut-led")
            << Tests{records::Test::Led, records::Test::Serial} << false << setLed << 1 << 3;
    }
    void countsAreOneEverywhere()
    {
        QFETCH(Tests, tests);
        QFETCH(bool, noBoard);
        QFETCH(int, failingOp);
        QFETCH(int, cutShort);
        QFETCH(int, notRun);

        ScriptedRig scripted(tests);
        if (noBoard)
            scripted.rig.board->yield(BoardScript::Op::OpenBoard, 0);
        if (failingOp > 0)
            scripted.rig.board->fail(BoardScript::Op(failingOp - 1), 19, "No such device");
        scripted.runToEnd(true);
        QCOMPARE(scripted.linesSaying(QStringLiteral("not run")), notRun);
        QCOMPARE(scripted.linesSaying(QStringLiteral("cut short")), cutShort);
        const QString summary = scripted.lines.last();
        QVERIFY2(summary.contains(QStringLiteral(", %1 not run in ").arg(notRun)),
                 qPrintable(summary));
        QCOMPARE(summary.contains(QStringLiteral(", %1 cut short").arg(cutShort)), cutShort > 0);
        const QByteArray xml = scripted.junitXml();
        QVERIFY2(xml.contains(QStringLiteral("skipped=\"%1\"").arg(notRun).toUtf8()), xml);
        QVERIFY2(xml.contains(QStringLiteral("errors=\"%1\"").arg(cutShort).toUtf8()), xml);
    }

    // The board's close fails once every test has passed: the run is not shown as passed.
    void failedCloseIsInTheSummaryAndTheReport()
    {
        ScriptedRig scripted({records::Test::Led});
        scripted.rig.board->fail(BoardScript::Op::CloseBoard, 5, "The board did not close");
        QCOMPARE(scripted.runToEnd(true), 1);
        QCOMPARE(scripted.lines.first(), QStringLiteral("LED ... pass 0.0 s"));
        QVERIFY2(scripted.lines.last().endsWith(
                     QStringLiteral("; after the last test a board call failed with error 5: The "
                                    "board did not close; exit status 1")),
                 qPrintable(scripted.lines.last()));
        const QByteArray xml = scripted.junitXml();
        QVERIFY2(xml.contains(R"(tests="2" failures="0" errors="1")"), xml);
        QVERIFY2(xml.contains(R"(<testcase classname="VelmoraTestApp" name="After the last test")"),
                 xml);
        QVERIFY2(
            xml.contains(
                R"(message="a board call failed with error 5: The board did not close" type="fatal_error")"),
            xml);
        QVERIFY2(xml.contains(R"(<property name="ending" value="fatal_error"/>)"), xml);
    }

    // A signal that comes inside a test's board call is read only once the call has returned
    // and the test has ended: no test is clicked after it, and those not reached are not run
    // in the lines, the summary and the report alike.
    void signalInsideACallClicksNoFurtherTest_data()
    {
        QTest::addColumn<Tests>("tests");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("outside");

        QTest::newRow("between-two-tests")
            << Tests{records::Test::Led, records::Test::SevenSegment, records::Test::Led}
            << QStringList{"LED ... pass 0.0 s", "Display ... not run: ended by SIGTERM",
                           "LED ... not run: ended by SIGTERM",
                           "Summary: 1 passed, 0 failed, 2 not run in * s; ended by SIGTERM "
                           "between two tests; exit status 143"}
            << "Between two tests";
        QTest::newRow("after-the-last-test")
            << Tests{records::Test::Led}
            << QStringList{"LED ... pass 0.0 s",
                           "Summary: 1 passed, 0 failed in * s; ended by SIGTERM after the last "
                           "test; exit status 143"}
            << "After the last test";
    }
    void signalInsideACallClicksNoFurtherTest()
    {
        QFETCH(Tests, tests);
        QFETCH(QStringList, lines);
        QFETCH(QString, outside);

        ScriptedRig scripted(tests);
        scripted.rig.board->onCall = [&scripted](const QString& call) {
            if (call.startsWith(QLatin1String("SetLed")))
                scripted.signalPending = true;
        };
        scripted.rig.load();
        scripted.rig.port->reply = echo;
        scripted.run->start(scripted.rig.panel.get(),
                            [&scripted](int status) { scripted.rig.panel->requestClose(status); });
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::sendPostedEvents();
        // Nothing ended the program: it is left to the signal.
        QVERIFY(scripted.rig.exitCodes.isEmpty());
        QCOMPARE(scripted.rig.boardCalls().filter(QStringLiteral("SetLed")).size(), 1);
        QCOMPARE(scripted.rig.boardCalls().filter(QStringLiteral("SetSevenSegDigit")).size(), 0);
        // The program takes the signal, as its signal handling does.
        scripted.recorder->endedBySignal(SIGTERM);
        scripted.rig.panel->requestClose(128 + SIGTERM);
        QCOMPARE(scripted.run->finish(128 + SIGTERM), 128 + SIGTERM);
        QCOMPARE(scripted.lines.size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(QRegularExpression(QRegularExpression::wildcardToRegularExpression(lines[i]))
                         .match(scripted.lines[i])
                         .hasMatch(),
                     qPrintable(scripted.lines[i]));
        const QByteArray xml = scripted.junitXml();
        const int notRun = scripted.linesSaying(QStringLiteral("not run"));
        QVERIFY2(xml.contains(QStringLiteral("skipped=\"%1\"").arg(notRun).toUtf8()), xml);
        QVERIFY2(xml.contains(QStringLiteral("name=\"%1\"").arg(outside).toUtf8()), xml);
        QVERIFY2(xml.contains(R"(<property name="ending" value="signal"/>)"), xml);
    }

    // The report names the port of each loopback case, and the suite's, whatever test came
    // last (an LED test's record has no port).
    void reportNamesTheLoopbacksPort()
    {
        ScriptedRig scripted({records::Test::Serial, records::Test::Led});
        QCOMPARE(scripted.runToEnd(true), 0);
        const QByteArray xml = scripted.junitXml();
        QCOMPARE(xml.count(R"(<property name="com_port" value="COM1"/>)"), 3 + 1);
        QVERIFY2(!xml.contains(R"(<property name="com_port" value=""/>)"), xml);
    }

    // A report that cannot be written at the end fails a run whose tests all passed.
    void reportLostAtTheEndFailsThePassedRun()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("reports"));
        QVERIFY(QDir().mkpath(folder));
        ScriptedRig scripted({records::Test::Led}, folder + QStringLiteral("/report.xml"));
        // The folder goes once the run was started with it.
        QVERIFY(QDir(folder).removeRecursively());
        QCOMPARE(scripted.runToEnd(true), kScriptedRunFailed);
        QCOMPARE(scripted.lines.first(), QStringLiteral("LED ... pass 0.0 s"));
        QVERIFY2(scripted.lines.last().endsWith(
                     QStringLiteral("; not kept: the JUnit report; exit status 1")),
                 qPrintable(scripted.lines.last()));
        QCOMPARE(scripted.warnings.size(), 1);
        QVERIFY2(scripted.warnings.first().startsWith(
                     QStringLiteral("The JUnit report was not written: ")),
                 qPrintable(scripted.warnings.first()));
    }

    // A record that could not be kept fails a run whose tests all passed.
    void lostRecordFailsThePassedRun()
    {
        QTemporaryDir dir;
        ScriptedRig scripted({records::Test::Led, records::Test::Led});
        records::RecorderSettings recording;
        recording.seconds = [&scripted] { return scripted.rig.time.elapsed(); };
        records::RecordListener listener;
        listener.recorded = [&scripted](const records::RunRecord& record) {
            scripted.run->testRecorded(record);
        };
        recording.outputs = {std::make_shared<records::JsonLinesOutput>(
                                 dir.filePath(QStringLiteral("records")), recording.warn),
                             std::make_shared<records::ListenerOutput>(std::move(listener))};
        recording.lost = [&scripted](const QString& problem) { scripted.run->recordLost(problem); };
        scripted.recorder = std::make_unique<records::TestRecorder>(std::move(recording));
        scripted.rig.observer = scripted.recorder.get();
        // The file goes once the folder was found good: a folder stands in its place.
        const QString file = records::recordsPath(dir.filePath(QStringLiteral("records")));
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file));
        QCOMPARE(scripted.runToEnd(true), kScriptedRunFailed);
        QCOMPARE(scripted.linesSaying(QStringLiteral("pass")), 2);
        QVERIFY2(scripted.lines.last().contains(QStringLiteral("; not kept: ")),
                 qPrintable(scripted.lines.last()));
        QVERIFY2(scripted.lines.last().endsWith(QStringLiteral("; exit status 1")),
                 qPrintable(scripted.lines.last()));
    }
};

QTEST_MAIN(TestScriptedRun)
#include "tst_scripted_run.moc"
