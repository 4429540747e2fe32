// "Test Details" fed by hand, as the panel and its recorder feed it: a result row with its
// reason and evidence, the serial bytes side by side, the board calls filtered, the port
// choice, Run All's progress and its keys.

#include "windows/test_details/details_feed.h"
#include "windows/test_details/details_text.h"
#include "windows/test_details/details_window.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QtTest>

using namespace details;

namespace {

// Gives the 256 values 0x00 to 0xFF in order, so the byte at an offset has that offset as its
// value. The expected texts below count on it: offset 17 holds 0x11, offset 40 holds 0x28 and
// offset 250 holds 0xFA.
QByteArray allBytes()
{
    QByteArray bytes;
    // The counter is an int because an eight-bit one would wrap from 255 to 0 and the loop would
    // not end.
    for (int i = 0; i < 256; ++i)
        bytes.append(static_cast<char>(i));
    return bytes;
}

// A failed serial stage with a single run. The counts and the difference are taken as given and
// not worked out from bytes, so a caller has to keep them in step with the bytes it feeds. The
// port, baud, device and duration set here come back word for word in the texts that the row test
// expects.
records::StageRecord serialStage(int sent, int received, records::SerialDifference difference)
{
    records::StageRecord stage;
    stage.stage = records::Stage::Serial;
    stage.verdict = records::Verdict::Fail;
    stage.durationSeconds = 3.0;
    records::SerialRun run;
    run.port = QStringLiteral("COM1");
    run.device = QStringLiteral("/dev/pts/3");
    run.baud = 9600;
    run.verdict = records::Verdict::Fail;
    run.sentBytes = sent;
    run.receivedBytes = received;
    run.firstDifference = difference;
    records::StageEvidence evidence;
    evidence.runs = {run};
    stage.evidence = evidence;
    return stage;
}

// The window with its own feed and call log, wired by callbacks that write into the members here.
// Those callbacks hold this, so a Rig has to stay where it was built. The order of members
// matters: the window is declared last and so goes first, while the feed and log it points to are
// still there.
struct Rig
{
    // The clock of both the feed and the log, in seconds. It stands still until a test adds to it,
    // which is why the expected call lines can all begin with 10.000.
    double now = 10.0;
    // The second callback gives the real date and time, so no test here compares a text made from
    // it.
    DetailsFeed feed{nullptr, [this] { return now; },
                     [] { return QDateTime::currentDateTimeUtc(); }};
    calllog::BoardCallLog log{[this] { return now; }};
    // What the window handed on through choosePort, in order: the number of the port and the
    // device path.
    QList<QPair<int, QString>> chosen;
    int quits = 0;
    std::unique_ptr<DetailsWindow> window;

    Rig()
    {
        DetailsDeps deps;
        deps.feed = &feed;
        deps.callLog = &log;
        deps.virtualCable = true;
        // Two ports that differ in what a label is made of: one is free and has a manufacturer,
        // the other is in use and has none. The list is a fixed one, so the ports of the PC
        // running the test play no part.
        deps.listPorts = [] {
            serialports::PortInfo usb;
            usb.name = "ttyUSB0";
            usb.path = "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00";
            usb.driver = "ftdi_sio";
            usb.manufacturer = "FTDI";
            usb.accessible = true;
            serialports::PortInfo held = usb;
            held.name = "ttyS0";
            held.path = "/dev/ttyS0";
            held.manufacturer.clear();
            held.driver = "serial8250";
            held.inUse = true;
            return std::vector<serialports::PortInfo>{usb, held};
        };
        deps.choosePort = [this](int port, const QString& device) {
            chosen.append({port, device});
        };
        deps.quit = [this] { ++quits; };
        // Built after the callbacks are filled in, since deps is moved into the window here.
        window = std::make_unique<DetailsWindow>(std::move(deps));
        window->show();
    }
    // Looks a widget up by its type and object name. A missing one ends the whole test program, so
    // callers use the pointer without a check.
    template <class T> T* find(const char* name)
    {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no %s", name);
        return found;
    }
    QString progress() { return find<QLabel>("lblProgress")->text(); }
};

} // namespace

