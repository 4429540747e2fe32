// The recorder behind the real MainPanel, on fakes and virtual time: one record for each
// single test and each Run All with every field and the evidence behind each Fail; a Run All
// closed during each stage, ended by a failed call or by SIGTERM still leaves its record;
// the window shows and does exactly what it does with no recorder.
#include "recorded_panel.h"

#include "kits/programkit/signal_ending.h"
#include "run_all_times.h"
#include "test_helpers.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QPushButton>
#include <QtTest>

#include <cmath>
#include <csignal>

using Op = BoardScript::Op;
using Presses = QList<QPair<double, double>>;
using SwitchSteps = QList<QPair<double, std::int32_t>>;

namespace {

// A missing key gives an empty array, so the checks on size below also catch a list that was not
// written at all.
QJsonArray array(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toArray();
}

// Gives an empty object when the stage has no evidence; every lookup in it then yields an empty or
// zero value, and the comparison fails without a crash.
QJsonObject evidence(const QJsonObject& stage)
{
    return stage.value(QLatin1String("evidence")).toObject();
}

// A stage that passed has no "reason", and the missing key reads as an empty string, which is how
// the data rows write it. Tests that fetch a column also called reason must call this as ::reason,
// since their local variable hides it.
QString reason(const QJsonObject& stage)
{
    return stage.value(QLatin1String("reason")).toString();
}

QString endingKind(const QJsonObject& record)
{
    return record.value(QLatin1String("ending")).toObject().value(QLatin1String("kind")).toString();
}

// The panel's waits run on a single-precision clock of the time of day, a few ms coarse.
bool near(double actual, double expected)
{
    // 10 ms leaves room for the coarse clock and is still far below the steps of a second or more
    // that the stages are made of: 3.604 passes for 3.6, 4.6 does not.
    return std::abs(actual - expected) < 0.01;
}

// Takes a whole record or one stage of it, as both keep their length under the same key.
double duration(const QJsonObject& o)
{
    return o.value(QLatin1String("duration_s")).toDouble();
}

// Turns seconds of virtual time into the text a record holds: 2.5 becomes 2500 ms after kStart,
// 2026-12-20T09:00:02.500Z. The cast cuts off any part of a millisecond and does not round.
QString iso(double seconds)
{
    return RecordKit::kStart.addMSecs(qint64(seconds * 1000)).toString(Qt::ISODateWithMs);
}

} // namespace

class TestPanelRecords : public QObject
{
    Q_OBJECT

private slots:
    // One click on the LED button writes the LED once, from dark to lit. The stuck row differs in
    // what reads back, and the record must turn that into both the verdict and the reason.
    void ledTestRecordsWhatWasWrittenAndReadBack_data()
    {
        QTest::addColumn<bool>("stuck");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("readBack");
        QTest::addColumn<QString>("reason");
        QTest::newRow("good LED") << false << "pass"
                                  << "lit"
                                  << "";
        QTest::newRow("stuck dark") << true << "fail"
                                    << "dark"
                                    << "asked for lit, read back dark";
    }
    void ledTestRecordsWhatWasWrittenAndReadBack()
    {
        QFETCH(bool, stuck);
        QFETCH(QString, verdict);
        QFETCH(QString, readBack);
        QFETCH(QString, reason);
        RecordedPanel p;
        // Two separate things are set: yield makes the board answer every read of the LED with 1,
        // which the record shows as dark, while faults is just the list the record copies to
        // bench_faults. The list by itself breaks nothing.
        if (stuck) {
            p.r.rig.board->yield(Op::GetLed, 1);
            p.kit.faults = {QStringLiteral("led_stuck")};
        }
        // Moving the clock before the click shows that start is the time of the click and not that
        // of the kit. The test itself takes no virtual time, so end is the same moment.
        p.r.rig.time.advance(2.5);
        p.r.rig.click(QStringLiteral("btnLED"));

        const QList<QJsonObject> all = p.kit.records();
        QCOMPARE(all.size(), 1);
        const QJsonObject record = all[0];
        QCOMPARE(RecordKit::missingFields(record), QStringList());
        QCOMPARE(record.value(QLatin1String("format")).toInt(), 1);
        QCOMPARE(record.value(QLatin1String("test")).toString(), QStringLiteral("led"));
        QCOMPARE(record.value(QLatin1String("start")).toString(),
                 QStringLiteral("2026-12-20T09:00:02.500Z"));
        QCOMPARE(record.value(QLatin1String("end")).toString(),
                 QStringLiteral("2026-12-20T09:00:02.500Z"));
        QCOMPARE(record.value(QLatin1String("version")).toString(), QStringLiteral("1.8"));
        QCOMPARE(record.value(QLatin1String("host")).toString(), QStringLiteral("bench-pc"));
        QCOMPARE(record.value(QLatin1String("board")).toString(), QStringLiteral("virtual"));
        QCOMPARE(record.value(QLatin1String("station")).toString(), QStringLiteral("line-3"));
        QCOMPARE(record.value(QLatin1String("board_serial")).toString(), QStringLiteral("SN-0042"));
        QCOMPARE(endingKind(record), QStringLiteral("completed"));
        // Both sides become lists of variants, so the comparison works for the empty list of the
        // good LED as well as for the one fault of the stuck one.
        QCOMPARE(array(record, "bench_faults").toVariantList(), QVariant(p.kit.faults).toList());
        QCOMPARE(array(record, "stages").size(), 1);
        const QJsonObject stage = RecordKit::stage(record, QStringLiteral("led"));
        QCOMPARE(stage.value(QLatin1String("verdict")).toString(), verdict);
        QCOMPARE(::reason(stage), reason);
        const QJsonArray toggles = array(evidence(stage), "toggles");
        QCOMPARE(toggles.size(), 1);
        QCOMPARE(toggles[0].toObject(),
                 (QJsonObject{{"before", "dark"}, {"written", "lit"}, {"read_back", readBack}}));
        // The window's own verdict agrees.
        QCOMPARE(named<QCheckBox>(p.r.panel, "chkLED", verdict == QLatin1String("pass") ? 0 : 1)
                     ->isChecked(),
                 true);
    }

