/*
 * Drives the BAR choice and the offset and word boxes of panel1 on a scripted SDRAM, and compares
 * the component calls and message boxes in exact order. A test builds its own rig, scripts
 * refusals before start, and calls forget so that what start-up recorded does not count. It then
 * reads sdram.calls for the calls alone or log for calls and boxes merged. Offsets are entered in
 * words and reach the component in bytes, times 4. A change of the words box runs the range check
 * at once, while the offset box is checked when focus leaves it.
 */
#include "panel1_rig.h"

#include "kits/formkit/message_presenter.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

namespace {

// Shown when the rounded sum of offset and words is outside 1 to the size of the selected BAR, or
// when the word count is negative.
const QString kRange =
    QStringLiteral("Words to Transfer + Word Offset is outside the valid range.");
const QString kFailedOffset = QStringLiteral("Failed to change the offset");
// The BAR 0 choice shows this text for a refused offset; the check on leaving the offset box shows
// kFailedOffset instead.
const QString kIllegalForBar0 =
    QStringLiteral("Offset illegal for BAR 0 - Click OK for default value.");
const QString kBar0GivenUp = QStringLiteral(
    "BAR 0 could not be selected: the SDRAM refused it 3 times. BAR 1 is selected again.");

// Builds the form in which the rig logs a message, so that expected lists can mix boxes with
// calls.
QString box(const QString& text)
{
    return QStringLiteral("box: ") + text;
}

} // namespace

// The cases rest on two sizes: BAR 0 holds 256 words and BAR 1 holds 1048576. BAR 1 is the one
// selected after start, so a test of BAR 0 has to click its option first.
class TestBarAndRange : public QObject
{
    Q_OBJECT

private slots:
    void bar1ChoiceSelectsOnlyTheBar()
    {
        Panel1Rig rig;
        rig.start();
        rig.click(rig.radio("radioBar0"));
        // An offset that the range check would refuse, set without running it.
        rig.text("txtOffset")->setText(QStringLiteral("-100"));
        rig.forget();
        // Choosing BAR 1 neither sends the offset nor checks the range.
        rig.click(rig.radio("radioBar1"));
        // The offset was put in with setText, which moves no focus, so the click does not set off
        // the offset box's own check either.
        QCOMPARE(rig.sdram.calls, (QStringList{"SelectBar(1)"}));
        QVERIFY(rig.messages.messages.empty());
        // Choosing the option already chosen runs nothing.
        rig.click(rig.radio("radioBar1"));
        // Nothing was forgotten since the first click, so the unchanged list shows that the second
        // one added no call.
        QCOMPARE(rig.sdram.calls, (QStringList{"SelectBar(1)"}));
    }

    void bar0ChoiceSendsTheOffsetThenChecksTheRange()
    {
        Panel1Rig rig;
        rig.start();
        rig.text("txtOffset")->setText(QStringLiteral("12"));
        rig.forget();
        rig.click(rig.radio("radioBar0"));
        // 12 words are 48 bytes, and 12 + 32 = 44 words fit BAR 0's 256, so no box follows.
        QCOMPARE(rig.sdram.calls, (QStringList{"SelectBar(0)", "SetOffset(48)"}));
        QVERIFY(rig.messages.messages.empty());
        QVERIFY(rig.radio("radioBar0")->isChecked());
        QVERIFY(!rig.radio("radioBar1")->isChecked());
    }

    void bar0ChoiceWithTooManyWordsResetsBoth()
    {
        Panel1Rig rig;
        rig.start();
        // 300 words fit BAR 1, so setting them raises no message; they become too many only once
        // BAR 0 is chosen.
        rig.text("txtWords")->setText(QStringLiteral("300"));
        rig.forget();
        rig.click(rig.radio("radioBar0"));
        // The first SetOffset(0) sends the offset as it stands, and the second belongs to the
        // reset after the box.
        QCOMPARE(rig.log,
                 (QStringList{"SelectBar(0)", "SetOffset(0)", box(kRange), "SetOffset(0)"}));
        QCOMPARE(rig.text("txtWords")->text(), QStringLiteral("32"));
        QCOMPARE(rig.text("txtOffset")->text(), QStringLiteral("0"));
    }

