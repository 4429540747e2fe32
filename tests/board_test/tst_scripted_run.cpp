// A scripted run on the fakes and virtual time: it makes the same component and serial port
// calls, in the same order, as a person clicking the same tests; it prints one line per
// test with the record's reason and ends with the status its verdicts give; and the list of
// tests is read strictly.
#include "panel_rig.h"

#include "apps/velmora_test_app/scripted_run.h"
#include "records/test_recorder.h"

#include <QCoreApplication>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(std::vector<ScriptedTest>)

namespace {

using Tests = std::vector<ScriptedTest>;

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
    for (ScriptedTest test : tests) {
        switch (test) {
        case ScriptedTest::Led:
            rig.click(QStringLiteral("btnLED"));
            break;
        case ScriptedTest::Display:
            rig.click(QStringLiteral("btn7Seg"));
            break;
        case ScriptedTest::Serial:
            for (const char* speed : {"rad9600", "rad28800", "rad115200"}) {
                rig.click(QLatin1String(speed));
                rig.click(QStringLiteral("btnSerial"));
            }
            break;
        case ScriptedTest::All:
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
    explicit ScriptedRig(Tests tests)
    {
        ScriptedRun::Settings settings;
        settings.tests = std::move(tests);
        settings.print = [this](const QString& line) { lines << line; };
        run = std::make_unique<ScriptedRun>(std::move(settings));
        records::RecorderSettings recording;
        recording.seconds = [this] { return rig.time.elapsed(); };
        recording.recorded = [this](const records::RunRecord& record) {
            run->testRecorded(record);
        };
        recording.stageRecorded = [this](const records::StageRecord& stage) {
            run->stageRecorded(stage);
        };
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

    PanelRig rig;
    QStringList lines;
    std::unique_ptr<ScriptedRun> run;
    std::unique_ptr<records::TestRecorder> recorder;
};

} // namespace

class TestScriptedRun : public QObject
{
    Q_OBJECT

private slots:
    void testListIsReadStrictly_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<Tests>("tests");
        QTest::addColumn<QString>("problem");

        QTest::newRow("one") << "led" << Tests{ScriptedTest::Led} << QString();
        QTest::newRow("every-one") << "led,display,serial,all"
                                   << Tests{ScriptedTest::Led, ScriptedTest::Display,
                                            ScriptedTest::Serial, ScriptedTest::All}
                                   << QString();
        QTest::newRow("spaces-and-repeats")
            << " serial , led,led"
            << Tests{ScriptedTest::Serial, ScriptedTest::Led, ScriptedTest::Led} << QString();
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

        Tests read{ScriptedTest::All};
        const QString told = readScriptedTests(list, &read);
        if (problem.isEmpty()) {
            QCOMPARE(told, QString());
            QVERIFY(read == tests);
        } else {
            QVERIFY2(told.contains(problem), qPrintable(told));
            QVERIFY2(told.contains(QStringLiteral("led, display, serial and all")),
                     qPrintable(told));
            QVERIFY(read == Tests{ScriptedTest::All});
        }
    }

    void sameCallsAsByHand_data()
    {
        QTest::addColumn<Tests>("tests");
        QTest::addColumn<bool>("echoing");
        // The lines before the summary, and the exit status.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("status");

        QTest::newRow("led") << Tests{ScriptedTest::Led} << true
                             << QStringList{"LED ... pass 0.0 s"} << 0;
        QTest::newRow("led-twice") << Tests{ScriptedTest::Led, ScriptedTest::Led} << true
                                   << QStringList{"LED ... pass 0.0 s", "LED ... pass 0.0 s"} << 0;
        QTest::newRow("display") << Tests{ScriptedTest::Display} << true
                                 << QStringList{"Display ... pass 16.0 s"} << 0;
        QTest::newRow("serial") << Tests{ScriptedTest::Serial} << true
                                << QStringList{"Serial 9600 ... pass 3.0 s",
                                               "Serial 28800 ... pass 3.0 s",
                                               "Serial 115200 ... pass 3.0 s"}
                                << 0;
        QTest::newRow("serial-nothing-back")
            << Tests{ScriptedTest::Serial} << false
            << QStringList{"Serial 9600 ... fail 3.0 s: nothing came back",
                           "Serial 28800 ... fail 3.0 s: nothing came back",
                           "Serial 115200 ... fail 3.0 s: nothing came back"}
            << 1;
        // Nobody answers the prompts: both guided stages run out of time.
        QTest::newRow("all") << Tests{ScriptedTest::All} << true
                             << QStringList{"LED ... pass 1.0 s",
                                            "Button ... fail 5.2 s: time ran out: no press seen",
                                            "DIP ... fail 20.2 s: time ran out: the switches "
                                            "never all ON",
                                            "Display ... pass 16.0 s", "Serial ... pass 9.0 s"}
                             << 1;
        QTest::newRow("led-then-serial")
            << Tests{ScriptedTest::Led, ScriptedTest::Serial} << true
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
        QTest::newRow("one test: one turn") << Tests{ScriptedTest::Led} << 1;
        QTest::newRow("two tests: two turns") << Tests{ScriptedTest::Led, ScriptedTest::Led} << 2;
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
    void noBoardEndsWithThreeAndClicksNothing()
    {
        ScriptedRig scripted({ScriptedTest::Led, ScriptedTest::Serial});
        scripted.rig.board->yield(BoardScript::Op::OpenBoard, 0);
        QCOMPARE(scripted.runToEnd(true), kScriptedRunNoBoard);
        QCOMPARE(scripted.rig.boardCalls(), QStringList{QStringLiteral("OpenBoard")});
        QCOMPARE(scripted.lines.size(), 1);
        QVERIFY2(scripted.lines.last().startsWith(
                     QStringLiteral("Summary: 0 passed, 0 failed, 4 not run in ")),
                 qPrintable(scripted.lines.last()));
        QVERIFY(scripted.lines.last().contains(QStringLiteral("the board did not open")));
        const ScriptedRun::Report report = scripted.run->junitReport();
        QCOMPARE(report.record.stages.size(), 4);
        for (const records::StageRecord& stage : report.record.stages)
            QCOMPARE(stage.verdict, records::Verdict::NotRun);
        QVERIFY(report.naming.noBoard);
    }

    // A failed component call ends the program with its own status; the tests after it are
    // not clicked.
    void failedCallKeepsItsStatus()
    {
        ScriptedRig scripted({ScriptedTest::Led, ScriptedTest::Led});
        scripted.rig.board->fail(BoardScript::Op::SetLed, 19, "No such device");
        QCOMPARE(scripted.runToEnd(true), 1);
        QCOMPARE(scripted.rig.boardCalls().filter(QStringLiteral("SetLed")).size(), 1);
        QCOMPARE(scripted.lines.size(), 2);
        QVERIFY2(scripted.lines.first().startsWith(QStringLiteral("LED ... cut short 0.0 s: "
                                                                  "ended by error 19")),
                 qPrintable(scripted.lines.first()));
        QVERIFY2(scripted.lines.last().contains(QStringLiteral("1 cut short, 1 not run")),
                 qPrintable(scripted.lines.last()));
    }
};

QTEST_MAIN(TestScriptedRun)
#include "tst_scripted_run.moc"