    // stepsKept counts digits written, two to a step, up to and including the first wrong one.
    // Digit 0 without bit 3 is right until it has to show 8: steps 0 to 7 give 16 entries and the
    // first half of step 8 makes 17. Digit 1 begins at 15, so without bit 2 it fails in step 0
    // with 2 entries. A good display keeps all 16 × 2 = 32.
    void displayTestRecordsStepsUpToTheFirstDifference_data()
    {
        QTest::addColumn<int>("dropDigit"); // -1: a good display
        QTest::addColumn<int>("dropBit");
        QTest::addColumn<int>("stepsKept");
        QTest::addColumn<QString>("reason");
        QTest::newRow("good display") << -1 << 0 << 32 << "";
        QTest::newRow("digit 0 drops bit 0")
            << 0 << 0 << 3 << "step 1: digit 0 written 1, read back 0 (bit 0 dropped)";
        QTest::newRow("digit 0 drops bit 3")
            << 0 << 3 << 17 << "step 8: digit 0 written 8, read back 0 (bit 3 dropped)";
        QTest::newRow("digit 1 drops bit 2")
            << 1 << 2 << 2 << "step 0: digit 1 written 15, read back 11 (bit 2 dropped)";
    }
    void displayTestRecordsStepsUpToTheFirstDifference()
    {
        QFETCH(int, dropDigit);
        QFETCH(int, dropBit);
        QFETCH(int, stepsKept);
        QFETCH(QString, reason);
        RecordedPanel p;
        // Clears one bit of what was written to the chosen digit: 15 without bit 2 is 15 & ~4 =
        // 11. A dropDigit of -1 matches no digit, so the good display needs no case of its own.
        p.r.rig.board->setReadBack([=](std::int32_t digit, std::int32_t written) {
            return digit == dropDigit ? written & ~(1 << dropBit) : written;
        });
        p.r.rig.click(QStringLiteral("btn7Seg"));

        const QJsonObject record = p.kit.lastRecord();
        QCOMPARE(p.kit.records().size(), 1);
        QCOMPARE(RecordKit::missingFields(record), QStringList());
        QCOMPARE(record.value(QLatin1String("test")).toString(), QStringLiteral("display"));
        // The end is at 16 s in every row: a difference stops the list of steps but not the test,
        // which goes on through its remaining steps.
        QCOMPARE(record.value(QLatin1String("end")).toString(), iso(16.0));
        const QJsonObject stage = RecordKit::stage(record, QStringLiteral("display"));
        QCOMPARE(stage.value(QLatin1String("verdict")).toString(),
                 dropDigit < 0 ? QStringLiteral("pass") : QStringLiteral("fail"));
        QVERIFY(near(duration(stage), 16.0));
        QCOMPARE(::reason(stage), reason);
        const QJsonObject e = evidence(stage);
        // steps_run counts whole steps and stays at 16 even where the list of evidence is cut
        // short at the first difference.
        QCOMPARE(e.value(QLatin1String("steps_run")).toInt(), 16);
        const QJsonArray steps = array(e, "steps");
        QCOMPARE(steps.size(), stepsKept);
        // Step 0: the left digit 0, the right digit F, both read back as written.
        QCOMPARE(
            steps[0].toObject(),
            (QJsonObject{
                {"step", 0}, {"digit", 0}, {"written", 0}, {"read_back", dropDigit == 0 ? 0 : 0}}));
        // The last entry kept is the difference itself, so its read-back value must be the one in
        // first_difference. A mask that just clears bits can't add any, hence the empty
        // bits_added.
        if (dropDigit >= 0) {
            const QJsonObject diff = e.value(QLatin1String("first_difference")).toObject();
            QCOMPARE(diff.value(QLatin1String("digit")).toInt(), dropDigit);
            QCOMPARE(array(diff, "bits_dropped"), QJsonArray{dropBit});
            QCOMPARE(array(diff, "bits_added"), QJsonArray{});
            QCOMPARE(steps.last().toObject().value(QLatin1String("read_back")),
                     diff.value(QLatin1String("read_back")));
        } else {
            QVERIFY(!e.contains(QLatin1String("first_difference")));
        }
    }

