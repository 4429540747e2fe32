/*
 * Runs the panel's serial loopback test through PanelRig and checks both what the window shows and
 * the order of the board and port calls. A test usually loads the panel, sets what the port
 * answers, schedules actions on the rig's clock, clears the log and clicks btnSerial. The click
 * returns after the run has ended, so whatever must be seen or done in mid-run has to be scheduled
 * before it. An undisturbed run lasts three seconds on that clock: the loopback stops at 1, the
 * read and the verdict come at 2, and the controls are released at 3. Later tests disturb this
 * with port errors, nested runs, closing and a board error.
 */
#include "panel_rig.h"

#include "test_helpers.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <functional>

using Op = BoardScript::Op;

namespace {

using Reply = std::function<QByteArray(const QByteArray&)>;

// The serial frame at one moment, copied out so that a state inside a wait can still be checked
// after the run has returned. It is filled by position, so the order of the fields is part of its
// contract with snapshot().
struct Snapshot
{
    bool buttonEnabled = false;
    bool comVisible = false;
    bool passChecked = false;
    bool failChecked = false;
    bool lampSolid = false;
    formkit::OleColor lampColour = 0;
    QString caption;
    bool portOpen = false;
};

// A board that loops back and a port cabled to it: what is written comes back while the
// loopback runs.
void cableTheLoopback(PanelRig& rig)
{
    // A normal run stops the loopback at 1 second and reads at 2, and still passes, so the answer
    // is settled while the loopback runs and not at the read. A write made with the loopback off
    // gets nothing back.
    rig.port->reply = [&rig](const QByteArray& written) {
        return rig.board->loopbackRunning() ? written : QByteArray();
    };
}

} // namespace

// Lets a test row carry a function: addColumn and QFETCH move values as metatypes. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(Reply)

class TestSerialFrame : public QObject
{
    Q_OBJECT

    static Snapshot snapshot(PanelRig& rig)
    {
        MainPanel& p = *rig.panel;
        // The values must follow the order of Snapshot's fields. Most are bool, so two swapped
        // entries would still compile and quietly check the wrong thing.
        return {named<QPushButton>(p, "btnSerial")->isEnabled(),
                !named<QCheckBox>(p, "chkCom", 0)->isHidden() &&
                    !named<QCheckBox>(p, "chkCom", 1)->isHidden(),
                named<QCheckBox>(p, "chkSerial", 0)->isChecked(),
                named<QCheckBox>(p, "chkSerial", 1)->isChecked(),
                named<formkit::Shape>(p, "shpSerialStatus")->isSolid(),
                named<formkit::Shape>(p, "shpSerialStatus")->fillColor(),
                named<formkit::Label>(p, "lblSerialStatus")->text(),
                rig.port->isOpen()};
    }

