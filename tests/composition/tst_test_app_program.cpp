// VelmoraTestApp built in this process as main builds it (TestAppProgram), on virtual time:
// a scripted run on each fault of the bench with its lines, report and records; and with
// --details, the details window's rows, evidence, serial bytes and board calls, the card's
// register accesses, and a port choice that waits for the next test. With no options nothing
// of the details exists. The runs that prove main itself stay processes (tests/scripted).
#include "junit_schema.h"
#include "program_rig.h"

#include "apps/velmora_test_app/board_source.h"
#include "components/board_call_log/board_call_log.h"
#include "components/virtual_board/bench/virtual_bench.h"
#include "components/virtual_board/model/serial_cable.h"
#include "fake_card.h"
#include "windows/test_details/details_window.h"
#include "windows/test_panel/main_panel.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// A serial run covers three speeds and leaves one record for each, so these summaries appear three
// at a time in the table below.
const QString kSerialFail = QStringLiteral("serial completed: serial=fail");
const QString kSerialPass = QStringLiteral("serial completed: serial=pass");

// Drops empty pieces but keeps the order, because callers look at the line that follows a match.
QStringList callLines(const calllog::BoardCallLog& log)
{
    return QString::fromStdString(calllog::logText(log)).split('\n', Qt::SkipEmptyParts);
}

// Gives null when the program has no details window, or when that window has no child of this type
// and object name.
template <class T> T* inDetails(TestAppProgram& program, const char* name)
{
    details::DetailsWindow* window = program.detailsWindow();
    return window ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// A pseudo-terminal nobody answers on: a serial device the person may choose.
struct SilentDevice
{
    // path is filled in only when all three steps succeed, so an empty path tells the test that
    // there is no terminal. ptsname() returns a buffer that a later call may overwrite, hence the
    // immediate copy into a QString.
    SilentDevice()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            path = QString::fromLocal8Bit(::ptsname(master));
    }
    // The device at path exists as long as the master is open, so the struct has to outlive the
    // program that uses it.
    ~SilentDevice()
    {
        if (master >= 0)
            ::close(master);
    }
    // -1 until a terminal is open, since 0 is a valid descriptor.
    int master = -1;
    QString path;
};

} // namespace