    void bar0ChoiceWithARefusedOffset()
    {
        Panel1Rig rig;
        // Accepts only the base, so that the offset is refused but the reset to 0 goes through.
        rig.sdram.setOffsetStatus = [](std::int32_t offset) { return offset == 0 ? 1 : 0; };
        rig.start();
        rig.text("txtOffset")->setText(QStringLiteral("12"));
        rig.forget();
        rig.click(rig.radio("radioBar0"));
        QCOMPARE(rig.log, (QStringList{"SelectBar(0)", "SetOffset(48)", box(kIllegalForBar0),
                                       "SetOffset(0)"}));
        QCOMPARE(rig.messages.messages[0].title, QStringLiteral("MemProbe"));
        QCOMPARE(rig.text("txtOffset")->text(), QStringLiteral("0"));
        QVERIFY(rig.radio("radioBar0")->isChecked());
    }

    void offsetCheckAcceptedRunsTheRangeCheck()
    {
        Panel1Rig rig;
        rig.start();
        rig.click(rig.radio("radioBar0"));
        rig.forget();
        // 32 words at offset 240 is beyond BAR 0's 256 words.
        rig.typeOver(rig.text("txtOffset"), QStringLiteral("240"));
        // Typing an offset sends nothing by itself, unlike typing a word count; the Tab below
        // moves focus away and runs the check.
        QVERIFY(rig.sdram.calls.isEmpty());
        QTest::keyClick(rig.text("txtOffset"), Qt::Key_Tab);
        // 240 words are 960 bytes, which the component accepts. Only then does the range check
        // find 240 + 32 = 272 words, more than 256.
        QCOMPARE(rig.log, (QStringList{"SetOffset(960)", box(kRange), "SetOffset(0)"}));
        QCOMPARE(rig.text("txtOffset")->text(), QStringLiteral("0"));
    }

    void offsetCheckRefused()
    {
        Panel1Rig rig;
        rig.sdram.setOffsetStatus = [](std::int32_t) { return 0; };
        rig.start();
        rig.forget();
        // Beyond the window too, but a refused offset skips the range check.
        rig.typeOver(rig.text("txtOffset"), QStringLiteral("2000000"));
        rig.click(rig.button("btnHelp"));
        // Only the first three entries are compared, because the click on Help, which moves the
        // focus, may add its own after them.
        QCOMPARE(rig.log.mid(0, 3),
                 (QStringList{"SetOffset(8000000)", box(kFailedOffset), "SetOffset(0)"}));
        QCOMPARE(rig.messages.messages[0].title, QStringLiteral("MemProbe"));
        QCOMPARE(rig.text("txtOffset")->text(), QStringLiteral("0"));
        QCOMPARE(rig.text("txtWords")->text(), QStringLiteral("32"));
    }

