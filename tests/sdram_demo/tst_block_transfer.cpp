/*
 * Drives the Write and Read buttons of a panel against a scripted memory component and checks
 * which calls reach it and what the window then shows. A typical test builds its own rig, sets
 * status values or hooks, starts it, fills in the settings, clicks, and compares the recorded
 * calls with the labels, the dump rows and the messages. Hooks run inside a component call or
 * while a message is up, so a test can look at or disturb the panel halfway through a transfer.
 * Recordings pile up until they are forgotten, so a test that compares calls after earlier steps
 * has to clear them just before the click it examines.
 */
#include "panel1_rig.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QtTest>

namespace {

// The prefix tells a message apart from a component call, because the rig's log holds both in one
// sequence and the tests compare their order.
QString box(const QString& text)
{
    return QStringLiteral("box: ") + text;
}

// The upper end is excluded: getValues(0, 32) names the indexes 0 to 31, and getValues(5, 5) is
// empty. A read that fails at index 5 has still made that call, so it is expected as getValues(0,
// 6).
QStringList getValues(int from, int to)
{
    QStringList list;
    for (int i = from; i < to; ++i)
        list << QStringLiteral("GetValue(%1)").arg(i);
    return list;
}

// The four texts as a user would type them. Words and offset are read as decimal and may hold
// fractions; pattern and increment are read as hexadecimal, so the increment "10" means 16. The
// defaults lead to the same calls as a freshly started panel, which lets tests that skip enter()
// expect the same numbers.
struct Settings
{
    QString words = QStringLiteral("32");
    QString pattern = QStringLiteral("A0A0A0A0");
    QString offset = QStringLiteral("0");
    QString increment = QStringLiteral("10");
};

enum class Order
{
    OffsetFirst,
    WordsFirst
};

// Puts the settings in as texts set from code (a paste), then forgets what that recorded.
// Offset first, the range check sees the final pair; words first, it sees the words with the
// old offset (how an offset beyond the window gets there: the lost-focus check never ran).
void enter(Panel1Rig& rig, const Settings& s, Order order = Order::OffsetFirst)
{
    if (order == Order::OffsetFirst)
        rig.text("txtOffset")->setText(s.offset);
    rig.text("txtPattern")->setText(s.pattern);
    rig.text("txtInc")->setText(s.increment);
    rig.text("txtWords")->setText(s.words);
    // Runs for both orders, so the offset ends as the settings give it whatever happened to the
    // text when the words were set. With WordsFirst this is the first time the new offset appears.
    rig.text("txtOffset")->setText(s.offset);
    // Without this, anything recorded while the texts were set would turn up in the calls and
    // messages a test compares after its click.
    rig.forget();
}

} // namespace

// Lets a QTest data column hold a Settings and QFETCH take it out again. The macro specialises a
// Qt template, so it has to stand at global scope, outside the unnamed namespace, and ahead of the
// first use.
Q_DECLARE_METATYPE(Settings)