    // The end state shared by the failing runs: red solid lamp, Fail without Pass, port closed and
    // controls back. A failed QVERIFY in here leaves just this helper; the failure is recorded,
    // but the calling test goes on with its next line.
    static void verifyEndedInFail(PanelRig& rig)
    {
        const Snapshot s = snapshot(rig);
        QVERIFY(!s.passChecked);
        QVERIFY(s.failChecked);
        QVERIFY(s.lampSolid);
        QCOMPARE(s.lampColour, formkit::rgb(255, 0, 0));
        QCOMPARE(s.caption, QStringLiteral("Test Complete"));
        QVERIFY(!s.portOpen);
        QVERIFY(s.comVisible);
        QVERIFY(s.buttonEnabled);
    }

private slots:
    void loopbackCallsInOrder()
    {
        PanelRig rig;
        MainPanel& p = rig.load();
        cableTheLoopback(rig);
        named<QCheckBox>(p, "chkSerial", 1)->setChecked(true); // a Fail left from before is cleared
        // Zero and the empty string cannot match the expected values, so the test also fails if
        // the port is not opened at all.
        int portAtOpen = 0;
        QString settingsAtOpen;
        // Number and settings are taken at the moment of opening, because that is when they must
        // already be right; their values after the run would not prove it.
        rig.port->onCall = [&](const QString& call) {
            if (call == QLatin1String("port.open")) {
                portAtOpen = rig.port->portNumber();
                settingsAtOpen = rig.port->settings();
            }
        };
        Snapshot waiting, afterVerdict;
        // Half a second in lies between the open at 0 and the loopback's stop at 1, so this sees
        // the frame while it waits. The one at 2.5 falls after the port is closed at 2 and before
        // the run ends at 3.
        rig.time.at(0.5, [&] { waiting = snapshot(rig); });
        rig.time.at(2.5, [&] { afterVerdict = snapshot(rig); });
        // Loading the panel makes calls of its own; clearing here leaves just those of the run.
        rig.log->clear();
        rig.click(QStringLiteral("btnSerial"));

        const QStringList expected = {"StartSerialLoopback(9600,255)",
                                      "port.open",
                                      "port.write(256)",
                                      "StopSerialLoopback",
                                      "port.readAll",
                                      "port.close"};
        // The panel goes on polling the board during the waits. Those calls are filtered out so
        // that the run's own sequence can be compared whole.
        QCOMPARE(rig.log->callsExcept(PanelRig::kPollCalls), expected);
        QCOMPARE(rig.log->timeOf("port.open"), 0.0);
        QCOMPARE(rig.log->timeOf("StopSerialLoopback"), 1.0);
        QCOMPARE(rig.log->timeOf("port.readAll"), 2.0);
        QCOMPARE(rig.log->timeOf("port.close"), 2.0);
        // The last port call is at 2, so the final second is spent with the verdict showing and
        // the controls still locked, as afterVerdict checks below.
        QCOMPARE(rig.time.elapsed(), 3.0);
        QCOMPARE(rig.port->lastWritten(), allByteValues());
        QCOMPARE(portAtOpen, 1);
        QCOMPARE(settingsAtOpen, QStringLiteral("9600,n,8,1"));

        QVERIFY(!waiting.buttonEnabled);
        QVERIFY(!waiting.comVisible);
        QVERIFY(!waiting.passChecked && !waiting.failChecked);
        QVERIFY(!waiting.lampSolid);
        QCOMPARE(waiting.caption, QStringLiteral("Testing @ 9600"));
        QVERIFY(waiting.portOpen);

        QVERIFY(!afterVerdict.buttonEnabled);
        QVERIFY(!afterVerdict.comVisible);
        QVERIFY(afterVerdict.passChecked && !afterVerdict.failChecked);
        QVERIFY(afterVerdict.lampSolid);
        QCOMPARE(afterVerdict.lampColour, formkit::rgb(0, 255, 0));
        QCOMPARE(afterVerdict.caption, QStringLiteral("Test Complete"));
        QVERIFY(!afterVerdict.portOpen);

        const Snapshot done = snapshot(rig);
        QVERIFY(done.buttonEnabled);
        QVERIFY(done.comVisible);
        QVERIFY(done.passChecked && !done.failChecked);
        QVERIFY(rig.messages.messages.empty());
    }

    void speedComesFromTheOptions_data()
    {
        QTest::addColumn<QString>("option"); // empty: none chosen
        QTest::addColumn<int>("speed");
        QTest::addColumn<QString>("settings");
        QTest::newRow("9600") << "rad9600" << 9600 << "9600,n,8,1";
        QTest::newRow("28800") << "rad28800" << 28800 << "28800,n,8,1";
        QTest::newRow("115200") << "rad115200" << 115200 << "115200,n,8,1";
        // With no option chosen the two speeds part: the board is started at 115200 and the
        // caption says so, while the port keeps the 9600 settings it already had.
        QTest::newRow("none chosen") << "" << 115200 << "9600,n,8,1";
    }
    void speedComesFromTheOptions()
    {
        QFETCH(QString, option);
        QFETCH(int, speed);
        QFETCH(QString, settings);
        PanelRig rig;
        MainPanel& p = rig.load();
        cableTheLoopback(rig);
        if (option.isEmpty()) {
            for (QRadioButton* r :
                 {named<QRadioButton>(p, "rad9600"), named<QRadioButton>(p, "rad28800"),
                  named<QRadioButton>(p, "rad115200")}) {
                // Qt does not let the checked button of an auto-exclusive group be unchecked, so
                // the exclusion is switched off first. Without this one option would stay chosen
                // and the row would test nothing new.
                r->setAutoExclusive(false);
                r->setChecked(false);
            }
        } else {
            // The panel starts with 9600 chosen, and clicking a chosen option runs nothing. Going
            // by way of 28800 makes the 9600 row a real change; in the 28800 row it is the second
            // click that has no effect.
            rig.click(QStringLiteral("rad28800"));
            rig.click(option);
        }
        QCOMPARE(rig.port->settings(), settings);
        QString caption;
        // The caption has to be caught inside the wait, since the run replaces it with "Test
        // Complete" at the verdict.
        rig.time.after(0.5, [&] { caption = named<formkit::Label>(p, "lblSerialStatus")->text(); });
        rig.log->clear();
        rig.click(QStringLiteral("btnSerial"));
        QCOMPARE(rig.boardCalls(false).first(),
                 QStringLiteral("StartSerialLoopback(%1,255)").arg(speed));
        QCOMPARE(caption, QStringLiteral("Testing @ %1").arg(speed));
        QVERIFY(named<QCheckBox>(p, "chkSerial", 0)->isChecked());
    }