    // A press on Write moves focus out of a refused offset, and the box opens before Write
    // gets the press; the release comes while the box is open, and Write never sees it. Write
    // is drawn up again once the box has closed, and nothing is written.
    void refusedOffsetLeavesWriteUp()
    {
        Panel1Rig rig;
        rig.sdram.setOffsetStatus = [](std::int32_t) { return 0; };
        rig.start();
        QPushButton* write = rig.button("btnWrite");
        // The mouse events go to the window and not to the button, so that Qt itself finds the
        // receiver and holds events back while a modal box is open.
        QWindow* window = rig.window->windowHandle();
        const QPoint onWrite = write->mapTo(rig.window.get(), write->rect().center());
        // This handler adds the box to the log itself, as the other tests that set onShow do.
        rig.messages.onShow = [&](const MessageRecorder::Message& m) {
            rig.log << QStringLiteral("box: ") + m.text;
            // The timer has to be queued before the box is shown, because showMessage returns only
            // after the box has closed. It fires in the box's own event loop, where the release
            // comes first and the box is accepted after it.
            QTimer::singleShot(0, [&] {
                QTest::mouseRelease(window, Qt::LeftButton, {}, onWrite);
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    box->accept();
            });
            // A real modal box is needed here, since merely recording the message would not keep
            // the release from Write.
            formkit::MessageBoxPresenter().showMessage(rig.window.get(), m.title, m.text);
        };
        rig.typeOver(rig.text("txtOffset"), QStringLiteral("2000000"));
        rig.forget();

        QTest::mousePress(window, Qt::LeftButton, {}, onWrite);
        // The reset to 0 is refused as well, since the script refuses every offset, but it raises
        // no second box.
        QCOMPARE(rig.log, (QStringList{"SetOffset(8000000)", box(kFailedOffset), "SetOffset(0)"}));
        // Polls while events are handled, so the button may also come up a little after the box
        // has closed.
        QTRY_VERIFY(!write->isDown());
        // The next click on Write is an ordinary one, whose write this component refuses.
        QTest::mouseClick(window, Qt::LeftButton, {}, onWrite);
        // Skips the three entries of the press. The write sends the offset first, now 0, and stops
        // at its refusal, so no WriteBlock appears. The handler above closes this box as well.
        QCOMPARE(rig.log.mid(3),
                 (QStringList{"SetOffset(0)", box(QStringLiteral("Bad offset - write aborted"))}));
    }

    // Only a move to another control of the window runs the lost-focus handler.
    void offsetCheckOnlyWhenFocusMovesWithinTheWindow()
    {
        Panel1Rig rig;
        rig.start();
        QLineEdit* offset = rig.text("txtOffset");
        rig.typeOver(offset, QStringLiteral("4"));
        rig.forget();

        // First case: focus goes to a box in another window. The offset box has to be the focus
        // widget again on return, still without a call.
        QWidget other;
        other.setWindowTitle(QStringLiteral("another window"));
        auto* otherBox = new QLineEdit(&other);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        otherBox->setFocus();
        QVERIFY(rig.sdram.calls.isEmpty());

        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
        QCOMPARE(QApplication::focusWidget(), offset);

        // Second case: a popup menu opened over the box takes the focus for a while.
        QMenu menu;
        menu.addAction(QStringLiteral("Copy"));
        menu.popup(offset->mapToGlobal(QPoint(2, 2)));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        menu.close();
        QVERIFY(rig.sdram.calls.isEmpty());

        // Third case: focus is dropped without any other control taking it.
        offset->setFocus();
        offset->clearFocus();
        QVERIFY(rig.sdram.calls.isEmpty());

        offset->setFocus();
        rig.click(rig.text("txtInc"));
        // Only the click on another box of the same window sends the offset, 4 * 4 = 16. The list
        // was not cleared since the start of the three cases, so it also shows that none of them
        // sent anything.
        QCOMPARE(rig.sdram.calls, (QStringList{"SetOffset(16)"}));
    }