class TestBlockTransfer : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the settings and the exact calls of one write. WriteBlock takes the pattern
    // as a signed 32-bit number, the length in bytes and the offset in words, while SetOffset
    // takes bytes: A0A0A0A0 is 2694881440, less 4294967296 gives -1600085856, and 32 words are 128
    // bytes.
    void write_data()
    {
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("start values")
            << Settings{}
            << QStringList{"SetOffset(0)", "SetIncrement(16)", "WriteBlock(-1600085856, 128, 0)"};
        // Values of four hexadecimal digits are read as signed 16-bit numbers: FFFF is 65535 -
        // 65536 = -1. A fifth digit ends that, so 10000 stays 65536. The pattern follows the same
        // rule, which is why "ffff" is written as -1 in the last row.
        QTest::newRow("increment FFFF is -1")
            << Settings{"32", "A0A0A0A0", "0", "FFFF"}
            << QStringList{"SetOffset(0)", "SetIncrement(-1)", "WriteBlock(-1600085856, 128, 0)"};
        QTest::newRow("increment 8000 is -32768")
            << Settings{"32", "A0A0A0A0", "0", "8000"}
            << QStringList{"SetOffset(0)", "SetIncrement(-32768)",
                           "WriteBlock(-1600085856, 128, 0)"};
        QTest::newRow("increment 10000 is 65536")
            << Settings{"32", "A0A0A0A0", "0", "10000"}
            << QStringList{"SetOffset(0)", "SetIncrement(65536)",
                           "WriteBlock(-1600085856, 128, 0)"};
        // 2.5 words times 4 is exactly 10 bytes; rounding first would give 2 * 4 = 8. The word
        // offset handed to WriteBlock is rounded by itself, and there 2.5 becomes 2.
        QTest::newRow("fractions multiplied before rounding")
            << Settings{"2.5", "A0A0A0A0", "2.5", "10"}
            << QStringList{"SetOffset(10)", "SetIncrement(16)", "WriteBlock(-1600085856, 10, 2)"};
        QTest::newRow("0x pattern reads as 0")
            << Settings{"32", "0x1F", "0", "10"}
            << QStringList{"SetOffset(0)", "SetIncrement(16)", "WriteBlock(0, 128, 0)"};
        QTest::newRow("empty pattern and increment")
            << Settings{"32", "", "0", ""}
            << QStringList{"SetOffset(0)", "SetIncrement(0)", "WriteBlock(0, 128, 0)"};
        QTest::newRow("lower-case pattern, offset in words")
            << Settings{"8", "ffff", "100", "1"}
            << QStringList{"SetOffset(400)", "SetIncrement(1)", "WriteBlock(-1, 32, 100)"};
    }
    // A write that succeeds is reported by the label alone: no message appears, and nothing that
    // belongs to a read comes into view.
    void write()
    {
        QFETCH(Settings, settings);
        QFETCH(QStringList, calls);
        Panel1Rig rig;
        rig.start();
        enter(rig, settings);
        rig.click(rig.button("btnWrite"));
        QCOMPARE(rig.sdram.calls, calls);
        QVERIFY(rig.messages.messages.empty());
        QVERIFY(rig.label("lblComplete")->isVisible());
        QVERIFY(!rig.dump()->isVisible());
        QVERIFY(!rig.label("lblRead")->isVisible());
        QVERIFY(!rig.button("btnShow")->isVisible());
    }

    void writeHidesAnEarlierDump()
    {
        Panel1Rig rig;
        rig.start();
        rig.click(rig.button("btnRead"));
        QVERIFY(rig.dump()->isVisible() && rig.label("lblRead")->isVisible());
        rig.click(rig.button("btnWrite"));
        QVERIFY(!rig.dump()->isVisible());
        QVERIFY(!rig.label("lblRead")->isVisible());
        QVERIFY(rig.label("lblComplete")->isVisible());
    }

    // The two rows tell "not shown" from "hidden again": only after an earlier completed write is
    // there a label that the refused one must take down.
    void writeRefusedByTheComponentIsNotReportedComplete_data()
    {
        QTest::addColumn<bool>("completeBefore");
        QTest::newRow("first write") << false;
        QTest::newRow("after a write that completed") << true;
    }
    void writeRefusedByTheComponentIsNotReportedComplete()
    {
        QFETCH(bool, completeBefore);
        Panel1Rig rig;
        rig.start();
        if (completeBefore) {
            rig.click(rig.button("btnWrite"));
            QVERIFY(rig.label("lblComplete")->isVisible());
        }
        // WriteBlock now answers 0. All three calls are still expected, since the refusal comes
        // from the last of them and not from the offset.
        rig.sdram.writeStatus = 0;
        rig.forget();
        rig.click(rig.button("btnWrite"));
        QCOMPARE(rig.sdram.calls, (QStringList{"SetOffset(0)", "SetIncrement(16)",
                                               "WriteBlock(-1600085856, 128, 0)"}));
        QVERIFY(!rig.label("lblComplete")->isVisible());
        // The next write that the component takes is reported again.
        rig.sdram.writeStatus = 1;
        rig.click(rig.button("btnWrite"));
        QVERIFY(rig.label("lblComplete")->isVisible());
    }

    void refusedOffsetAfterAWriteKeepsWriteCompleteAndAReadHidesIt()
    {
        Panel1Rig rig;
        bool refuse = false;
        // Captures the flag by reference, so the test can switch from accepted (1) to refused (0)
        // between clicks without installing a new hook.
        rig.sdram.setOffsetStatus = [&](std::int32_t) { return refuse ? 0 : 1; };
        rig.start();
        rig.click(rig.button("btnWrite"));
        QVERIFY(rig.label("lblComplete")->isVisible());

        refuse = true;
        rig.forget();
        QList<bool> completeShown;
        // The label is sampled while the message is up, because its state afterwards would not
        // show whether it was hidden before or after the box. An onShow of one's own must also add
        // the box to the log, or the sequence compared below would lack it.
        rig.messages.onShow = [&](const MessageRecorder::Message& m) {
            completeShown << rig.label("lblComplete")->isVisible();
            rig.log << box(m.text);
        };
        rig.click(rig.button("btnWrite"));
        // A refused offset ends the write before SetIncrement and WriteBlock, so memory was not
        // touched and the label of the earlier write stays.
        QCOMPARE(rig.log, (QStringList{"SetOffset(0)", box("Bad offset - write aborted")}));
        QVERIFY(rig.label("lblComplete")->isVisible());

        rig.forget();
        rig.click(rig.button("btnRead"));
        QCOMPARE(rig.log, (QStringList{"SetOffset(0)", box("Bad offset - read aborted")}));
        // The first entry is from the refused write, the second from the refused read: a read
        // takes the label down before its message appears, even though it then fetches nothing.
        QCOMPARE(completeShown, (QList<bool>{true, false}));
        QVERIFY(!rig.label("lblComplete")->isVisible());
    }

    void readAtWordOffset1000()
    {
        Panel1Rig rig;
        rig.start();
        enter(rig, Settings{"32", "A0A0A0A0", "1000", "10"});
        rig.click(rig.button("btnRead"));
        // SetOffset gets 1000 * 4 = 4000 bytes, ReadBlock the length in bytes with the offset in
        // words. The GetValue indexes count from the start of the block and not from the offset,
        // so they run from 0 to 31.
        QCOMPARE(rig.sdram.calls,
                 QStringList({"SetOffset(4000)", "ReadBlock(128, 1000)"}) + getValues(0, 32));
        const QStringList rows = rig.dumpRows();
        QCOMPARE(rows.size(), 8);
        QCOMPARE(rows[0], QStringLiteral("0004000: A0A0A0A0 A0A0A0B0 A0A0A0C0 A0A0A0D0"));
        QCOMPARE(rows[1], QStringLiteral("0004016: A0A0A0E0 A0A0A0F0 A0A0A100 A0A0A110"));
        // A label is the decimal byte address of the first word in its row, filled with zeros to
        // seven places. Four words of 4 bytes make a step of 16, so row 7 starts at 4000 + 112 =
        // 4112.
        for (int r = 0; r < 8; ++r)
            QVERIFY2(rows[r].startsWith(
                         QStringLiteral("%1:").arg(4000 + 16 * r, 7, 10, QLatin1Char('0'))),
                     qPrintable(rows[r]));
        QVERIFY(rig.dump()->isVisible());
        QVERIFY(rig.label("lblRead")->isVisible());
        QVERIFY(!rig.label("lblComplete")->isVisible());
        QVERIFY(rig.messages.messages.empty());
    }

    // The limit applies to the display and not to the transfer: 2000 words are still read as 8000
    // bytes, but 1024 are fetched and shown. For 1024.4 the byte count is 4097.6, rounded to 4098,
    // while the word count rounds to 1024.
    void atMost1024WordsShown_data()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("byteCount");
        QTest::newRow("2000") << "2000" << 8000;
        QTest::newRow("exactly 1024") << "1024" << 4096;
        QTest::newRow("1024.4") << "1024.4" << 4098;
    }
    void atMost1024WordsShown()
    {
        QFETCH(QString, words);
        QFETCH(int, byteCount);
        Panel1Rig rig;
        rig.start();
        enter(rig, Settings{words, "0", "0", "1"});
        // Each word holds its own index, so a skipped, repeated or misplaced value shows up in the
        // text of the rows.
        rig.sdram.word = [](std::int32_t index) { return index; };
        rig.click(rig.button("btnRead"));
        QCOMPARE(rig.sdram.calls.mid(0, 2),
                 (QStringList{"SetOffset(0)", QStringLiteral("ReadBlock(%1, 0)").arg(byteCount)}));
        QCOMPARE(rig.sdram.calls.mid(2), getValues(0, 1024));
        const QStringList rows = rig.dumpRows();
        QCOMPARE(rows.size(), 256);
        // Row 255 starts at byte 255 * 16 = 4080 and holds the words 1020 to 1023, which are 3FC
        // to 3FF.
        QCOMPARE(rows.last(), QStringLiteral("0004080: 3FC 3FD 3FE 3FF"));
    }

    void noWordsShowTheBaseLabelAlone_data()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("readBlock");
        QTest::newRow("zero") << "0"
                              << "ReadBlock(0, 5)";
        // 0.4 * 4 = 1.6 bytes rounds to 2, so ReadBlock is asked for something, yet the word count
        // rounds to 0 and no GetValue follows.
        QTest::newRow("below a half") << "0.4"
                                      << "ReadBlock(2, 5)";
        // A negative count never gets this far: the range check refuses it as it is typed.
    }
    void noWordsShowTheBaseLabelAlone()
    {
        QFETCH(QString, words);
        QFETCH(QString, readBlock);
        Panel1Rig rig;
        rig.start();
        enter(rig, Settings{words, "0", "5", "1"});
        // Makes sure the range check left the typed words alone; otherwise the read below would
        // run with another count than the row names.
        QCOMPARE(rig.text("txtWords")->text(), words);
        rig.click(rig.button("btnRead"));
        QCOMPARE(rig.sdram.calls, (QStringList{"SetOffset(20)", readBlock}));
        // The base label is written before the first value is fetched: word offset 5 gives byte
        // 20, and the row stays without values.
        QCOMPARE(rig.dump()->toPlainText(), QStringLiteral("0000020:"));
        QVERIFY(rig.dump()->isVisible());
        QVERIFY(rig.label("lblRead")->isVisible());
    }

    void labelsOfNegativeAndLongAddresses()
    {
        Panel1Rig rig;
        rig.start();
        enter(rig, Settings{"8", "0", "-1", "1"});
        rig.sdram.word = [](std::int32_t index) { return index; };
        rig.click(rig.button("btnRead"));
        // Word offset -1 is byte -4. The zeros are put in front of the sign to fill seven places,
        // hence "00000-4"; the next row starts at -4 + 16 = 12.
        QCOMPARE(rig.dumpRows(), (QStringList{"00000-4: 0 1 2 3", "0000012: 4 5 6 7"}));

        // Words go first so that the range check meets them with the old offset, -1, and the large
        // offset follows unchecked. 2500000 * 4 = 10000000 has eight digits: seven is the least
        // width of a label, and longer addresses are not cut.
        enter(rig, Settings{"5", "0", "2500000", "1"}, Order::WordsFirst);
        rig.click(rig.button("btnRead"));
        QCOMPARE(rig.dumpRows(), (QStringList{"10000000: 0 1 2 3", "10000016: 4"}));
    }

    void getValueFailingAtIndex5()
    {
        Panel1Rig rig;
        rig.sdram.getValueFailsAt = 5;
        rig.start();
        rig.forget();
        QStringList behind;
        bool dumpShown = false;
        // Copies the rows and the visibility at the moment the box is up, to prove that the
        // partial dump is already on view behind it and not only filled in once the box has
        // closed.
        rig.messages.onShow = [&](const MessageRecorder::Message& m) {
            behind = rig.dumpRows();
            dumpShown = rig.dump()->isVisible();
            rig.log << box(m.text);
        };
        rig.click(rig.button("btnRead"));
        QCOMPARE(rig.log, QStringList({"SetOffset(0)", "ReadBlock(128, 0)"}) + getValues(0, 6) +
                              QStringList{box("GetValue has failed")});
        // The indexes 0 to 4 gave values before index 5 failed: one full row of four and one value
        // in the next. These rows stay after the message.
        const QStringList rows{"0000000: A0A0A0A0 A0A0A0B0 A0A0A0C0 A0A0A0D0", "0000016: A0A0A0E0"};
        QCOMPARE(behind, rows);
        QVERIFY(dumpShown);
        QCOMPARE(rig.dumpRows(), rows);
        QVERIFY(rig.label("lblRead")->isVisible());
    }

    // The rows so far are laid out, not only held, when a message box goes up in the middle
    // of the dump: the scroll bar already spans them.
    void rowsSoFarAreLaidOutBehindAMessage_data()
    {
        QTest::addColumn<bool>("fromComponent");
        QTest::newRow("GetValue has failed") << false;
        QTest::newRow("DisplayMessage raised inside GetValue") << true;
    }
    void rowsSoFarAreLaidOutBehindAMessage()
    {
        QFETCH(bool, fromComponent);
        Panel1Rig rig;
        if (!fromComponent)
            rig.sdram.getValueFailsAt = 200;
        // The component reports its own message from inside a GetValue call that still succeeds.
        // Both cases thus stop at the same index, 200, but only this one goes on afterwards.
        rig.sdram.during = [&](const QString& call) {
            if (fromComponent && call == "GetValue(200)")
                rig.sdram.messageHandler("Parity error", "SDRAM");
        };
        rig.start();
        enter(rig, Settings{"1024", "0", "0", "1"});
        int rowsBehind = 0;
        int scrollRange = 0;
        rig.messages.onShow = [&](const MessageRecorder::Message&) {
            rowsBehind = static_cast<int>(rig.dumpRows().size());
            scrollRange = rig.dump()->verticalScrollBar()->maximum();
        };
        rig.click(rig.button("btnRead"));
        QCOMPARE(rig.messages.messages.size(), std::size_t(1));
        // 200 words at four to a row are 50 rows. When GetValue fails the dump ends there; after a
        // message from the component it goes on to all 1024 words, which are 256 rows.
        QCOMPARE(rowsBehind, 50);
        QVERIFY(scrollRange > 0);
        QCOMPARE(rig.dumpRows().size(), fromComponent ? 256 : 50);
    }

    // A Read handled inside a message box that the component raised mid-dump rebuilds the
    // dump; the display that was interrupted adds nothing to it afterwards.
    void readInsideAMessageBoxOwnsTheDump()
    {
        Panel1Rig rig;
        int raised = 0;
        rig.sdram.during = [&](const QString& call) {
            // Raises the message once only: the inner read also fetches index 10 and would
            // otherwise open a further box, and a further read, without end. The counter moves
            // only on that call, because && skips its right side for the others.
            if (call == "GetValue(10)" && raised++ == 0)
                rig.sdram.messageHandler("Parity error", "SDRAM");
        };
        rig.start();
        rig.forget();
        rig.messages.onShow = [&](const MessageRecorder::Message&) {
            // Changes the contents before the inner read, so its rows can be told from those of
            // the interrupted display.
            rig.sdram.word = [](std::int32_t index) { return index; };
            rig.button("btnRead")->click();
        };
        rig.click(rig.button("btnRead"));
        // The outer read stops after index 10, then the inner one runs from SetOffset to index 31.
        // No GetValue comes after that, so the interrupted loop does not resume at 11.
        QCOMPARE(rig.sdram.calls,
                 QStringList({"SetOffset(0)", "ReadBlock(128, 0)"}) + getValues(0, 11) +
                     QStringList({"SetOffset(0)", "ReadBlock(128, 0)"}) + getValues(0, 32));
        const QStringList rows = rig.dumpRows();
        QCOMPARE(rows.size(), 8);
        QCOMPARE(rows[0], QStringLiteral("0000000: 0 1 2 3"));
        QCOMPARE(rows[7], QStringLiteral("0000112: 1C 1D 1E 1F"));
        QVERIFY(rig.label("lblRead")->isVisible());
    }

    // The values 2 and -1 are there to catch a test for "not zero": neither of them counts as a
    // block that was read.
    void blockNotReadKeepsTheEarlierDump_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("0") << 0;
        QTest::newRow("2") << 2;
        QTest::newRow("-1") << -1;
    }
    void blockNotReadKeepsTheEarlierDump()
    {
        QFETCH(int, status);
        Panel1Rig rig;
        rig.start();
        rig.click(rig.button("btnRead"));
        const QString earlier = rig.dump()->toPlainText();
        rig.forget();
        rig.sdram.readStatus = status;
        // If the dump were rebuilt in spite of the status, it would show sevens and differ from
        // the saved text.
        rig.sdram.word = [](std::int32_t) { return 7; };
        rig.click(rig.button("btnRead"));
        QCOMPARE(rig.sdram.calls, (QStringList{"SetOffset(0)", "ReadBlock(128, 0)"}));
        QVERIFY(rig.messages.messages.empty());
        QCOMPARE(rig.dump()->toPlainText(), earlier);
        QVERIFY(rig.dump()->isVisible());
    }

    void refusedReadOffsetKeepsTheEarlierDump()
    {
        Panel1Rig rig;
        bool refuse = false;
        rig.sdram.setOffsetStatus = [&](std::int32_t) { return refuse ? 0 : 1; };
        rig.start();
        rig.click(rig.button("btnRead"));
        const QString earlier = rig.dump()->toPlainText();
        refuse = true;
        rig.forget();
        rig.click(rig.button("btnRead"));
        QCOMPARE(rig.log, (QStringList{"SetOffset(0)", box("Bad offset - read aborted")}));
        QCOMPARE(rig.dump()->toPlainText(), earlier);
        QVERIFY(rig.dump()->isVisible());
    }

    void eachReadRebuildsTheDump()
    {
        Panel1Rig rig;
        rig.start();
        rig.click(rig.button("btnRead"));
        rig.sdram.word = [](std::int32_t index) { return 100 + index; };
        rig.click(rig.button("btnRead"));
        const QStringList rows = rig.dumpRows();
        QCOMPARE(rows.size(), 8);
        // The words start at 100, which is 64 in hexadecimal. Eight rows, not sixteen, show that
        // the second read replaced the first dump and did not append to it.
        QCOMPARE(rows[0], QStringLiteral("0000000: 64 65 66 67"));
    }

    // The pump before the display lets a click that waits run its whole handler first.
    void queuedClickRunsBeforeTheDisplay()
    {
        Panel1Rig rig;
        rig.start();
        rig.forget();
        QPushButton* write = rig.button("btnWrite");
        // Posts the press and release while ReadBlock is still running, so they wait in the queue
        // until the panel next handles events. They have to be created with new, because postEvent
        // takes ownership of them and deletes them after delivery.
        rig.sdram.during = [&](const QString& call) {
            if (call != "ReadBlock(128, 0)")
                return;
            const QPointF at = write->rect().center();
            const QPointF global = write->mapToGlobal(at);
            QCoreApplication::postEvent(write, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                               Qt::LeftButton, Qt::LeftButton, {}));
            QCoreApplication::postEvent(write,
                                        new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                        Qt::LeftButton, Qt::NoButton, {}));
        };
        rig.click(rig.button("btnRead"));
        // The calls of the write stand between ReadBlock and the first GetValue: the waiting click
        // ran to its end before any value was fetched, and the read then carried on.
        QCOMPARE(rig.sdram.calls,
                 QStringList({"SetOffset(0)", "ReadBlock(128, 0)", "SetOffset(0)",
                              "SetIncrement(16)", "WriteBlock(-1600085856, 128, 0)"}) +
                     getValues(0, 32));
        QVERIFY(rig.dump()->isVisible());
        QVERIFY(rig.label("lblRead")->isVisible());
        // The dump covers the place of "Write Complete": never both on view.
        QVERIFY(!rig.label("lblComplete")->isVisible());
        QCOMPARE(rig.dumpRows().size(), 8);
    }

    void closedDuringThePumpEndsTheReadQuietly()
    {
        Panel1Rig rig;
        rig.start();
        rig.forget();
        rig.sdram.during = [&](const QString& call) {
            // A queued call does not close the window inside ReadBlock but when events are next
            // handled, after the call has returned. No GetValue may follow, as the component is
            // closed by then.
            if (call == "ReadBlock(128, 0)")
                QMetaObject::invokeMethod(rig.window.get(), &QWidget::close, Qt::QueuedConnection);
        };
        rig.click(rig.button("btnRead"));
        QCOMPARE(rig.sdram.calls, (QStringList{"SetOffset(0)", "ReadBlock(128, 0)", "CloseSdram"}));
        QVERIFY(rig.messages.messages.empty());
        QVERIFY(rig.endCodes.isEmpty());
    }

    // The window closes while the component is inside WriteBlock (asking whether to write):
    // the component is closed, but let go only once the call has returned.
    void closedInsideTheWriteReleasesAfterTheCall()
    {
        Panel1Rig rig;
        rig.start();
        rig.forget();
        // Starts at -1, a value the count does not take here, so the comparison with 0 also proves
        // that the hook ran.
        int releasedInside = -1;
        rig.sdram.during = [&](const QString& call) {
            if (!call.startsWith(QLatin1String("WriteBlock")))
                return;
            rig.window->close();
            releasedInside = rig.sdram.released;
        };
        rig.click(rig.button("btnWrite"));
        QCOMPARE(releasedInside, 0);
        QCOMPARE(rig.sdram.released, 1);
        QCOMPARE(rig.sdram.calls, (QStringList{"SetOffset(0)", "SetIncrement(16)",
                                               "WriteBlock(-1600085856, 128, 0)", "CloseSdram"}));
        // WriteBlock itself returned normally, but the window was closed meanwhile, so its result
        // is no longer reported.
        QVERIFY(!rig.label("lblComplete")->isVisible());
        QVERIFY(rig.messages.messages.empty());
    }

    // Numbers that cannot be handed on: a message naming the setting, no call, no change.
    void unusableNumbers_data()
    {
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        const QString outside4 =
            QStringLiteral("%1 cannot be used: times 4 it lies outside the 32-bit range "
                           "(-2147483648 to 2147483647).");
        const QString wide = QStringLiteral(
            "%1 cannot be used: it is wider than 32 bits (more than eight hexadecimal digits).");
        QTest::newRow("words 1e10, write") << Settings{"1e10", "A0A0A0A0", "0", "10"} << "btnWrite"
                                           << outside4.arg("Words to Transfer");
        QTest::newRow("words 1e10, read") << Settings{"1e10", "A0A0A0A0", "0", "10"} << "btnRead"
                                          << outside4.arg("Words to Transfer");
        // 536870912 * 4 = 2147483648, one more than the largest signed 32-bit number.
        QTest::newRow("words times 4 just past") << Settings{"536870912", "0", "-536870000", "1"}
                                                 << "btnWrite" << outside4.arg("Words to Transfer");
        QTest::newRow("pattern of nine digits")
            << Settings{"32", "A0A0A0A0A", "0", "10"} << "btnWrite" << wide.arg("Byte Pattern");
        QTest::newRow("increment of nine digits") << Settings{"32", "A0A0A0A0", "0", "100000000"}
                                                  << "btnWrite" << wide.arg("Pattern Increment");
        QTest::newRow("offset, write")
            << Settings{"32", "0", "-600000000", "1"} << "btnWrite" << outside4.arg("Word Offset");
        QTest::newRow("offset, read")
            << Settings{"32", "0", "-600000000", "1"} << "btnRead" << outside4.arg("Word Offset");
        // A Write reads its settings in one order and stops at the first it cannot use; a
        // Read passes over the pattern and the increment.
        QTest::newRow("pattern before offset") << Settings{"32", "A0A0A0A0A", "-600000000", "10"}
                                               << "btnWrite" << wide.arg("Byte Pattern");
        QTest::newRow("offset before increment") << Settings{"32", "0", "-600000000", "100000000"}
                                                 << "btnWrite" << outside4.arg("Word Offset");
        // The offset is usable here, and still no SetOffset is expected: all settings are
        // converted before the first call, so a bad one further on leaves the component untouched.
        QTest::newRow("increment before words") << Settings{"1e10", "0", "0", "100000000"}
                                                << "btnWrite" << wide.arg("Pattern Increment");
        QTest::newRow("read without pattern or increment")
            << Settings{"1e10", "A0A0A0A0A", "0", "100000000"} << "btnRead"
            << outside4.arg("Words to Transfer");
        // The offset itself fits: 536870900 * 4 = 2147483600. But 32 words make eight rows, and
        // the last would start at 2147483600 + 112 = 2147483712, past the top.
        QTest::newRow("dump addresses past the top")
            << Settings{"32", "0", "536870900", "1"} << "btnRead"
            << QStringLiteral("Word Offset cannot be used: the addresses of the dump would go "
                              "past 2147483647.");
    }
    void unusableNumbers()
    {
        QFETCH(Settings, settings);
        QFETCH(QString, button);
        QFETCH(QString, message);

        Panel1Rig rig;
        rig.start();
        // A read and then a write leave a known picture: the dump hidden and "Write Complete" on
        // view. The checks after the refused click look for exactly that, so a label changed too
        // early is noticed.
        rig.click(rig.button("btnRead"));
        rig.click(rig.button("btnWrite"));
        enter(rig, settings);
        // The byte array made by toLatin1() lives until the end of the whole statement, so the
        // pointer is valid throughout the lookup; keeping it in a variable for later would leave
        // it dangling.
        rig.click(rig.button(button.toLatin1().constData()));
        QCOMPARE(rig.sdram.calls, QStringList{});
        QCOMPARE(rig.messageTexts(), QStringList{message});
        QCOMPARE(rig.messages.messages[0].title, QStringLiteral("MemProbe"));
        QVERIFY(rig.label("lblComplete")->isVisible());
        QVERIFY(!rig.dump()->isVisible());
        QCOMPARE(rig.text("txtWords")->text(), settings.words);
        QCOMPARE(rig.text("txtOffset")->text(), settings.offset);

        // The program goes on: with usable numbers the same button works.
        enter(rig, Settings{});
        rig.click(rig.button(button.toLatin1().constData()));
        QVERIFY(!rig.sdram.calls.isEmpty());
        QVERIFY(rig.messages.messages.empty());
        QVERIFY(rig.endCodes.isEmpty());
    }

    void dumpAddressesJustInsideTheRange()
    {
        Panel1Rig rig;
        rig.start();
        // The counterpart of the refused dump: 12 words from byte 2147483600 take 48 bytes, and
        // the last of them is 2147483647, the largest address allowed. One word more would go past
        // it.
        enter(rig, Settings{"12", "0", "536870900", "1"}, Order::WordsFirst);
        rig.sdram.word = [](std::int32_t index) { return index; };
        rig.click(rig.button("btnRead"));
        QCOMPARE(rig.dumpRows(), (QStringList{"2147483600: 0 1 2 3", "2147483616: 4 5 6 7",
                                              "2147483632: 8 9 A B"}));
    }
};

// Supplies main() with the application object that widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in this source file and not in a header, and its
// slots could not be found and run without it.
QTEST_MAIN(TestBlockTransfer)
#include "tst_block_transfer.moc"