    void optionsSetTheirSettingsText()
    {
        PanelRig rig;
        MainPanel& p = rig.load();
        rig.log->clear();
        rig.click(QStringLiteral("rad115200"));
        rig.click(QStringLiteral("rad28800"));
        rig.click(QStringLiteral("rad28800")); // already chosen: nothing runs
        rig.click(QStringLiteral("rad9600"));
        const QStringList expected = {"port.setSettings(115200,n,8,1)",
                                      "port.setSettings(28800,n,8,1)",
                                      "port.setSettings(9600,n,8,1)"};
        // Four clicks give three calls, since the repeated 28800 adds none. The log is compared
        // unfiltered, so any other call caused by an option would show up here.
        QCOMPARE(rig.log->calls(), expected);
        QVERIFY(named<QRadioButton>(p, "rad9600")->isChecked() &&
                !named<QRadioButton>(p, "rad28800")->isChecked() &&
                !named<QRadioButton>(p, "rad115200")->isChecked());
    }

    // Each row gives the port another answer to the 256 bytes written, and only the identical
    // answer may pass. The wrong answers differ in one respect at a time: length, one value,
    // letter case or order.
    void comparisonIsExact_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("passes");
        QTest::newRow("every byte back") << Reply([](const QByteArray& w) { return w; }) << true;
        // This gives 255 of the 256 bytes, all of them right, so a comparison that stops at the
        // end of what was received would wrongly pass it. The next row is the opposite case, 257
        // bytes with the first 256 right.
        QTest::newRow("short") << Reply([](const QByteArray& w) { return w.left(255); }) << false;
        QTest::newRow("long") << Reply([](const QByteArray& w) { return w + char(0); }) << false;
        QTest::newRow("extra byte before")
            << Reply([](const QByteArray& w) { return QByteArray(1, '\x55') + w; }) << false;
        QTest::newRow("one byte altered") << Reply([](const QByteArray& w) {
            QByteArray r = w;
            r[0x80] = 0;
            return r;
        }) << false;
        QTest::newRow("case folded")
            << Reply([](const QByteArray& w) { return w.toUpper(); }) << false;
        QTest::newRow("reordered") << Reply([](const QByteArray& w) {
            QByteArray r = w;
            // Length and set of bytes stay the same here, so counting or summing the bytes could
            // not tell this answer from the right one.
            std::swap(r[0x11], r[0x13]);
            return r;
        }) << false;
        QTest::newRow("nothing back")
            << Reply([](const QByteArray&) { return QByteArray(); }) << false;
    }
    void comparisonIsExact()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, passes);
        PanelRig rig;
        MainPanel& p = rig.load();
        // The answer is set directly, without cableTheLoopback, so it does not depend on the
        // loopback running.
        rig.port->reply = reply;
        rig.click(QStringLiteral("btnSerial"));
        if (passes) {
            QVERIFY(named<QCheckBox>(p, "chkSerial", 0)->isChecked() &&
                    !named<QCheckBox>(p, "chkSerial", 1)->isChecked());
            QCOMPARE(named<formkit::Shape>(p, "shpSerialStatus")->fillColor(),
                     formkit::rgb(0, 255, 0));
            QVERIFY(named<formkit::Shape>(p, "shpSerialStatus")->isSolid());
            QVERIFY(!rig.port->isOpen());
            QVERIFY(named<QPushButton>(p, "btnSerial")->isEnabled());
        } else {
            verifyEndedInFail(rig);
        }
        QVERIFY(rig.messages.messages.empty());
    }

    // Input that is already waiting must count against the board. One extra zero byte arrives as
    // the write is logged, the read returns 257 bytes instead of 256, and the run must end in Fail
    // although the whole echo came back.
    void bytesArrivingBeforeTheWriteAreCompared()
    {
        PanelRig rig;
        MainPanel& p = rig.load();
        cableTheLoopback(rig);
        rig.port->onCall = [&](const QString& call) {
            if (call == QLatin1String("port.write(256)"))
                rig.port->receive(QByteArray(1, '\0'));
        };
        rig.click(QStringLiteral("btnSerial"));
        QVERIFY(named<QCheckBox>(p, "chkSerial", 1)->isChecked());
    }

    // The two boxes work as one switch: a click on either one moves the choice to the other port,
    // whichever was ticked. From COM1, a click on COM1 unticks it and so selects COM2, and a
    // second click on either box returns to COM1. Each click logs the new port number twice, and
    // the rows fix that as well.
    void portBoxesKeepExactlyOneChecked_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<int>("port");
        QTest::addColumn<QStringList>("portCalls");
        QTest::newRow("COM1 clicked")
            << QStringList{"chkCom[0]"} << 2
            << QStringList{"port.setPortNumber(2)", "port.setPortNumber(2)"};
        QTest::newRow("COM2 clicked")
            << QStringList{"chkCom[1]"} << 2
            << QStringList{"port.setPortNumber(2)", "port.setPortNumber(2)"};
        QTest::newRow("COM1 twice")
            << QStringList{"chkCom[0]", "chkCom[0]"} << 1
            << QStringList{"port.setPortNumber(2)", "port.setPortNumber(2)",
                           "port.setPortNumber(1)", "port.setPortNumber(1)"};
        QTest::newRow("COM2 then COM2")
            << QStringList{"chkCom[1]", "chkCom[1]"} << 1
            << QStringList{"port.setPortNumber(2)", "port.setPortNumber(2)",
                           "port.setPortNumber(1)", "port.setPortNumber(1)"};
        QTest::newRow("COM2 then COM1")
            << QStringList{"chkCom[1]", "chkCom[0]"} << 1
            << QStringList{"port.setPortNumber(2)", "port.setPortNumber(2)",
                           "port.setPortNumber(1)", "port.setPortNumber(1)"};
    }
    void portBoxesKeepExactlyOneChecked()
    {
        QFETCH(QStringList, clicks);
        QFETCH(int, port);
        QFETCH(QStringList, portCalls);
        PanelRig rig;
        MainPanel& p = rig.load();
        rig.log->clear();
        for (const QString& name : clicks) {
            rig.click(name);
            // Checked after each click and not just at the end, so that a state with both or
            // neither ticked in between is caught too.
            QVERIFY(named<QCheckBox>(p, "chkCom", 0)->isChecked() !=
                    named<QCheckBox>(p, "chkCom", 1)->isChecked());
        }
        QCOMPARE(named<QCheckBox>(p, "chkCom", 0)->isChecked(), port == 1);
        QCOMPARE(named<QCheckBox>(p, "chkCom", 1)->isChecked(), port == 2);
        QCOMPARE(rig.port->portNumber(), port);
        QCOMPARE(rig.log->calls(), portCalls);
    }

    void testOpensThePortTheBoxesChose()
    {
        PanelRig rig;
        rig.load();
        cableTheLoopback(rig);
        rig.click(QStringLiteral("chkCom[1]"));
        int portAtOpen = 0;
        rig.port->onCall = [&](const QString& call) {
            if (call == QLatin1String("port.open"))
                portAtOpen = rig.port->portNumber();
        };
        rig.click(QStringLiteral("btnSerial"));
        QCOMPARE(portAtOpen, 2);
    }

    void twoRunsInARow()
    {
        PanelRig rig;
        MainPanel& p = rig.load();
        // The first run passes, the second gets nothing back.
        rig.port->reply = [&](const QByteArray& w) {
            // The loopback is started before the write, so the count is already 1 when the first
            // run writes and 2 when the second does.
            return rig.board->callCount(Op::StartSerialLoopback) == 1 ? w : QByteArray();
        };
        Snapshot secondWaiting;
        // The first run takes three seconds, so 3.5 is half a second into the second one. There
        // the lamp and both verdict boxes must already be cleared of the first run's Pass.
        rig.time.at(3.5, [&] { secondWaiting = snapshot(rig); });
        rig.click(QStringLiteral("btnSerial"));
        QVERIFY(named<QCheckBox>(p, "chkSerial", 0)->isChecked() &&
                !named<QCheckBox>(p, "chkSerial", 1)->isChecked());
        QCOMPARE(named<formkit::Shape>(p, "shpSerialStatus")->fillColor(), formkit::rgb(0, 255, 0));
        rig.click(QStringLiteral("btnSerial"));
        QVERIFY(!secondWaiting.lampSolid);
        QVERIFY(!secondWaiting.passChecked && !secondWaiting.failChecked);
        QCOMPARE(secondWaiting.caption, QStringLiteral("Testing @ 9600"));
        verifyEndedInFail(rig);
        QCOMPARE(rig.board->callCount(Op::StartSerialLoopback), 2);
        QCOMPARE(rig.board->callCount(Op::StopSerialLoopback), 2);
    }

    // Choosing a speed in mid-run changes the settings of the open port at once but does not
    // restart the board's loopback, which stays at 9600. The run goes on to its verdict with the
    // bytes it has.
    void speedChosenDuringTheWaitReachesTheOpenPort()
    {
        PanelRig rig;
        MainPanel& p = rig.load();
        cableTheLoopback(rig);
        rig.time.at(0.5, [&] { rig.click(QStringLiteral("rad28800")); });
        rig.log->clear();
        rig.click(QStringLiteral("btnSerial"));
        const QStringList expected = {"StartSerialLoopback(9600,255)",
                                      "port.open",
                                      "port.write(256)",
                                      "port.setSettings(28800,n,8,1)",
                                      "StopSerialLoopback",
                                      "port.readAll",
                                      "port.close"};
        QCOMPARE(rig.log->callsExcept(PanelRig::kPollCalls), expected);
        QCOMPARE(rig.port->settings(), QStringLiteral("28800,n,8,1"));
        QVERIFY(named<QCheckBox>(p, "chkSerial", 0)->isChecked());
    }

    // Each row breaks one port operation and lists the calls that must still follow. The loopback
    // is stopped in all of them. The port is closed only if it was opened, so the two open
    // failures have no port.close.
    void portErrorsEndOnlyTheTest_data()
    {
        // The operation travels as an int and is turned back into the enum in the test, which
        // saves declaring the enum as a metatype.
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("port missing at open")
            << int(FakeSerialPort::Op::Open) << 1 << "No such file or directory"
            << QStringList{"StartSerialLoopback(9600,255)", "port.open", "StopSerialLoopback"};
        QTest::newRow("port held by another program")
            << int(FakeSerialPort::Op::Open) << 2 << "Permission denied"
            << QStringList{"StartSerialLoopback(9600,255)", "port.open", "StopSerialLoopback"};
        QTest::newRow("write fails")
            << int(FakeSerialPort::Op::Write) << 4 << "Input/output error"
            << QStringList{"StartSerialLoopback(9600,255)", "port.open", "port.write(256)",
                           "StopSerialLoopback", "port.close"};
        // The loopback has already been stopped when the read fails, so it must not be stopped a
        // second time; the close is all that is left to do.
        QTest::newRow("read fails")
            << int(FakeSerialPort::Op::ReadAll) << 5 << "Resource temporarily unavailable"
            << QStringList{"StartSerialLoopback(9600,255)",
                           "port.open",
                           "port.write(256)",
                           "StopSerialLoopback",
                           "port.readAll",
                           "port.close"};
    }
    void portErrorsEndOnlyTheTest()
    {
        QFETCH(int, op);
        QFETCH(int, code);
        QFETCH(QString, description);
        QFETCH(QStringList, calls);
        PanelRig rig;
        MainPanel& p = rig.load();
        cableTheLoopback(rig);
        rig.port->fail(FakeSerialPort::Op(op), code, description.toStdString(), 1, 1);
        rig.log->clear();
        rig.click(QStringLiteral("btnSerial"));

        QCOMPARE(rig.log->callsExcept(PanelRig::kPollCalls), calls);
        QCOMPARE(rig.messages.messages.size(), std::size_t(1));
        QCOMPARE(rig.messages.messages[0].title, QStringLiteral("VelmoraTestApp"));
        QCOMPARE(rig.messages.messages[0].text, formkit::fatalErrorText({code, description}));
        verifyEndedInFail(rig);
        QVERIFY(!rig.board->loopbackRunning());
        // The program goes on: still polling, and the next run passes.
        QVERIFY(rig.exitCodes.isEmpty());
        QVERIFY(!p.isGone());
        QVERIFY(p.state().buttonPollOn);
        rig.click(QStringLiteral("btnSerial"));
        QVERIFY(named<QCheckBox>(p, "chkSerial", 0)->isChecked() &&
                !named<QCheckBox>(p, "chkSerial", 1)->isChecked());
        // Start and stop must balance over the failed run and the good one: a loopback left
        // running by the error would make the counts differ.
        QCOMPARE(rig.board->callCount(Op::StartSerialLoopback),
                 rig.board->callCount(Op::StopSerialLoopback));
    }

    void nestedRunLeavesTheOuterRunsPortAndLoopbackAlone()
    {
        PanelRig rig;
        MainPanel& p = rig.load();
        cableTheLoopback(rig);
        // Only code (the run-all sequence) can start a run while btnSerial is disabled.
        Snapshot afterNested;
        bool loopbackAfterNested = false;
        rig.time.at(0.5, [&] {
            // A click would do nothing on the disabled button, so the handler is called directly.
            // It goes through guarded() so that the nested run's port error ends in a message and
            // does not pass out through the outer run's wait.
            p.guarded([&] { p.btnSerial_Click(); });
            afterNested = snapshot(rig);
            loopbackAfterNested = rig.board->loopbackRunning();
        });
        rig.log->clear();
        rig.click(QStringLiteral("btnSerial"));

        // The nested run finds the port held and touches neither it nor the board's loopback.
        const QStringList expected = {"StartSerialLoopback(9600,255)",
                                      "port.open",
                                      "port.write(256)",
                                      "port.open",
                                      "StopSerialLoopback",
                                      "port.readAll",
                                      "port.close"};
        QCOMPARE(rig.log->callsExcept(PanelRig::kPollCalls), expected);
        QVERIFY(afterNested.portOpen);
        QVERIFY(loopbackAfterNested);
        // The outer run still holds the frame: its controls stay locked.
        QVERIFY(!afterNested.buttonEnabled);
        QVERIFY(!afterNested.comVisible);
        QVERIFY(afterNested.failChecked && !afterNested.passChecked);
        QCOMPARE(rig.messages.messages.size(), std::size_t(1));
        QCOMPARE(rig.messages.messages[0].text,
                 formkit::fatalErrorText({FakeSerialPort::OpenError, "Device is already open"}));
        // The outer run's message came back whole, but the Fail recorded inside it stands.
        verifyEndedInFail(rig);
        QVERIFY(rig.exitCodes.isEmpty());
    }

    void runAllInsideASerialRun()
    {
        // "Start Loopback Test", then "Run All Tests" inside its first wait: Run All's three
        // runs find the port held, and the first run ends after the whole sequence.
        PanelRig rig;
        MainPanel& p = rig.load();
        cableTheLoopback(rig);
        rig.time.at(0.5, [&] { rig.click(QStringLiteral("btnRunAll")); });
        QList<Snapshot> atMessages;
        // The messages appear while the outer run is still waiting, so each snapshot must show its
        // port open and its controls locked. A QVERIFY that fails in this lambda leaves the lambda
        // alone, but the test is still marked as failed.
        rig.messages.onShow = [&](const MessageRecorder::Message&) {
            atMessages << snapshot(rig);
            QVERIFY(rig.board->loopbackRunning());
        };
        rig.click(QStringLiteral("btnSerial"));

        QCOMPARE(atMessages.size(), 3);
        for (const Snapshot& s : atMessages) {
            QVERIFY(s.portOpen);
            QVERIFY(!s.buttonEnabled);
            QVERIFY(!s.comVisible);
        }
        // Four serial runs were begun, the outer one and Run All's three, yet one start and one
        // stop are expected: the runs that found the port held must leave the loopback alone.
        QCOMPARE(rig.board->callCount(Op::StartSerialLoopback), 1);
        QCOMPARE(rig.board->callCount(Op::StopSerialLoopback), 1);
        for (const char* pair : {"chkLED", "chkButton", "chkDIP", "chk7Seg", "chkSerial"})
            QVERIFY(!(named<QCheckBox>(p, pair, 0)->isChecked() &&
                      named<QCheckBox>(p, pair, 1)->isChecked()));
        verifyEndedInFail(rig);
        QVERIFY(named<QPushButton>(p, "btnRunAll")->isEnabled());
    }

    void settingsRefusedByTheOpenPort()
    {
        PanelRig rig;
        MainPanel& p = rig.load();
        cableTheLoopback(rig);
        // Set up after the load, so the error meets the click on rad115200 during the wait and not
        // the settings made while loading.
        rig.port->fail(FakeSerialPort::Op::SetSettings, 7, "Unsupported operation");
        rig.time.at(0.5, [&] { rig.click(QStringLiteral("rad115200")); });
        rig.click(QStringLiteral("btnSerial"));
        QCOMPARE(rig.messages.messages.size(), std::size_t(1));
        QCOMPARE(rig.messages.messages[0].text,
                 formkit::fatalErrorText({7, QStringLiteral("Unsupported operation")}));
        // The running test is not the option's business: it goes on to its verdict.
        QVERIFY(named<QCheckBox>(p, "chkSerial", 0)->isChecked());
        QVERIFY(rig.exitCodes.isEmpty());
    }

    void closingDuringTheTestWait()
    {
        PanelRig rig;
        MainPanel& p = rig.load();
        cableTheLoopback(rig);
        // At 1.5 the loopback has been stopped and the read, due at 2, has not happened. The list
        // below therefore has no port.readAll, and the board is closed before the port.
        rig.time.at(1.5, [&] { p.close(); });
        rig.log->clear();
        rig.click(QStringLiteral("btnSerial"));
        const QStringList expected = {"StartSerialLoopback(9600,255)",
                                      "port.open",
                                      "port.write(256)",
                                      "StopSerialLoopback",
                                      "CloseBoard",
                                      "port.close"};
        QCOMPARE(rig.log->callsExcept(PanelRig::kPollCalls), expected);
        QVERIFY(!rig.port->isOpen());
        // The interrupted run must not touch the frame again: the caption is still the one from
        // the wait, and the button stays disabled.
        QCOMPARE(named<formkit::Label>(p, "lblSerialStatus")->text(),
                 QStringLiteral("Testing @ 9600"));
        QVERIFY(!named<QPushButton>(p, "btnSerial")->isEnabled());
        QCOMPARE(rig.exitCodes, QList<int>{0});
    }

    // A board error is treated differently from a port error: the program ends with exit code 1
    // instead of recording a Fail and going on. Board and port must still be closed on the way
    // out.
    void componentErrorInTheTestEndsTheProgram()
    {
        PanelRig rig;
        MainPanel& p = rig.load();
        cableTheLoopback(rig);
        rig.board->fail(Op::StopSerialLoopback, 91, "The board did not answer");
        rig.log->clear();
        rig.click(QStringLiteral("btnSerial"));
        const QStringList expected = {"StartSerialLoopback(9600,255)",
                                      "port.open",
                                      "port.write(256)",
                                      "StopSerialLoopback",
                                      "CloseBoard",
                                      "port.close"};
        QCOMPARE(rig.log->callsExcept(PanelRig::kPollCalls), expected);
        QCOMPARE(rig.exitCodes, QList<int>{1});
        QVERIFY(p.isGone());
    }
};

QTEST_MAIN(TestSerialFrame)
#include "tst_serial_frame.moc"