    // The record's verdict is what the test itself found. A box a person clicks while the
    // test waits changes what Test Status shows at the end, as it always has; the record
    // then keeps that too, beside the verdict.
    void verdictIsWhatTheTestFound_data()
    {
        QTest::addColumn<QString>("test");   // the button clicked: btn7Seg or btnRunAll
        QTest::addColumn<QString>("fault");  // "digit 1 bit 3", "line at 9600" or ""
        QTest::addColumn<QString>("box");    // the box the person clicks
        QTest::addColumn<double>("clickAt"); // seconds after the test's click
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("shown"); // what Test Status shows at the end
        // The rows for Run All take their click times from a run in which nobody touches the
        // board, because the test below does not follow the prompts. With prompts followed, the
        // guided stages would end sooner and the clicks would land in other stages.
        constexpr RunAllTimes nobody{};
        // Digit 1 starts at 15 and reads back 7 without bit 3, so the test has found its failure
        // in step 0, well before the click. Steps last one second and count from 0, which puts 9.5
        // s in the middle of step 9.
        QTest::newRow("display alone: a digit drops bit 3, Fail unticked in step 9")
            << "btn7Seg"
            << "digit 1 bit 3"
            << "chk7Seg[1]" << 9.5 << "display"
            << "fail"
            << "pass";
        // The opposite case: nothing is wrong, yet the person's tick makes Test Status show a
        // fail. The recorded verdict must stay at pass.
        QTest::newRow("display alone: every digit reads back, Fail ticked in step 9")
            << "btn7Seg"
            << ""
            << "chk7Seg[1]" << 9.5 << "display"
            << "pass"
            << "fail";
        QTest::newRow("Run All: a digit drops bit 3, Fail unticked in step 9")
            << "btnRunAll"
            << "digit 1 bit 3"
            << "chk7Seg[1]" << nobody.displayStep(9) + 0.5 << "display"
            << "fail"
            << "pass";
        // With Fail unticked, neither box of the pair is ticked, so the status shows not_run here,
        // unlike the display and serial rows, where Pass ends up ticked.
        QTest::newRow("Run All: nobody presses, Fail unticked as the button settles")
            << "btnRunAll"
            << ""
            << "chkButton[1]" << nobody.buttonVerdict + 0.1 << "button"
            << "fail"
            << "not_run";
        // The click lands between the failed 9600 run and the next speed. The later speeds are
        // good, so the window ends on pass while the record keeps the failure at 9600.
        QTest::newRow("Run All: a byte altered at 9600, Fail unticked before 28800")
            << "btnRunAll"
            << "line at 9600"
            << "chkSerial[1]" << nobody.serialVerdict(0) + 0.5 << "serial"
            << "fail"
            << "pass";
    }
    void verdictIsWhatTheTestFound()
    {
        QFETCH(QString, test);
        QFETCH(QString, fault);
        QFETCH(QString, box);
        QFETCH(double, clickAt);
        QFETCH(QString, stage);
        QFETCH(QString, verdict);
        QFETCH(QString, shown);
        RecordedPanel p;
        if (fault == QLatin1String("digit 1 bit 3"))
            p.r.rig.board->setReadBack([](std::int32_t digit, std::int32_t written) {
                return digit == 1 ? written & ~8 : written;
            });
        if (fault == QLatin1String("line at 9600"))
            p.r.breakLineAt({QStringLiteral("9600,n,8,1")});
        auto* clicked = p.r.rig.control<QCheckBox>(box);
        QVERIFY(clicked);
        // The scheduler takes a time on the rig's own clock, so the row's offset is added to the
        // time already elapsed. The click must be scheduled first, as runAll and click return only
        // when the test is over.
        const double start = p.r.rig.time.elapsed();
        p.r.rig.time.at(start + clickAt, [clicked] { clickCheckBox(clicked); });
        if (test == QLatin1String("btnRunAll"))
            p.r.runAll();
        else
            p.r.rig.click(test);

        const QJsonObject s = RecordKit::stage(p.kit.lastRecord(), stage);
        QCOMPARE(s.value(QLatin1String("verdict")).toString(), verdict);
        QCOMPARE(s.value(QLatin1String("shown_verdict")).toString(), shown);
        // The reason follows the verdict the test found, not the one shown: a good display with
        // Fail ticked by hand shows fail but has no reason.
        QCOMPARE(s.contains(QLatin1String("reason")), verdict == QLatin1String("fail"));
        // The boxes behave as they always have: the click stands.
        const QString pair = box.chopped(3);
        // Cutting three characters off the name, "[1]", leaves the name of the pair: "chk7Seg[1]"
        // gives "chk7Seg", from which both boxes are found.
        const bool pass = p.r.rig.control<QCheckBox>(pair + QStringLiteral("[0]"))->isChecked();
        const bool fail = p.r.rig.control<QCheckBox>(pair + QStringLiteral("[1]"))->isChecked();
        // Fail is looked at first, so it would win if both boxes were ticked; with neither ticked
        // the result is not_run.
        QCOMPARE(fail   ? QStringLiteral("fail")
                 : pass ? QStringLiteral("pass")
                        : QStringLiteral("not_run"),
                 shown);
    }