class TestTestAppProgram : public QObject
{
    Q_OBJECT

private slots:
    // Lines, cases and records are wildcard patterns for mismatch(), in order and complete: an
    // extra line of output fails a row as a missing one does. The * before s stands for the
    // duration.
    void aScriptedRunEndsAsItsTestsDid_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Across the rows the status is 0 when every test passed, 1 after a failed test or a fatal
        // error, and 3 when the board did not open.
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("cases");
        QTest::addColumn<QStringList>("records");
        QTest::newRow("display") << QStringList{"--run", "display"} << 0
                                 << QStringList{"Display ... pass * s",
                                                "Summary: 1 passed, 0 failed in * s; exit status 0"}
                                 << QStringList{"7-Segment Test: ok"}
                                 << QStringList{"display completed: display=pass"};
        QTest::newRow("serial") << QStringList{"--run", "serial"} << 0
                                << QStringList{"Serial 9600 ... pass * s",
                                               "Serial 28800 ... pass * s",
                                               "Serial 115200 ... pass * s",
                                               "Summary: 3 passed, 0 failed in * s; exit status 0"}
                                << QStringList{"Serial Port Test 9600 baud: ok",
                                               "Serial Port Test 28800 baud: ok",
                                               "Serial Port Test 115200 baud: ok"}
                                << QStringList{kSerialPass, kSerialPass, kSerialPass};
        // LED is asked for twice and runs twice, in the order given: 1 + 3 + 1 results make the 5
        // passed. Among the printed lines, station and board serial show up in the summary alone.
        QTest::newRow("several") << QStringList{"--run",  "led,serial,led", "--station",
                                                "line-3", "--board-serial", "SN-7"}
                                 << 0
                                 << QStringList{"LED ... pass * s",
                                                "Serial 9600 ... pass * s",
                                                "Serial 28800 ... pass * s",
                                                "Serial 115200 ... pass * s",
                                                "LED ... pass * s",
                                                "Summary: 5 passed, 0 failed in * s (station "
                                                "line-3, board serial SN-7); "
                                                "exit status 0"}
                                 << QStringList{"LED Test: ok", "Serial Port Test 9600 baud: ok",
                                                "Serial Port Test 28800 baud: ok",
                                                "Serial Port Test 115200 baud: ok", "LED Test: ok"}
                                 << QStringList{"led completed: led=pass", kSerialPass, kSerialPass,
                                                kSerialPass, "led completed: led=pass"};
        // The fault names digit 1 and bit 2: 15 is binary 1111, and without bit 2 it reads back as
        // 1011, which is 11.
        QTest::newRow("display-drops-bit")
            << QStringList{"--run", "display", "--virtual-fault", "display-drops-bit=1:2"} << 1
            << QStringList{"Display ... fail * s: step 0: digit 1 written 15, read back 11 (bit 2 "
                           "dropped)",
                           "Summary: 0 passed, 1 failed in * s; exit status 1"}
            << QStringList{"7-Segment Test: failure step 0: digit 1 written 15, read back 11 (bit "
                           "2 "
                           "dropped)"}
            << QStringList{"display completed: display=fail"};
        // Each of these faults breaks all three speeds the same way, so the expected texts are
        // built from one reason. Of 256 bytes sent, a loss leaves 255, an addition makes 257, and
        // an alteration keeps the count at 256 but changes the content.
        for (const auto& [fault, came] :
             {std::pair{"line-loses", "255 of 256 bytes came back; *"},
              std::pair{"line-alters", "256 of 256 bytes came back; byte * sent *"},
              std::pair{"line-adds", "257 of 256 bytes came back; *"},
              std::pair{"loopback-never-starts", "nothing came back"}}) {
            QStringList lines;
            QStringList cases;
            for (const char* speed : {"9600", "28800", "115200"}) {
                lines << QStringLiteral("Serial %1 ... fail * s: %2").arg(speed, came);
                cases << QStringLiteral("Serial Port Test %1 baud: failure %2").arg(speed, came);
            }
            lines << QStringLiteral("Summary: 0 passed, 3 failed in * s; exit status 1");
            QTest::newRow(fault) << QStringList{"--run", "serial", "--virtual-fault", fault} << 1
                                 << lines << cases
                                 << QStringList{kSerialFail, kSerialFail, kSerialFail};
        }
        // Out of its slot from the start: the board does not open, and nothing is tested.
        QTest::newRow("no-board")
            << QStringList{"--run", "led", "--virtual-fault", "pull-board-after=0"} << 3
            << QStringList{"LED ... not run: the board did not open, so nothing was tested: *",
                           "Summary: 0 passed, 0 failed, 1 not run in * s; the board did not open, "
                           "so nothing was tested: *; exit status 3"}
            << QStringList{"LED Test: skipped not run: the board did not open, so nothing was "
                           "tested: *"}
            << QStringList{"led no_board: led=not_run"};
        // Pulled in the middle of the display test: the failed call ends the program with its
        // own status, and the LED test after it is not run.
        QTest::newRow("pull-board-after")
            << QStringList{"--run", "display,led", "--virtual-fault", "pull-board-after=1.5"} << 1
            << QStringList{"Display ... cut short * s: ended by error 19: No such device: the "
                           "Velmora board is not in the PC",
                           "LED ... not run: ended by error 19: No such device: the Velmora board "
                           "is not in the PC",
                           "Summary: 0 passed, 0 failed, 1 cut short, 1 not run in * s; ended by "
                           "error 19: * exit status 1"}
            << QStringList{"7-Segment Test: error cut short: ended by error 19: *",
                           "LED Test: skipped not run: ended by error 19: *"}
            << QStringList{"display fatal_error: display=not_run(cut)"};
    }
    void aScriptedRunEndsAsItsTestsDid()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, cases);
        QFETCH(QStringList, records);
        ProgramRig rig(arguments);
        QVERIFY2(rig.program(), qPrintable(rig.usageError()));
        // No value means that 600 virtual seconds passed without an end; it has to be ruled out
        // before the status is read.
        const std::optional<int> status = rig.run();
        QVERIFY2(status, "the run did not end");
        QVERIFY2(*status == exitCode,
                 qPrintable(
                     QStringLiteral("exit %1; stderr: %2").arg(*status).arg(rig.err().join('\n'))));
        const QString printed = mismatch(lines, rig.out());
        QVERIFY2(printed.isEmpty(), qPrintable(printed + '\n' + rig.out().join('\n')));
        const QString reported = mismatch(cases, rig.junitCases());
        QVERIFY2(reported.isEmpty(), qPrintable(reported));
        // The patterns above check what the report says; this checks that its form follows the
        // JUnit schema, and an empty string means no error.
        QCOMPARE(junitSchemaErrors(rig.junitFile()), QString());
        const QString kept = mismatch(records, rig.records());
        QVERIFY2(kept.isEmpty(), qPrintable(kept));
    }

    // With no options the program is the panel and the bench only: no details window, no
    // call log, no window of the kind on the screen.
    void withNoOptionsNoDetailsExist()
    {
        ProgramRig rig({}, false);
        QVERIFY(rig.program());
        // Time has to pass first: this starts the program and gives a details window the chance to
        // appear.
        rig.pass(1);
        QVERIFY(rig.program()->panel().isVisible());
        QVERIFY(!rig.program()->detailsWindow());
        QVERIFY(!rig.program()->callLog());
        // detailsWindow() tells what the program itself reports; going through the top-level
        // widgets would also find a window that it did not report.
        for (QWidget* window : QApplication::topLevelWidgets())
            QVERIFY2(!qobject_cast<details::DetailsWindow*>(window),
                     qPrintable(window->objectName()));
    }

    // Each fault of the bench gives its reason in the results row, and the evidence behind it
    // (a pattern) when the row is selected.
    void aBenchFaultShowsItsReasonAndEvidence_data()
    {
        // The reason is a wildcard pattern for the whole cell, the evidence a regular expression
        // searched for anywhere in the text, and bytes a plain substring, left empty where no
        // serial bytes are to be checked.
        QTest::addColumn<QString>("test");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("evidence");
        QTest::addColumn<QString>("bytes");
        QTest::newRow("display-drops-bit")
            << "display"
            << "display-drops-bit=1:2"
            << "step 0: digit 1 written 15, read back 11 (bit 2 dropped)"
            << R"(Step 0, digit 1: written 15, read back 11  <<)" << QString();
        // With the first byte gone the rest move up one place: position 0 holds 0x01, the second
        // byte sent, and 255 of the 256 arrive.
        QTest::newRow("line-loses")
            << "serial"
            << "line-loses"
            << "115200 baud: 255 of 256 bytes came back; byte 0 sent 0x00, received 0x01"
            << R"(COM1 at 115200 baud on /dev/pts/\d+: Fail)"
            // The cable loses the first byte of what comes back.
            << "first difference at byte 0: sent 0x00, received 0x01";
        QTest::newRow("led-stuck")
            << "led"
            << "led-stuck"
            << "asked for lit, read back dark"
            << "Toggle 1: was dark, asked for lit, read back dark" << QString();
    }
    void aBenchFaultShowsItsReasonAndEvidence()
    {
        QFETCH(QString, test);
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        QFETCH(QString, evidence);
        QFETCH(QString, bytes);
        ProgramRig rig({"--details", "--run", test, "--virtual-fault", fault}, false);
        QVERIFY2(rig.program(), qPrintable(rig.usageError()));
        QCOMPARE(rig.run(), std::optional<int>(1));
        TestAppProgram& program = *rig.program();
        auto* results = inDetails<QTreeWidget>(program, "lstResults");
        QVERIFY(results);
        // An empty tree would give a null item below. For the serial run the newest row is the
        // last speed, which is why the expected reason names 115200 baud.
        QVERIFY(results->topLevelItemCount() > 0);
        // The newest at the top.
        QTreeWidgetItem* row = results->topLevelItem(0);
        QCOMPARE(row->text(2), QStringLiteral("Fail"));
        QVERIFY2(mismatch({reason}, {row->text(3)}).isEmpty(), qPrintable(row->text(3)));
        // Selecting the row fills the evidence, so it has to come before the text is read.
        results->setCurrentItem(row);
        const QString shown = inDetails<QPlainTextEdit>(program, "txtEvidence")->toPlainText();
        QVERIFY2(QRegularExpression(evidence).match(shown).hasMatch(), qPrintable(shown));
        if (!bytes.isEmpty()) {
            const QString sent =
                inDetails<QPlainTextEdit>(program, "txtSerialBytes")->toPlainText();
            QVERIFY2(sent.contains(bytes), qPrintable(sent));
        }
        if (test == QLatin1String("led")) {
            // The stuck LED in the calls: lit asked for (0), dark read back (1).
            const QStringList calls = callLines(*program.callLog());
            // indexOf() with a regular expression must match the whole line, hence the leading .*
            // for what precedes the tag; ending in ok, the pattern accepts just a call that
            // succeeded.
            const qsizetype set = calls.indexOf(QRegularExpression(R"(.*\[LED\] SetLed\(0\) ok)"));
            QVERIFY2(set >= 0, qPrintable(calls.join('\n')));
            // value() gives an empty string past the end, so a log that stops at SetLed fails the
            // check instead of being read out of range.
            QVERIFY2(calls.value(set + 1).contains(QStringLiteral("[LED] GetLed -> 1 ok")),
                     qPrintable(calls.join('\n')));
        }
    }

    // On a card through its register map, each call has its register accesses beneath it.
    void theCallLogShowsTheCardsRegisterAccesses()
    {
        FakeCard card;
        const std::string map = card.writeMap();
        ProgramRig rig({"--details", "--run", "led", "--pci",
                        QString::fromStdString(card.folder.string()), "--board-map",
                        QString::fromStdString(map)},
                       false);
        QVERIFY2(rig.program(), qPrintable(rig.usageError()));
        // This asks only that the run ended: an optional holding 1 counts as true just as one
        // holding 0 does, so the LED test's verdict plays no part here.
        QVERIFY(rig.run());
        const calllog::BoardCallLog& log = *rig.program()->callLog();
        int setLeds = 0;
        for (std::size_t i = 0; i < log.size(); ++i) {
            const calllog::Entry& entry = log.at(i);
            if (entry.call != calllog::Call::SetLed && entry.call != calllog::Call::GetLed)
                continue;
            // The count is checked first because the last access is indexed with accessCount - 1,
            // which needs at least one entry.
            QVERIFY2(entry.accessCount > 0, calllog::callText(entry).c_str());
            if (entry.call == calllog::Call::SetLed) {
                ++setLeds;
                // A SetLed may read the register beforehand, but it has to finish with a write.
                QVERIFY(entry.accesses[entry.accessCount - 1].write);
            }
        }
        // Without this, a log holding no SetLed at all would get through the loop unchecked.
        QVERIFY(setLeds > 0);
        const QStringList lines = callLines(log);
        const qsizetype first = lines.indexOf(QRegularExpression(R"(.*\[LED\] SetLed\(.*)"));
        QVERIFY2(first >= 0, qPrintable(lines.join('\n')));
        // The accesses are printed on the lines below their call; trimmed() removes any leading
        // space before the comparison with BAR 0.
        QVERIFY2(lines.value(first + 1).trimmed().startsWith(QStringLiteral("BAR 0 +0x")),
                 qPrintable(lines.join('\n')));
    }

    // A port chosen while a test runs leads the next test there, never the one under way.
    void aPortChoiceTakesEffectAtTheNextTest()
    {
        // Declared before the setup and the rig because listPorts holds a reference to it, and so
        // destroyed after both.
        SilentDevice silent;
        QVERIFY(!silent.path.isEmpty());
        TestAppProgram::Setup setup;
        setup.listPorts = [&silent] {
            serialports::PortInfo port;
            port.name = "ttyUSB9";
            port.path = silent.path.toStdString();
            port.accessible = true;
            return std::vector<serialports::PortInfo>{port};
        };
        ProgramRig rig({"--details", "--run", "serial"}, false, std::move(setup));
        QVERIFY2(rig.program(), qPrintable(rig.usageError()));
        TestAppProgram& program = *rig.program();
        // The callback keeps its findings in a flag, as a QVERIFY inside a lambda would return
        // from the lambda alone and let the test go on.
        bool chosenDuringTheFirstTest = false;
        // 0.2 s into the virtual run the first speed is still at work: no line has been printed,
        // yet the log already holds calls.
        rig.time().at(0.2, [&] {
            auto* com1 = inDetails<QComboBox>(program, "cboCom1");
            const int index = com1->findData(silent.path);
            com1->setCurrentIndex(index);
            // setCurrentIndex() does not emit activated, which Qt keeps for a choice by the
            // person, so the signal is sent by hand.
            emit com1->activated(index);
            // Under way, on the cable still.
            chosenDuringTheFirstTest = rig.out().isEmpty() && program.callLog()->size() > 1 &&
                                       program.board().route(1).device != silent.path;
        });
        // 9600 passes on the bench's cable, then 28800 and 115200 run on the silent terminal and
        // get nothing back: one pass and two failures give status 1.
        QCOMPARE(rig.run(), std::optional<int>(1));
        QVERIFY(chosenDuringTheFirstTest);
        QCOMPARE(program.board().route(1).device, silent.path);
        // The bench follows: its cable is out of COM1 now.
        QCOMPARE(program.board().bench()->cable().port(), 0);
        const QString printed =
            mismatch({"Serial 9600 ... pass * s", "Serial 28800 ... fail * s: nothing came back",
                      "Serial 115200 ... fail * s: nothing came back", "Summary: *"},
                     rig.out());
        QVERIFY2(printed.isEmpty(), qPrintable(printed + '\n' + rig.out().join('\n')));
    }

    // Ctrl+Q in the details window ends the program as the panel's close does.
    void ctrlQInTheDetailsWindowClosesThePanel()
    {
        ProgramRig rig({"--details"}, false);
        QVERIFY(rig.program());
        rig.pass(2);
        details::DetailsWindow* window = rig.program()->detailsWindow();
        QTRY_VERIFY(window->isVisible());
        window->activateWindow();
        // The shortcut works in the active window, so the key is sent after activation has been
        // confirmed.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        // The panel's close arrives as the program's ordinary end, with status 0.
        QCOMPARE(rig.run(5), std::optional<int>(0));
        QVERIFY(!rig.program()->panel().isVisible());
    }

    // Closing the details window ends nothing: the panel runs on.
    void closingTheDetailsWindowLeavesThePanel()
    {
        ProgramRig rig({"--details"}, false);
        QVERIFY(rig.program());
        rig.pass(2);
        details::DetailsWindow* window = rig.program()->detailsWindow();
        QVERIFY(window);
        QTRY_VERIFY(window->isVisible());
        window->close();
        // The extra second lets the program handle whatever the close set off, so an end asked for
        // would show in endedWith().
        rig.pass(1);
        QVERIFY(!rig.program()->endedWith());
        QVERIFY(rig.program()->panel().isVisible());
    }
};

QTEST_MAIN(TestTestAppProgram)
#include "tst_test_app_program.moc"