    void rangeCheck_data()
    {
        QTest::addColumn<int>("bar");
        QTest::addColumn<QString>("offset");
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("refused");
        // Offset 32 and 224 words make 256, the last sum that fits; the next row is one word over.
        // The two BAR 1 rows do the same around 1048576.
        QTest::newRow("BAR 0 sum 256") << 0 << "32"
                                       << "224" << false;
        QTest::newRow("BAR 0 sum 257") << 0 << "32"
                                       << "225" << true;
        QTest::newRow("BAR 1 sum 1048576") << 1 << "1000"
                                           << "1047576" << false;
        QTest::newRow("BAR 1 sum 1048577") << 1 << "1000"
                                           << "1047577" << true;
        // A half goes down to 0 here, and a sum of 0 is refused: there has to be at least one
        // word.
        QTest::newRow("0.5 rounds to 0") << 1 << "0"
                                         << "0.5" << true;
        QTest::newRow("0.6 rounds to 1") << 1 << "0"
                                         << "0.6" << false;
        // 0.3 + 0.3 = 0.6 rounds to 1 and is accepted. Rounding each number first would give 0 + 0
        // and a refusal.
        QTest::newRow("sum rounded after adding") << 0 << "0.3"
                                                  << "0.3" << false;
        // -8 + 40 = 32, so a negative offset is accepted as long as the sum is in range.
        QTest::newRow("negative offset with enough words") << 1 << "-8"
                                                           << "40" << false;
        QTest::newRow("negative sum") << 1 << "-10"
                                      << "8" << true;
        // A word count below 0 is refused whatever the sum: no write or read can use it.
        QTest::newRow("negative words, large offset") << 1 << "100"
                                                      << "-20" << true;
        QTest::newRow("negative words in BAR 0") << 0 << "200"
                                                 << "-5" << true;
        // 10 - 0.1 = 9.9 would round to a valid 10, so the row shows that the sign is checked
        // before any rounding.
        QTest::newRow("words just below 0") << 1 << "10"
                                            << "-0.1" << true;
        // &H101 is 257, one more than BAR 0 holds.
        QTest::newRow("hex words") << 0 << "0"
                                   << "&H101" << true;
        // An empty box gets the range message, not one about a number that cannot be used.
        QTest::newRow("empty words") << 1 << "0"
                                     << "" << true;
    }
    // The offset has to be set first: setting it runs no check, while setting the words runs it
    // with whatever offset is there. A refused row also needs an offset that fits together with 32
    // words, as 200 + 32 = 232 does in BAR 0. Otherwise the reset to 32 would be refused in turn
    // and log a second box.
    void rangeCheck()
    {
        QFETCH(int, bar);
        QFETCH(QString, offset);
        QFETCH(QString, words);
        QFETCH(bool, refused);

        Panel1Rig rig;
        rig.start();
        if (bar == 0)
            rig.click(rig.radio("radioBar0"));
        rig.text("txtOffset")->setText(offset);
        rig.forget();
        rig.text("txtWords")->setText(words);
        if (refused) {
            QCOMPARE(rig.log, (QStringList{box(kRange), "SetOffset(0)"}));
            QCOMPARE(rig.text("txtWords")->text(), QStringLiteral("32"));
            QCOMPARE(rig.text("txtOffset")->text(), QStringLiteral("0"));
        } else {
            QVERIFY(rig.log.isEmpty());
            QCOMPARE(rig.text("txtWords")->text(), words);
            QCOMPARE(rig.text("txtOffset")->text(), offset);
        }
    }

    void everyKeystrokeIsChecked()
    {
        Panel1Rig rig;
        rig.start();
        rig.click(rig.radio("radioBar0"));
        rig.forget();
        QLineEdit* words = rig.text("txtWords");
        // The first key replaces the selected text in one change, so the box is never empty in
        // between, which would be refused.
        rig.typeOver(words, QStringLiteral("3"));
        rig.typeOver(words, QStringLiteral("30"));
        QVERIFY(rig.log.isEmpty());
        QCOMPARE(words->text(), QStringLiteral("30"));
        // Appends to the 30 already there, which makes 300.
        QTest::keyClicks(words, QStringLiteral("0"));
        QCOMPARE(rig.log, (QStringList{box(kRange), "SetOffset(0)"}));
        QCOMPARE(words->text(), QStringLiteral("32"));
    }

    void typing300IsRefusedAtTheThirdKeystroke()
    {
        Panel1Rig rig;
        rig.start();
        rig.click(rig.radio("radioBar0"));
        QLineEdit* words = rig.text("txtWords");
        words->setFocus();
        words->selectAll();
        rig.forget();
        QStringList seen;
        // Notes what the words box holds while the message is up: the refused text is still there,
        // and the reset comes after the box.
        rig.messages.onShow = [&](const MessageRecorder::Message& m) {
            seen << words->text();
            rig.log << box(m.text);
        };
        QTest::keyClicks(words, QStringLiteral("300"));
        QCOMPARE(seen, QStringList{"300"});
        QCOMPARE(rig.log, (QStringList{box(kRange), "SetOffset(0)"}));
        QCOMPARE(words->text(), QStringLiteral("32"));
    }