    // The bytes at the places named here hold their own index, which makes the reasons easy to
    // follow: byte 65 is 0x41, and with byte 10 lost the next one, 0x0B, moves into its place. An
    // added byte differs at 256, the first index past the message. A received count of -1 stands
    // for a port that did not open, so that no bytes were counted.
    void serialTestRecordsTheBytesAndTheFirstDifference_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("received");
        QTest::addColumn<QString>("reason");
        QTest::newRow("good line") << "echo" << 256 << "";
        QTest::newRow("alters byte 65")
            << "alter" << 256
            << "9600 baud: 256 of 256 bytes came back; byte 65 sent 0x41, received 0x00";
        QTest::newRow("loses byte 10")
            << "lose" << 255
            << "9600 baud: 255 of 256 bytes came back; byte 10 sent 0x0A, received 0x0B";
        QTest::newRow("adds a byte at the end")
            << "add" << 257 << "9600 baud: 257 of 256 bytes came back; an extra byte 0x7E at 256";
        QTest::newRow("cut after 100 bytes")
            << "cut" << 100 << "9600 baud: 100 of 256 bytes came back; nothing from byte 100 on";
        QTest::newRow("nothing comes back") << "nothing" << 0 << "9600 baud: nothing came back";
        QTest::newRow("port cannot open")
            << "no port" << -1 << "9600 baud: port error 2: No such file or directory";
    }
    void serialTestRecordsTheBytesAndTheFirstDifference()
    {
        QFETCH(QString, line);
        QFETCH(int, received);
        QFETCH(QString, reason);
        RecordedPanel p;
        // The reply works on a copy of what was written, so the sent bytes stay whole for the
        // comparison. A line of "echo" or "no port" matches no branch and returns the copy
        // unchanged.
        p.r.rig.port->reply = [line](const QByteArray& written) {
            QByteArray back = written;
            if (line == QLatin1String("alter"))
                back[65] = '\0';
            else if (line == QLatin1String("lose"))
                back.remove(10, 1);
            else if (line == QLatin1String("add"))
                back.append('~');
            else if (line == QLatin1String("cut"))
                back.truncate(100);
            else if (line == QLatin1String("nothing"))
                back.clear();
            return back;
        };
        // The failure is put on opening the port, so the test ends before a byte is sent and the
        // reply above is not used.
        if (line == QLatin1String("no port"))
            p.r.rig.port->fail(FakeSerialPort::Op::Open, 2, "No such file or directory");
        p.r.rig.click(QStringLiteral("btnSerial"));

        const QList<QJsonObject> all = p.kit.records();
        QCOMPARE(all.size(), 1);
        const QJsonObject record = all[0];
        QCOMPARE(RecordKit::missingFields(record), QStringList());
        QCOMPARE(record.value(QLatin1String("test")).toString(), QStringLiteral("serial"));
        QCOMPARE(record.value(QLatin1String("com_port")).toString(), QStringLiteral("COM1"));
        QCOMPARE(record.value(QLatin1String("device")).toString(),
                 QStringLiteral("/dev/test-com1"));
        // The serial test by itself runs at one speed, while Run All goes through three; hence the
        // single entry in runs as well.
        QCOMPARE(array(record, "speeds"), QJsonArray{9600});
        const QJsonObject stage = RecordKit::stage(record, QStringLiteral("serial"));
        QCOMPARE(stage.value(QLatin1String("verdict")).toString(),
                 reason.isEmpty() ? QStringLiteral("pass") : QStringLiteral("fail"));
        QCOMPARE(::reason(stage), reason);
        const QJsonArray runs = array(evidence(stage), "runs");
        QCOMPARE(runs.size(), 1);
        const QJsonObject run = runs[0].toObject();
        if (received >= 0) {
            QCOMPARE(run.value(QLatin1String("sent")).toInt(), 256);
            QCOMPARE(run.value(QLatin1String("received")).toInt(), received);
        } else {
            QCOMPARE(run.value(QLatin1String("port_error")).toObject(),
                     (QJsonObject{{"code", 2}, {"description", "No such file or directory"}}));
        }
        // True for a count of 0 alone. A port error is a different finding and must not read as
        // silence on the line; a missing key reads as false, which suits that row.
        QCOMPARE(run.value(QLatin1String("nothing_came_back")).toBool(), received == 0);
    }

    void passingRunAllLeavesOneWholeRecord()
    {
        // Declared ahead of the panel so that it is destroyed after it: the directory is still
        // there for as long as the recorder may write its report.
        QTemporaryDir junitDir;
        RecordedPanel p(junitDir.filePath(QStringLiteral("report.xml")));
        p.r.followPrompts();
        p.r.runAll();

        const QList<QJsonObject> all = p.kit.records();
        QCOMPARE(all.size(), 1);
        const QJsonObject record = all[0];
        QCOMPARE(RecordKit::missingFields(record), QStringList());
        QCOMPARE(RecordKit::summary(record),
                 QStringLiteral("run_all completed: led=pass button=pass dip=pass display=pass "
                                "serial=pass"));
        QCOMPARE(record.value(QLatin1String("start")).toString(), iso(0));
        // Ties two fields together: the end must be the start plus the recorded duration, to the
        // millisecond.
        QCOMPARE(record.value(QLatin1String("end")).toString(),
                 iso(record.value(QLatin1String("duration_s")).toDouble()));
        QCOMPARE(array(record, "speeds"), (QJsonArray{9600, 28800, 115200}));
        // Run All switches the LED twice, where the single test does it once.
        QCOMPARE(array(evidence(RecordKit::stage(record, QStringLiteral("led"))), "toggles").size(),
                 2);
        // 2 is the end of the button's sequence, pressed and then released. The DIP switches need
        // one more, 3: all ON, all OFF and all ON again. The reasons in
        // guidedStagesRecordTheStateReached name the places before these.
        QCOMPARE(evidence(RecordKit::stage(record, QStringLiteral("button")))
                     .value(QLatin1String("state_reached"))
                     .toInt(),
                 2);
        QCOMPARE(evidence(RecordKit::stage(record, QStringLiteral("dip")))
                     .value(QLatin1String("state_reached"))
                     .toInt(),
                 3);
        QCOMPARE(
            array(evidence(RecordKit::stage(record, QStringLiteral("display"))), "steps").size(),
            32);
        QCOMPARE(array(evidence(RecordKit::stage(record, QStringLiteral("serial"))), "runs").size(),
                 3);
        QVERIFY(near(duration(RecordKit::stage(record, QStringLiteral("led"))), 1.0));
        QVERIFY(near(duration(RecordKit::stage(record, QStringLiteral("display"))), 16.0));
        // Nine seconds for three speeds, three seconds each.
        QVERIFY(near(duration(RecordKit::stage(record, QStringLiteral("serial"))), 9.0));
        QVERIFY(QFileInfo(junitDir.filePath(QStringLiteral("report.xml"))).isFile());
    }

    // Each row stops the person at another point of the sequence. With nobody acting in the button
    // stage it runs from 1.0 to 6.2 s and the DIP stage from 6.2 to 26.4 s, so a press at 1.2 s
    // and switches from 8.0 s on fall inside their stages. A cleared bit is a switch that is ON:
    // 0x00 is all ON, 0xFF all OFF, and 0x80 leaves one OFF.
    void guidedStagesRecordTheStateReached_data()
    {
        QTest::addColumn<Presses>("presses");
        QTest::addColumn<SwitchSteps>("switches");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("dip");
        QTest::newRow("nobody touches the board")
            << Presses{} << SwitchSteps{} << "time ran out: no press seen"
            << "time ran out: the switches never all ON";
        QTest::newRow("held down, switches ON then left")
            << Presses{{1.2, 100.0}} << SwitchSteps{{8.0, 0x00}}
            << "time ran out: pressed, not released"
            << "time ran out: all ON, never all OFF";
        QTest::newRow("switches ON, OFF, then one stays OFF")
            << Presses{} << SwitchSteps{{8.0, 0x00}, {9.0, 0xFF}, {10.0, 0x80}}
            << "time ran out: no press seen"
            << "time ran out: all ON, all OFF, never all ON again";
    }
    void guidedStagesRecordTheStateReached()
    {
        // QFETCH is a macro, and the comma inside QList<QPair<double, double>> would split its
        // arguments; the aliases at the top of the file avoid that.
        QFETCH(Presses, presses);
        QFETCH(SwitchSteps, switches);
        QFETCH(QString, button);
        QFETCH(QString, dip);
        RecordedPanel p;
        p.r.holdButton(presses);
        p.r.setSwitches(switches);
        p.r.runAll();
        const QJsonObject record = p.kit.lastRecord();
        QCOMPARE(reason(RecordKit::stage(record, QStringLiteral("button"))), button);
        QCOMPARE(reason(RecordKit::stage(record, QStringLiteral("dip"))), dip);
        // However far the person got, an unfinished stage lasts its full time, so the lengths are
        // the same in all rows.
        QVERIFY(near(duration(RecordKit::stage(record, QStringLiteral("button"))), 5.2));
        QVERIFY(near(duration(RecordKit::stage(record, QStringLiteral("dip"))), 20.2));
    }

    // The close times follow from the lengths of the stages when nobody acts: LED until 1.0 s,
    // button until 6.2, DIP until 26.4, display until 42.4, then three seconds for each speed. So
    // 46.5 s falls in the second speed, which runs from 45.4 to 48.4. "(cut)" marks the stage that
    // was under way; the ones after it are plain not_run.
    void runAllClosedDuringEachStageLeavesItsRecord_data()
    {
        QTest::addColumn<double>("closeAt");
        QTest::addColumn<QString>("summary");
        QTest::newRow("LED pause") << 0.5
                                   << "run_all window_closed: led=not_run(cut) button=not_run "
                                      "dip=not_run display=not_run serial=not_run";
        QTest::newRow("button wait") << 3.0
                                     << "run_all window_closed: led=pass button=not_run(cut) "
                                        "dip=not_run display=not_run serial=not_run";
        QTest::newRow("DIP wait") << 10.0
                                  << "run_all window_closed: led=pass button=fail dip=not_run(cut) "
                                     "display=not_run serial=not_run";
        QTest::newRow("display test") << 30.0
                                      << "run_all window_closed: led=pass button=fail dip=fail "
                                         "display=not_run(cut) serial=not_run";
        QTest::newRow("28800 run") << 46.5
                                   << "run_all window_closed: led=pass button=fail dip=fail "
                                      "display=pass serial=not_run(cut)";
    }
    void runAllClosedDuringEachStageLeavesItsRecord()
    {
        QFETCH(double, closeAt);
        QFETCH(QString, summary);
        RecordedPanel p;
        // Starts at -1 so that a callback that did not run at all can't be taken for a count.
        int recordsAtClose = -1;
        // The records are counted inside the callback, straight after close() returns, while
        // runAll is still on the stack. A record written only as the sequence unwinds would give 0
        // here.
        p.r.rig.time.at(closeAt, [&] {
            QVERIFY(p.r.panel.close());
            recordsAtClose = int(p.kit.records().size());
        });
        p.r.runAll();

        // Written as the window closed, before the sequence unwound.
        QCOMPARE(recordsAtClose, 1);
        // Counted again once runAll has returned: the unwinding sequence must not add a second
        // record for the same run.
        const QList<QJsonObject> all = p.kit.records();
        QCOMPARE(all.size(), 1);
        QCOMPARE(RecordKit::missingFields(all[0]), QStringList());
        QCOMPARE(RecordKit::summary(all[0]), summary);
        QCOMPARE(all[0].value(QLatin1String("end")).toString(), iso(closeAt));
        QVERIFY(near(duration(all[0]), closeAt));
        // The display began at 1.0 + 5.2 + 20.2 = 26.4 s, so 3.6 s of it had passed at the close.
        // Steps 0 to 3 had begun by then, and the step under way counts as run.
        if (closeAt == 30.0) {
            const QJsonObject display = RecordKit::stage(all[0], QStringLiteral("display"));
            QCOMPARE(evidence(display).value(QLatin1String("steps_run")).toInt(), 4);
            QVERIFY(near(duration(display), 30.0 - 26.4));
        }
        // The 9600 run was complete and stays in the evidence; the 28800 run under way leaves no
        // entry.
        if (closeAt == 46.5) {
            const QJsonArray runs =
                array(evidence(RecordKit::stage(all[0], QStringLiteral("serial"))), "runs");
            QCOMPARE(runs.size(), 1);
            QCOMPARE(runs[0].toObject().value(QLatin1String("baud")).toInt(), 9600);
        }
    }

    void runAllEndedByAFailedCallLeavesItsRecordFirst()
    {
        RecordedPanel p;
        // Call 5 of GetUserButton is the tick at 2.0 s, in the button stage.
        p.r.rig.board->fail(Op::GetUserButton, 19,
                            "No such device: the Velmora board is not in the PC", 5);
        // Filled in as the error message comes up. The count must already be 1 at that moment, so
        // the record does not depend on anybody answering the message.
        int recordsAtReport = -1;
        p.r.rig.messages.onShow = [&](const MessageRecorder::Message&) {
            recordsAtReport = int(p.kit.records().size());
        };
        p.r.runAll();

        QCOMPARE(recordsAtReport, 1);
        const QList<QJsonObject> all = p.kit.records();
        QCOMPARE(all.size(), 1);
        // The button stage was under way and had reached no result, so it is cut and not failed: a
        // call that fails says nothing about the button.
        QCOMPARE(RecordKit::summary(all[0]),
                 QStringLiteral("run_all fatal_error: led=pass button=not_run(cut) dip=not_run "
                                "display=not_run serial=not_run"));
        QCOMPARE(
            all[0].value(QLatin1String("ending")).toObject(),
            (QJsonObject{{"kind", "fatal_error"},
                         {"code", 19},
                         {"description", "No such device: the Velmora board is not in the PC"}}));
        QCOMPARE(p.r.rig.exitCodes, QList<int>{1});
    }

    void runAllEndedBySigtermLeavesItsRecord()
    {
        RecordedPanel p;
        // The program's own signal ending, told to end the runs first, as main wires it.
        int endedBy = 0;
        // The exit is replaced by a callback that collects the statuses, so the test process lives
        // on to check them.
        QList<int> exitStatuses;
        formkit::SignalEnding ending(&p.r.panel, [&](int status) { exitStatuses << status; });
        // Must hold before the signal is raised. Without a handler in place SIGTERM would end the
        // whole test program; a failed QVERIFY returns from the test before it comes to that.
        QVERIFY(ending.isActive());
        // The recorder is told of the signal here so that the record ends as "signal", with its
        // number and name, and not as a closed window.
        ending.setOnSignal([&](int signal) {
            endedBy = signal;
            p.kit.recorder->endedBySignal(signal);
        });
        // 12.0 s is inside the DIP wait, which lasts from 6.2 to 26.4 s when nobody acts.
        p.r.rig.time.at(12.0, [] { ::raise(SIGTERM); });
        p.r.runAll();

        QCOMPARE(endedBy, SIGTERM);
        const QList<QJsonObject> all = p.kit.records();
        QCOMPARE(all.size(), 1);
        QCOMPARE(RecordKit::summary(all[0]),
                 QStringLiteral("run_all signal: led=pass button=fail dip=not_run(cut) "
                                "display=not_run serial=not_run"));
        QCOMPARE(all[0].value(QLatin1String("ending")).toObject(),
                 (QJsonObject{{"kind", "signal"}, {"signal", SIGTERM}, {"name", "SIGTERM"}}));
        QVERIFY(p.r.panel.isGone());
        // The usual status for a program ended by a signal, 128 plus its number: 128 + 15 = 143
        // for SIGTERM.
        QCOMPARE(exitStatuses, QList<int>{128 + SIGTERM});
    }

    // The LED test is started by a click in the middle of Run All and has its own record beside
    // the one still open. The two must not mix, although both concern the same LED.
    void singleTestInsideRunAllGetsARecordOfItsOwn()
    {
        RecordedPanel p;
        p.r.followPrompts();
        p.r.rig.time.at(8.0, [&] { p.r.rig.click(QStringLiteral("btnLED")); });
        p.r.runAll();

        const QList<QJsonObject> all = p.kit.records();
        QCOMPARE(all.size(), 2);
        // Records are in the order in which they ended. The LED test started later but finished
        // first, so it comes ahead of the Run All around it.
        QCOMPARE(RecordKit::summary(all[0]), QStringLiteral("led completed: led=pass"));
        QCOMPARE(all[0].value(QLatin1String("start")).toString(), iso(8.0));
        QCOMPARE(all[1].value(QLatin1String("test")).toString(), QStringLiteral("run_all"));
        // Still 2, the toggles of Run All's own LED stage; the one from the single test went to
        // its own record.
        QCOMPARE(array(evidence(RecordKit::stage(all[1], QStringLiteral("led"))), "toggles").size(),
                 2);
    }

    // The record gathers every fault seen while it ran and not just those at its end. led_stuck is
    // gone before the first sample below, so it can be known only from the start of the run.
    void faultsSetWhileItRanAreKept()
    {
        RecordedPanel p;
        p.r.followPrompts();
        p.kit.faults = {QStringLiteral("led_stuck")};
        p.r.rig.time.at(2.0, [&] {
            p.kit.faults = {};
            p.kit.recorder->sampleFaults();
        });
        // This fault exists between two samples and is cleared at the same virtual moment. Without
        // the first of the two calls the recorder would have no chance to see it.
        p.r.rig.time.at(3.0, [&] {
            p.kit.faults = {QStringLiteral("line_alters_byte")};
            p.kit.recorder->sampleFaults();
            p.kit.faults = {};
            p.kit.recorder->sampleFaults();
        });
        p.r.runAll();
        QCOMPARE(array(p.kit.lastRecord(), "bench_faults"),
                 (QJsonArray{"led_stuck", "line_alters_byte"}));
    }

    // The same session with a recorder and without: the same calls, the same window.
    void recordsChangeNothingTheWindowShowsOrDoes()
    {
        // One script for both rigs, so that the recorder is the sole difference. It takes in a
        // failed speed, a display test clicked during Run All and a single test afterwards, which
        // covers a failure and a nested run as well as plain passes.
        const auto session = [](RunAllRig& r) {
            r.followPrompts();
            r.breakLineAt({QStringLiteral("28800,n,8,1")});
            r.rig.time.at(20.0, [&r] { r.rig.click(QStringLiteral("btn7Seg")); });
            r.runAll();
            r.rig.click(QStringLiteral("btnLED"));
            // Joins the outcome, the state of the controls, the logged calls and the changes of
            // verdict into one list. An extra call made for the recorder's sake, or the same calls
            // in another order, would make the lists differ.
            return QStringList{r.outcome()} + r.controlState() + r.rig.log->calls() +
                   r.verdictChanges;
        };
        RunAllRig plain;
        const QStringList without = session(plain);
        RecordedPanel p;
        const QStringList with = session(p.r);
        QCOMPARE(with, without);
        // Shows that the recorder was really at work in the second session: one record each for
        // the display test, the Run All and the LED test. Without this check, a recorder that did
        // nothing would pass.
        QCOMPARE(p.kit.records().size(), 3);
    }
};

QTEST_MAIN(TestPanelRecords)
#include "tst_panel_records.moc"