// A slot either calls the text functions directly or builds a Rig of its own, so nothing carries
// over from one test to the next.
class TestDetailsWindow : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives what came back for allBytes(), the start of the text row where the difference
    // lies, and what the line beneath has to contain. Rows hold sixteen bytes, so byte 17 is the
    // second one in row 000010. Its marker stands eleven columns in: eight for the offset and its
    // gap, three for the byte before.
    void serialBytesMarkTheFirstDifference_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QString>("expectedRow");
        QTest::addColumn<QString>("expectedMarker");
        QByteArray altered = allBytes();
        altered[17] = 0x13;
        QTest::newRow("a byte altered") << altered << QStringLiteral("000010  10 11 12")
                                        << QStringLiteral("           ^^ first difference at byte "
                                                          "17: sent 0x11, received 0x13");
        // left(250) keeps offsets 0 to 249, so the first byte missing is 250, in the row that
        // starts at 240, or 0xF0.
        QTest::newRow("bytes lost at the end")
            << allBytes().left(250) << QStringLiteral("0000f0  F0 F1")
            << QStringLiteral("first difference at byte 250: sent 0xFA, received nothing");
        // The extra byte lands at offset 256, which opens a row of its own, 000100, where nothing
        // was sent. The letter x is 0x78.
        QTest::newRow("a byte added")
            << allBytes() + QByteArray(1, 'x') << QStringLiteral("000100  ++ ++")
            << QStringLiteral("first difference at byte 256: sent "
                              "nothing, received 0x78");
    }
    void serialBytesMarkTheFirstDifference()
    {
        QFETCH(QByteArray, received);
        QFETCH(QString, expectedRow);
        QFETCH(QString, expectedMarker);
        const QStringList lines = serialBytesText(allBytes(), received).split('\n');
        QVERIFY(lines[0].startsWith(QStringLiteral("offset  sent (256 bytes)")));
        qsizetype row = -1;
        // Searches for the row by its start, so the test doesn't depend on how many marker lines
        // stand above it.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].startsWith(expectedRow))
                row = i;
        }
        QVERIFY2(row > 0, qPrintable(expectedRow));
        // value() gives an empty string past the end, so a missing marker line fails the check
        // with a message where operator[] would stop the program.
        QVERIFY2(lines.value(row + 1).contains(expectedMarker), qPrintable(lines.value(row + 1)));
        // What never came back is "--" on the received side, what came unsent "++" on the sent.
        if (received.size() < 256)
            QVERIFY(lines[row].section('|', 1).contains(QStringLiteral("FA -- --")) ||
                    lines[row].section('|', 1).contains(QStringLiteral("F9 -- --")));
        if (received.size() > 256)
            QVERIFY(lines[row].section('|', 0, 0).contains(QStringLiteral("++")));
    }

    void bytesThatCameBackWholeSaySo()
    {
        const QString text = serialBytesText(allBytes(), allBytes());
        QVERIFY(text.endsWith(QStringLiteral("every byte came back as it was sent")));
        QVERIFY(!text.contains(QStringLiteral("^^")));
        // Sixteen rows of sixteen bytes and their text: 0x41 is "A".
        QVERIFY(text.contains(QStringLiteral("000040  40 41 42")));
        // The text beside row 000040 covers 0x40 to 0x4F, which is the sign @ and then A to O.
        QVERIFY(text.contains(QStringLiteral("@ABCDEFGHIJKLMNO")));
    }

    // Feeds evidenceText() directly, with no window. Written 15 is 1111 in binary and read back 7
    // is 0111, so the one bit that differs is bit 3, worth 8.
    void aDroppedDisplayBitShowsTheDigitWrittenAndRead()
    {
        records::StageRecord stage;
        stage.stage = records::Stage::SevenSegment;
        stage.verdict = records::Verdict::Fail;
        records::StageEvidence e;
        e.stepsRun = 16;
        // A step holds its number, the digit, the value written and the value read. The second
        // step reads back what was written, so the << mark is expected on the first.
        e.steps = {{15, 0, 15, 7}, {15, 1, 0, 0}};
        // The difference is handed over ready made: the step again, then the dropped bits. It has
        // to agree with the first step above.
        e.firstDifference = records::DisplayDifference{{15, 0, 15, 7}, {3}, {}};
        stage.evidence = e;
        const QString text = evidenceText(stage);
        QVERIFY2(text.contains(QStringLiteral("Step 15, digit 0: written 15, read back 7  <<")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("First difference: step 15, digit 0: bit 3 dropped")));
        QVERIFY(text.contains(QStringLiteral("Why: ")));
    }

    // The newest row at the top, with the reason in the record's words; selecting it shows
    // its evidence and its bytes.
    void aFinishedSerialTestIsARowWithItsBytes()
    {
        // The feed is called in the order of a real test: started, bytes checked, finished, and
        // then the record. The bytes come through serialChecked() and the row through recorded(),
        // and the window has to bring them together.
        Rig rig;
        QByteArray lost = allBytes();
        // Taking out byte 40 moves the later ones down by one, so 255 are left and offset 40 now
        // holds 0x29 where 0x28 was sent. The record below says the same as {40, 40, 41}.
        lost.remove(40, 1);
        rig.feed.testStarted(TestObserver::Test::Serial);
        rig.feed.serialChecked(1, 9600, allBytes(), lost);
        records::RunRecord record;
        record.test = records::Test::Serial;
        record.stages = {serialStage(256, 255, {40, 40, 41})};
        rig.feed.testFinished(records::Verdict::Fail);
        rig.feed.recorded(record);

        // A second record, fed later, so that the LED has to take row 0 and push the serial test
        // down to row 1.
        records::RunRecord led;
        led.test = records::Test::Led;
        records::StageRecord ledStage;
        ledStage.stage = records::Stage::Led;
        ledStage.verdict = records::Verdict::Pass;
        led.stages = {ledStage};
        rig.feed.recorded(led);

        auto* results = rig.find<QTreeWidget>("lstResults");
        QCOMPARE(results->topLevelItemCount(), 2);
        QCOMPARE(results->topLevelItem(0)->text(1), QStringLiteral("LED"));
        QTreeWidgetItem* serial = results->topLevelItem(1);
        QCOMPARE(serial->text(1), QStringLiteral("Serial"));
        QCOMPARE(serial->text(2), QStringLiteral("Fail"));
        QCOMPARE(serial->text(3), records::failureReason(record.stages[0]));
        // The line above compares two computed texts, which would also match if both were empty.
        // This check rules that out.
        QVERIFY(!serial->text(3).isEmpty());
        QCOMPARE(serial->text(4), QStringLiteral("3.0 s"));

        // Making the row current selects it as well, which is the way a click or an arrow key
        // takes.
        results->setCurrentItem(serial);
        QVERIFY(rig.find<QPlainTextEdit>("txtEvidence")
                    ->toPlainText()
                    .contains(QStringLiteral("COM1 at 9600 baud on /dev/pts/3: Fail")));
        const QString bytes = rig.find<QPlainTextEdit>("txtSerialBytes")->toPlainText();
        QVERIFY2(bytes.contains(QStringLiteral("first difference at byte 40: sent 0x28, received "
                                               "0x29")),
                 qPrintable(bytes));
        QCOMPARE(rig.find<QComboBox>("cboSerialRun")->currentText(),
                 QStringLiteral("COM1 at 9600 baud"));
    }

    // A row selected without becoming the current one, as assistive technology selects it,
    // shows its evidence too.
    void aRowSelectedAloneShowsItsEvidence()
    {
        Rig rig;
        records::RunRecord led;
        led.test = records::Test::Led;
        records::StageRecord ledStage;
        ledStage.stage = records::Stage::Led;
        ledStage.verdict = records::Verdict::Pass;
        led.stages = {ledStage};
        rig.feed.recorded(led);
        auto* results = rig.find<QTreeWidget>("lstResults");
        QCOMPARE(results->topLevelItemCount(), 1);
        // Goes through the selection model, which changes the selection and leaves the current
        // item alone.
        results->selectionModel()->select(results->model()->index(0, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Makes sure the row is selected without being current. If it were current too, this would
        // only repeat the case above.
        QVERIFY(results->currentItem() != results->topLevelItem(0));
        QVERIFY(rig.find<QPlainTextEdit>("txtEvidence")
                    ->toPlainText()
                    .startsWith(QStringLiteral("LED\n")));
    }

    void runAllShowsItsStageAndWhatToDo()
    {
        Rig rig;
        QCOMPARE(rig.progress(), QStringLiteral("No Run All under way"));
        rig.feed.testStarted(TestObserver::Test::RunAll);
        // Button is the first stage started here, yet the text has to say stage 2: the number
        // belongs to the stage and is not a count of those seen so far.
        rig.feed.stageStarted(TestObserver::Stage::Button);
        QCOMPARE(rig.progress(),
                 QStringLiteral("Run All, stage 2 of 5: Button (0 s of at most 5 s)"));
        QCOMPARE(rig.find<QLabel>("lblOperatorTask")->text(),
                 QStringLiteral("Press the user button, then release it."));
        rig.now += 3.2;
        // Moving the clock tells the window nothing, so it has to look at the time again by
        // itself. The check is repeated until it has done so. The 3.2 seconds are shown as 3.
        QTRY_COMPARE(rig.progress(),
                     QStringLiteral("Run All, stage 2 of 5: Button (3 s of at most 5 s)"));
        rig.feed.stageStarted(TestObserver::Stage::Dip);
        QVERIFY(rig.progress().startsWith(QStringLiteral("Run All, stage 3 of 5: DIP (")));
        rig.feed.testFinished(records::Verdict::Pass);
        QCOMPARE(rig.progress(), QStringLiteral("No Run All under way"));
        // No task left to do, and never an empty label, which would read as nothing.
        QCOMPARE(rig.find<QLabel>("lblOperatorTask")->text(),
                 QStringLiteral("Run All's steps show here as it runs."));
    }

    // A single test's stage is no Run All progress.
    void aSingleTestShowsNoProgress()
    {
        // The feed reports a stage here just as in Run All. What differs is the test that was
        // started.
        Rig rig;
        rig.feed.testStarted(TestObserver::Test::Led);
        rig.feed.stageStarted(TestObserver::Stage::Led);
        QCOMPARE(rig.progress(), QStringLiteral("No Run All under way"));
    }

    void theBoardCallsAreFilteredByCallAndTest()
    {
        Rig rig;
        // The name set here goes with the calls that follow, until it is set again. That puts the
        // first two calls under LED and the third under Display.
        rig.log.setTest("LED");
        rig.log.begin(calllog::Call::SetLed, {0});
        rig.log.end(CallResult::success(), nullptr);
        std::int32_t dark = 1;
        rig.log.begin(calllog::Call::GetLed, {});
        // The pointer hands over the value that was read, shown as -> 1. Calls that read nothing
        // pass nullptr and have no arrow.
        rig.log.end(CallResult::success(), &dark);
        rig.log.setTest("Display");
        rig.log.begin(calllog::Call::SetSevenSegDigit, {0, 3});
        // An access made between begin() and end() belongs to that call and gets a line of its own
        // beneath it, so three calls make four rows.
        rig.log.access({0x14, 0x300, 0, 32, true});
        rig.log.end(CallResult::success(), nullptr);

        auto* calls = rig.find<QListView>("lstCalls");
        const auto rows = [calls] {
            QStringList out;
            // simplified() takes out indents and padding, so the comparison is about the words and
            // not the layout.
            for (int r = 0; r < calls->model()->rowCount(); ++r)
                out << calls->model()->index(r, 0).data().toString().simplified();
            return out;
        };
        // Waits for the log's lines to reach the list. The filters further down are compared at
        // once, with no wait.
        QTRY_COMPARE(calls->model()->rowCount(), 4);
        QCOMPARE(rows(), QStringList({"10.000 [LED] SetLed(0) ok", "10.000 [LED] GetLed -> 1 ok",
                                      "10.000 [Display] SetSevenSegDigit(0, 3) ok",
                                      "BAR 0 +0x14 32-bit write 0x00000300"}));
        auto* byCall = rig.find<QComboBox>("cboCallFilter");
        byCall->setCurrentIndex(byCall->findText(QStringLiteral("GetLed")));
        QCOMPARE(rows(), QStringList({"10.000 [LED] GetLed -> 1 ok"}));
        // Index 0 lifts the call filter, so that the next count comes from the test filter alone.
        byCall->setCurrentIndex(0);
        auto* byTest = rig.find<QComboBox>("cboTestFilter");
        QVERIFY(byTest->findText(QStringLiteral("Display")) > 0);
        byTest->setCurrentIndex(byTest->findText(QStringLiteral("Display")));
        // The Display call and its access line: an access stays with its call when the list is
        // filtered.
        QCOMPARE(rows().size(), 2);
    }

    // Each port lists the virtual cable first and the PC's ports as Linux names them; a
    // choice is handed on at once and takes effect from the next test.
    void aPortIsChosenFromTheList()
    {
        Rig rig;
        auto* com2 = rig.find<QComboBox>("cboCom2");
        // The virtual cable and the two ports from listPorts.
        QCOMPARE(com2->count(), 3);
        QCOMPARE(com2->itemText(0), QStringLiteral("The virtual cable"));
        QVERIFY(com2->itemText(1).startsWith(
            QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_A1-if00 \u2014 FTDI (ftdi_sio)")));
        QCOMPARE(com2->itemText(2), QStringLiteral("/dev/ttyS0 (serial8250), in use"));
        // Filling the list and showing the window must not count as a choice.
        QVERIFY(rig.chosen.isEmpty());
        com2->setFocus();
        // Down moves from the virtual cable to the first port, the way a user at the keyboard
        // would choose it.
        QTest::keyClick(com2, Qt::Key_Down);
        QCOMPARE(rig.chosen,
                 (QList<QPair<int, QString>>{
                     {2, QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_A1-if00")}}));
        QVERIFY(rig.find<QLabel>("lblPortNote")
                    ->text()
                    .endsWith(QStringLiteral("from the next test on.")));
        // Looking again keeps the choice.
        rig.window->refreshPorts();
        // The list is read anew by the refresh, and index 1 must still be the port chosen above.
        QCOMPARE(com2->currentIndex(), 1);
    }

    void ctrlQQuitsAsTheWindowsCloseDoes()
    {
        Rig rig;
        rig.window->activateWindow();
        // A shortcut goes to the active window, so the key is sent only once this one is active.
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
        QTest::keyClick(rig.window.get(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(rig.quits, 1);
    }
};

QTEST_MAIN(TestDetailsWindow)
#include "tst_details_window.moc"