    void emptyingTheWordsBoxRestores32()
    {
        Panel1Rig rig;
        rig.start();
        rig.forget();
        QLineEdit* words = rig.text("txtWords");
        words->setFocus();
        words->selectAll();
        QTest::keyClick(words, Qt::Key_Backspace);
        // Putting 32 back runs the check again, but 32 + 0 fits, so there is only one box.
        QCOMPARE(rig.log, (QStringList{box(kRange), "SetOffset(0)"}));
        QCOMPARE(words->text(), QStringLiteral("32"));
        QCOMPARE(rig.text("txtOffset")->text(), QStringLiteral("0"));
    }

    // Resetting the words to "32" runs the check again, nested, on the old offset: with an
    // accepted offset beyond the window the message shows twice and the nested run sends
    // its SetOffset(0) before the outer one.
    void nestedRerunShowsTheMessageTwice()
    {
        Panel1Rig rig;
        rig.start();
        // The count must differ from 32, or the reset would leave the text unchanged and no second
        // check would run.
        rig.typeOver(rig.text("txtWords"), QStringLiteral("10"));
        rig.forget();
        QStringList offsetsSeen;
        rig.messages.onShow = [&](const MessageRecorder::Message& m) {
            offsetsSeen << rig.text("txtWords")->text() + "+" + rig.text("txtOffset")->text();
            rig.log << box(m.text);
        };
        rig.typeOver(rig.text("txtOffset"), QStringLiteral("1048570"));
        QTest::keyClick(rig.text("txtOffset"), Qt::Key_Tab);
        // The offset is 1048570 * 4 = 4194280 bytes. 1048570 + 10 is over 1048576, and after the
        // reset of the words so is 1048570 + 32, hence the second box.
        QCOMPARE(rig.log, (QStringList{"SetOffset(4194280)", box(kRange), box(kRange),
                                       "SetOffset(0)", "SetOffset(0)"}));
        // The nested run still sees the old offset, because the words are reset before it.
        QCOMPARE(offsetsSeen, (QStringList{"10+1048570", "32+1048570"}));
        QCOMPARE(rig.text("txtWords")->text(), QStringLiteral("32"));
        QCOMPARE(rig.text("txtOffset")->text(), QStringLiteral("0"));
    }

    // A refused BAR 0 is asked for again, nested, up to three times; then the window says so
    // and goes back to BAR 1, and each run goes on with the offset and range steps.
    void refusedBar0IsAskedThreeTimesThenBar1()
    {
        Panel1Rig rig;
        rig.sdram.selectBarStatus = [](std::int32_t bar) { return bar == 0 ? 0 : 1; };
        rig.start();
        rig.text("txtOffset")->setText(QStringLiteral("3"));
        rig.forget();
        rig.click(rig.radio("radioBar0"));
        // The third refusal brings the message and the return to BAR 1. Then the three runs
        // unwind, each sending the offset, 3 * 4 = 12, and finding 3 + 32 words in range.
        QCOMPARE(rig.log,
                 (QStringList{"SelectBar(0)", "SelectBar(0)", "SelectBar(0)", box(kBar0GivenUp),
                              "SelectBar(1)", "SetOffset(12)", "SetOffset(12)", "SetOffset(12)"}));
        QCOMPARE(rig.messages.messages[0].title, QStringLiteral("MemProbe"));
        QVERIFY(rig.radio("radioBar1")->isChecked());
        QVERIFY(!rig.radio("radioBar0")->isChecked());

        // The range checks that followed used BAR 1's size, and BAR 0 can be tried again.
        rig.forget();
        // 1000 words would be refused with BAR 0's size, so the silence shows that BAR 1's is
        // used.
        rig.text("txtWords")->setText(QStringLiteral("1000"));
        QVERIFY(rig.log.isEmpty());
        rig.click(rig.radio("radioBar0"));
        // Again three requests, so the count of tries starts afresh with each choice.
        QCOMPARE(rig.sdram.count("SelectBar(0)"), 3);
    }

    void bar0AcceptedOnTheSecondTry()
    {
        Panel1Rig rig;
        int asked = 0;
        rig.sdram.selectBarStatus = [&](std::int32_t bar) {
            // asked counts only requests for BAR 0, since the right side of && is not evaluated
            // for another bar. The first request is refused and later ones are accepted.
            return bar == 0 && ++asked == 1 ? 0 : 1;
        };
        rig.start();
        rig.forget();
        rig.click(rig.radio("radioBar0"));
        // The nested run sends the offset after its accepted try, and the outer run then sends it
        // once more.
        QCOMPARE(rig.log,
                 (QStringList{"SelectBar(0)", "SelectBar(0)", "SetOffset(0)", "SetOffset(0)"}));
        QVERIFY(rig.radio("radioBar0")->isChecked());
    }

    void refusedBar0ThenARefusedOffset()
    {
        Panel1Rig rig;
        rig.sdram.selectBarStatus = [](std::int32_t bar) { return bar == 0 ? 0 : 1; };
        rig.sdram.setOffsetStatus = [](std::int32_t offset) { return offset == 0 ? 1 : 0; };
        rig.start();
        rig.text("txtOffset")->setText(QStringLiteral("5"));
        rig.forget();
        rig.click(rig.radio("radioBar0"));
        // The innermost run resets the offset, so the outer runs send the base.
        QCOMPARE(rig.log,
                 (QStringList{"SelectBar(0)", "SelectBar(0)", "SelectBar(0)", box(kBar0GivenUp),
                              "SelectBar(1)", "SetOffset(20)", box(kIllegalForBar0), "SetOffset(0)",
                              "SetOffset(0)", "SetOffset(0)"}));
        QCOMPARE(rig.text("txtOffset")->text(), QStringLiteral("0"));
    }

    // Numbers that cannot be handed on: a clear message, no call, nothing changed.
    void unusableNumbersInTheChecks()
    {
        Panel1Rig rig;
        rig.start();
        rig.forget();
        QLineEdit* offset = rig.text("txtOffset");
        // 600000000 * 4 = 2400000000 is above 2147483647, so no byte offset can be passed on.
        rig.typeOver(offset, QStringLiteral("600000000"));
        QTest::keyClick(offset, Qt::Key_Tab);
        QCOMPARE(rig.log, (QStringList{box("Word Offset cannot be used: times 4 it lies outside "
                                           "the 32-bit range (-2147483648 to 2147483647).")}));
        // Unlike a refused range, the text stays as typed and no SetOffset(0) follows.
        QCOMPARE(offset->text(), QStringLiteral("600000000"));

        rig.forget();
        rig.click(rig.radio("radioBar0"));
        // The bar is still selected; the run stops at the offset, with one message and no range
        // check after it.
        QCOMPARE(rig.sdram.calls, (QStringList{"SelectBar(0)"}));
        QCOMPARE(rig.messages.messages.size(), std::size_t(1));
        QCOMPARE(offset->text(), QStringLiteral("600000000"));

        rig.forget();
        offset->setText(QStringLiteral("0"));
        // The texts on the way, 1, 1e and 1e1, raise no message; only the last key takes the sum
        // out of range.
        rig.typeOver(rig.text("txtWords"), QStringLiteral("1e10"));
        QCOMPARE(rig.log, (QStringList{box("Words to Transfer + Word Offset cannot be used: the "
                                           "sum lies outside the 32-bit range (-2147483648 to "
                                           "2147483647).")}));
        QCOMPARE(rig.text("txtWords")->text(), QStringLiteral("1e10"));

        rig.forget();
        // Nine hexadecimal digits are refused for their width, with a message about the words
        // alone and not about the sum.
        rig.text("txtWords")->setText(QStringLiteral("&H123456789"));
        QCOMPARE(rig.log, (QStringList{box("Words to Transfer cannot be used: it is wider than "
                                           "32 bits (more than eight hexadecimal digits).")}));
        QVERIFY(rig.endCodes.isEmpty());
    }
};

// These tests show real widgets and move focus, so they need the QApplication that this macro
// creates.
QTEST_MAIN(TestBarAndRange)
#include "tst_bar_and_range.moc"
