#include "panel1_rig.h"

#include "kits/formkit/handler_guard.h"
#include "kits/formkit/message_presenter.h"
#include "kits/formkit/units.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

using formkit::twipsToPixels;

// Qt Test runs the private slots as test functions; a slot whose name ends in _data fills the
// table for the slot without that ending, which then runs once per row. A failed QCOMPARE or
// QVERIFY returns from the function it stands in, so later checks may rely on earlier ones.
class TestPanel1Window : public QObject
{
    Q_OBJECT

private slots:
    // A message raised by the component while the window loads (a device that cannot be
    // opened, told from inside OpenSdram) is a box over the window, centred on it: the window
    // is on the screen by then.
    void startUpMessageStandsOverTheWindow()
    {
        // Declared before the window, as the presenter is, so both outlive it: the factory and the
        // hook hold the script by reference, and the window is given a plain pointer to the
        // presenter.
        SdramScript script;
        script.openStatus = 0;
        // The hook also runs for later calls such as SelectBar(1), hence the test on the name. A
        // second box would hang the test, because the timer below accepts only one.
        script.during = [&script](const QString& call) {
            if (call.startsWith(QLatin1String("OpenSdram")))
                script.messageHandler("The device cannot be opened.", "PCI SDRAM");
        };
        formkit::MessageBoxPresenter messages;
        Panel1Deps deps;
        deps.createSdram = [&script](const Panel1Deps::AskUser&) {
            return std::make_unique<RecordingSdram>(script);
        };
        deps.messages = &messages;
        deps.endProgram = [](int) {};
        panel1 window(std::move(deps));
        // Filled in while the box is open and compared after load() returns, when the box is
        // closed. A QCOMPARE inside the lambda would only leave the lambda and let the test go on.
        QWidget* parent = nullptr;
        bool windowShown = false;
        QPoint offCentre;
        QString text;
        // Has to be queued before load(): the box is modal and runs its own event loop, and this
        // timer fires inside that loop. Without accept() the box would stay open and load() would
        // not return.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                parent = box->parentWidget();
                windowShown = window.isVisible();
                offCentre = box->frameGeometry().center() - window.frameGeometry().center();
                text = box->text();
                box->accept();
            }
        });
        window.load();
        // Compared first because it also proves that a box was found: with none, the text stays
        // empty and the test stops here.
        QCOMPARE(text, QStringLiteral("The device cannot be opened."));
        QCOMPARE(parent, &window);
        QVERIFY(windowShown);
        // QRect::center() rounds to whole pixels, so a small difference is allowed. The sum of
        // both distances counts: (1,1) passes, (2,1) does not.
        QVERIFY2(offCentre.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
    }

    void controls_data()
    {
        // The order and types of the columns must match the values streamed in by row(). The table
        // gives position and size in twips, and controls() converts them to pixels before
        // comparing.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("twips");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QString>("family");
        QTest::addColumn<double>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("visible");

        const int r = Qt::AlignRight, l = Qt::AlignLeft, c = Qt::AlignHCenter;
        // Streams one control in column order. The name serves twice, as the row's label in the
        // test output and as the object name to look up.
        auto row = [](const char* name, const char* caption, QRect twips, int alignment,
                      const char* family, double points, bool bold, bool visible) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(caption)
                                << twips << alignment << QString::fromLatin1(family) << points
                                << bold << visible;
        };
        row("lblBytes", "Words to Transfer", {0, 240, 2052, 252}, r, "Arial", 10.2, true, true);
        row("txtWords", "32", {2160, 240, 1092, 288}, r, "MS Sans Serif", 7.8, false, true);
        row("btnRead", "Read", {3720, 240, 1212, 372}, c, "Arial Black", 7.8, false, true);
        row("btnWrite", "Write", {5400, 240, 1212, 372}, c, "Arial Black", 7.8, false, true);
        row("lblPatter", "Byte Pattern", {360, 600, 1692, 252}, r, "Arial", 10.2, true, true);
        row("txtPattern", "A0A0A0A0", {2160, 600, 1092, 288}, r, "MS Sans Serif", 7.8, false, true);
        row("radioBar0", "BAR 0", {3840, 720, 852, 252}, l, "Arial", 7.8, true, true);
        row("radioBar1", "BAR 1", {5640, 720, 852, 252}, l, "Arial", 7.8, true, true);
        row("lblOffset", "Word Offset", {240, 960, 1812, 252}, r, "Arial", 10.2, true, true);
        row("txtOffset", "0", {2160, 960, 1092, 288}, r, "MS Sans Serif", 7.8, false, true);
        // Hidden controls have rows as well: findChild finds them whether shown or not, so their
        // place, font and text are checked like the others.
        row("btnShow", "Display", {3960, 1080, 1212, 372}, c, "MS Sans Serif", 7.8, false, false);
        row("btnHelp", "Help", {5400, 1080, 1212, 372}, c, "Arial Black", 7.8, false, true);
        row("Label1", "Pattern Increment", {0, 1320, 2052, 252}, r, "Arial", 10.2, true, true);
        row("txtInc", "10", {2160, 1320, 1092, 288}, r, "MS Sans Serif", 7.8, false, true);
        row("Label2", "(Hex)", {3360, 1320, 1812, 252}, l, "Arial", 10.2, true, true);
        row("txtShow", "", {720, 1920, 5892, 2172}, l, "Courier New", 10.2, true, false);
        row("lblComplete", "Write Complete", {1320, 2760, 4692, 252}, c, "Arial", 10.2, true,
            false);
        row("lblRead", "Maximum 1024 32-bit words displayed", {1080, 4200, 5292, 252}, c, "Arial",
            7.8, true, false);
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QRect, twips);
        QFETCH(int, alignment);
        QFETCH(QString, family);
        QFETCH(double, points);
        QFETCH(bool, bold);
        QFETCH(bool, visible);

        Panel1Rig rig;
        rig.start();
        auto* w = rig.window->findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(w->geometry(), twipsToPixels(twips.x(), twips.y(), twips.width(), twips.height()));
        // The design's face is asked for; an installed stand-in may lead it.
        const QStringList faces = w->font().families();
        QVERIFY2(faces.contains(family), qPrintable(faces.join(u',')));
        // On a machine that has the design's face no substitute may come before it; elsewhere it
        // is enough that the face is somewhere in the list.
        if (QFontDatabase::families().contains(family))
            QCOMPARE(faces.first(), family);
        QCOMPARE(w->font().pointSizeF(), points);
        QCOMPARE(w->font().bold(), bold);
        // isVisible() is true only if the window itself is shown too, so this column also depends
        // on start() having shown it.
        QCOMPARE(w->isVisible(), visible);

        // Stays at -1 for a widget of a kind not handled below, which makes the alignment check
        // fail instead of passing unnoticed.
        int horizontal = -1;
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            shown = label->text();
            // The mask drops the vertical bits: AlignRight with AlignVCenter is 0x82, and only
            // 0x02 is left to compare with the table.
            horizontal = int(label->alignment() & Qt::AlignHorizontal_Mask);
        } else if (auto* box = qobject_cast<QLineEdit*>(w)) {
            shown = box->text();
            horizontal = int(box->alignment() & Qt::AlignHorizontal_Mask);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            shown = button->text();
            // Push buttons centre their caption; option buttons put it to the right of the dot.
            horizontal =
                qobject_cast<QRadioButton*>(w) ? int(Qt::AlignLeft) : int(Qt::AlignHCenter);
        } else if (auto* dump = qobject_cast<QPlainTextEdit*>(w)) {
            shown = dump->toPlainText();
            horizontal = int(Qt::AlignLeft);
            QCOMPARE(dump->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        }
        QCOMPARE(shown, caption);
        QCOMPARE(horizontal, alignment);
    }

    void windowTitledWithTheBuildVersionFixedSizeNoMaximize()
    {
        Panel1Rig rig;
        rig.start();
        panel1* w = rig.window.get();
        QCOMPARE(w->windowTitle(), QStringLiteral("SDRAM Demo Version 2.0.1"));
        // size() leaves out the frame and title bar, so 7224 by 4464 twips is the area inside
        // them.
        QCOMPARE(w->size(), QSize(formkit::twipsToPixelsX(7224), formkit::twipsToPixelsY(4464)));
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w->windowFlags() & Qt::WindowCloseButtonHint);
        QCOMPARE(w->palette().color(QPalette::Window),
                 formkit::toQColor(formkit::SystemColor::InactiveBorder));
        QVERIFY(rig.radio("radioBar1")->isChecked());
        QVERIFY(!rig.radio("radioBar0")->isChecked());
    }

    void startUpOpensThenSelectsBar1AndNothingElse()
    {
        Panel1Rig rig;
        rig.start();
        QCOMPARE(rig.sdram.created, 1);
        // The whole list is compared, so a second open, a SelectBar(0) before it or an early
        // SetOffset would fail here. The tests of failing calls rely on this: SetOffset(0) is
        // first sent when a button is clicked.
        QCOMPARE(rig.sdram.calls, (QStringList{"OpenSdram", "SelectBar(1)"}));
        QVERIFY(rig.messages.messages.empty());
        for (const char* name : {"btnRead", "btnWrite", "radioBar0", "radioBar1"})
            QVERIFY2(rig.window->findChild<QWidget*>(name)->isEnabled(), name);
    }

    void focusStartsInWordsAndTabFollowsTheOrder()
    {
        Panel1Rig rig;
        rig.start();
        QCOMPARE(QApplication::focusWidget(), rig.text("txtWords"));
        QStringList visited;
        // Eight presses go once round the whole chain: the last one must come back to txtWords,
        // where the focus began. The key goes to whichever widget holds the focus at that moment.
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        // The option pair is one stop, at the selected option; hidden controls are skipped.
        QCOMPARE(visited, (QStringList{"btnRead", "btnWrite", "txtPattern", "radioBar1",
                                       "txtOffset", "btnHelp", "txtInc", "txtWords"}));
    }

    void helpMessage()
    {
        Panel1Rig rig;
        rig.start();
        // Drops the start-up calls, so the empty call list at the end shows that Help by itself
        // asks nothing of the component.
        rig.forget();
        rig.click(rig.button("btnHelp"));
        QCOMPARE(rig.messages.messages.size(), std::size_t(1));
        QCOMPARE(rig.messages.messages[0].title, QStringLiteral("MemProbe"));
        QCOMPARE(rig.messages.messages[0].text,
                 QStringLiteral("Read/Write from Velmora SDRAM\r\n\r\n"
                                "  Words to transfer:  32-bit words to read/write\r\n"
                                "  Byte Pattern: start value to write\r\n"
                                "  Word Offset:  begin read/write at this offset from SDRAM "
                                "base address\r\n"
                                "  Pattern Increment: increment each word by this hex value\r\n"
                                "  Read/Write:  Perform the specified operation"));
        QVERIFY(rig.sdram.calls.isEmpty());
    }

    void displayMessageTitledWithItsSource()
    {
        Panel1Rig rig;
        rig.start();
        // The window has to have installed its handler by the end of start-up, since the next line
        // calls it. Its arguments are the text, then the source, and the source becomes the title.
        QVERIFY(rig.sdram.messageHandler);
        rig.sdram.messageHandler("Block refused", "SDRAM driver");
        QCOMPARE(rig.messages.messages.size(), std::size_t(1));
        QCOMPARE(rig.messages.messages[0].title, QStringLiteral("SDRAM driver"));
        QCOMPARE(rig.messages.messages[0].text, QStringLiteral("Block refused"));
    }

    void closingCallsCloseSdramOnce()
    {
        Panel1Rig rig;
        rig.start();
        rig.window->close();
        QCOMPARE(rig.sdram.calls.last(), QStringLiteral("CloseSdram"));
        // A second close and then the destructor are two more chances to send CloseSdram again;
        // the count has to stay at 1. An ordinary close also reports no exit code.
        rig.window->close();
        rig.window.reset();
        QCOMPARE(rig.sdram.count("CloseSdram"), 1);
        QVERIFY(rig.endCodes.isEmpty());
    }

    void messageRaisedInsideCloseSdramIsShown_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<int>>("endCodes");
        // An empty failing text matches no call, so this row closes the window normally. In the
        // next row the 10 in txtInc is read as hex, giving SetIncrement(16), and the fatal report
        // must come before the late message.
        QTest::newRow("at the close") << "" << QStringList{"SDRAM driver"} << QList<int>{};
        QTest::newRow("at a fatal end")
            << "SetIncrement(16)" << QStringList{"MemProbe", "SDRAM driver"} << QList<int>{1};
    }
    void messageRaisedInsideCloseSdramIsShown()
    {
        QFETCH(QString, failing);
        QFETCH(QStringList, titles);
        QFETCH(QList<int>, endCodes);
        Panel1Rig rig;
        rig.sdram.fails = [&](const QString& call) { return call == failing; };
        // Delivered later, from the event loop, as the component's messages are.
        rig.sdram.during = [&](const QString& call) {
            if (call != QLatin1String("CloseSdram"))
                return;
            // Queued on the window, so it runs when events are next processed and is dropped if
            // the window is destroyed first. In the row that closes the window the test itself
            // processes no events afterwards, so the message is recorded only if it is delivered
            // during the close.
            QMetaObject::invokeMethod(
                rig.window.get(),
                [&] { rig.sdram.messageHandler("3 writes were still pending", "SDRAM driver"); },
                Qt::QueuedConnection);
        };
        rig.start();
        if (failing.isEmpty())
            rig.window->close();
        else
            rig.click(rig.button("btnWrite"));
        QStringList shown;
        for (const auto& m : rig.messages.messages)
            shown << m.title;
        QCOMPARE(shown, titles);
        // back() needs at least one message; the comparison of titles above has already ensured
        // that.
        QCOMPARE(rig.messages.messages.back().text, QStringLiteral("3 writes were still pending"));
        QCOMPARE(rig.endCodes, endCodes);
        QCOMPARE(rig.sdram.count("CloseSdram"), 1);
    }

    void closeRequestedFromOutsideEndsWithItsExitCode()
    {
        Panel1Rig rig;
        rig.start();
        // Unlike an ordinary close, which leaves endCodes empty, a requested one passes its code
        // on unchanged: 130 in, 130 out.
        rig.window->requestClose(130);
        QCOMPARE(rig.sdram.count("CloseSdram"), 1);
        QCOMPARE(rig.endCodes, QList<int>{130});
        QVERIFY(!rig.window->isVisible());
    }

    void noSdramAccess()
    {
        Panel1Rig rig;
        rig.sdram.openStatus = 0;
        rig.start();
        QCOMPARE(rig.window->windowTitle(), QStringLiteral("SDRAM Demo Version 2.0.1"));
        // A failed open disables only the controls that would reach the memory. The text boxes and
        // Help stay usable, SelectBar(1) is still sent and no message is shown.
        for (const char* name : {"btnRead", "btnWrite", "radioBar0", "radioBar1"})
            QVERIFY2(!rig.window->findChild<QWidget*>(name)->isEnabled(), name);
        QVERIFY(rig.text("txtWords")->isEnabled());
        QVERIFY(rig.text("txtOffset")->isEnabled());
        QVERIFY(rig.button("btnHelp")->isEnabled());
        QVERIFY(rig.radio("radioBar1")->isChecked());
        QCOMPARE(rig.sdram.calls, (QStringList{"OpenSdram", "SelectBar(1)"}));
        QVERIFY(rig.messages.messages.empty());

        // The checks behind the text boxes still reach the component.
        rig.forget();
        // The box counts words and the component takes bytes: 8 words become SetOffset(32) when
        // Tab leaves the box.
        rig.typeOver(rig.text("txtOffset"), QStringLiteral("8"));
        QTest::keyClick(rig.text("txtOffset"), Qt::Key_Tab);
        QCOMPARE(rig.sdram.calls, (QStringList{"SetOffset(32)"}));
        rig.forget();
        // With the offset at 8 the sum is 2000008, beyond the 1048576 words of BAR 1. Shorter
        // beginnings, up to 200000, still fit, so one message is right even if the check runs at
        // each key. The reset sends SetOffset(0).
        rig.typeOver(rig.text("txtWords"), QStringLiteral("2000000"));
        QCOMPARE(rig.messageTexts(),
                 (QStringList{"Words to Transfer + Word Offset is outside the valid range."}));
        QCOMPARE(rig.sdram.calls, (QStringList{"SetOffset(0)"}));

        rig.window->close();
        QCOMPARE(rig.sdram.count("CloseSdram"), 1);
    }

    // A failed call, wherever it happens, gives the fatal report and ends the program in
    // order: CloseSdram once (its own failure ignored), then the end.
    void failedCallEndsTheProgram_data()
    {
        // The failing text must match the recorded call exactly, arguments included. An empty
        // action means that the failure comes during start-up and nothing is clicked.
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("action");
        QTest::newRow("OpenSdram") << "OpenSdram"
                                   << "";
        QTest::newRow("SelectBar at start-up") << "SelectBar(1)"
                                               << "";
        QTest::newRow("SelectBar(0)") << "SelectBar(0)"
                                      << "radioBar0";
        QTest::newRow("SetOffset in a write") << "SetOffset(0)"
                                              << "btnWrite";
        QTest::newRow("SetIncrement") << "SetIncrement(16)"
                                      << "btnWrite";
        // The pattern A0A0A0A0 as a signed 32-bit number is -1600085856, and 32 words are 128
        // bytes.
        QTest::newRow("WriteBlock") << "WriteBlock(-1600085856, 128, 0)"
                                    << "btnWrite";
        QTest::newRow("ReadBlock") << "ReadBlock(128, 0)"
                                   << "btnRead";
        // Fails at the fourth word, so the loop that fetches the words has to stop in the middle.
        QTest::newRow("GetValue") << "GetValue(3)"
                                  << "btnRead";
    }
    void failedCallEndsTheProgram()
    {
        QFETCH(QString, failing);
        QFETCH(QString, action);

        // Each row runs twice, the second time with CloseSdram failing as well. The result must be
        // the same: one report, about the first failure, and one exit code.
        for (const bool closeFailsToo : {false, true}) {
            Panel1Rig rig;
            rig.sdram.fails = [&](const QString& call) {
                return call == failing || (closeFailsToo && call == "CloseSdram");
            };
            rig.start();
            if (!action.isEmpty())
                rig.click(rig.window->findChild<QWidget*>(action));

            QCOMPARE(rig.sdram.calls.last(), QStringLiteral("CloseSdram"));
            // The failing call stands directly before CloseSdram, so nothing was sent in between.
            // If OpenSdram fails, the list is just those two: the close is sent even then.
            QCOMPARE(rig.sdram.calls[rig.sdram.calls.size() - 2], failing);
            QCOMPARE(rig.messages.messages.size(), std::size_t(1));
            QCOMPARE(rig.messages.messages[0].title, QStringLiteral("MemProbe"));
            QCOMPARE(rig.messages.messages[0].text,
                     formkit::fatalErrorText(
                         {SdramScript::kErrorCode, SdramScript::errorDescription(failing)}));
            QCOMPARE(rig.endCodes, QList<int>{1});

            // Nothing more reaches the component, not even at the close that follows.
            const QStringList before = rig.sdram.calls;
            rig.click(rig.button("btnRead"));
            rig.window->close();
            QCOMPARE(rig.sdram.calls, before);
            QCOMPARE(rig.sdram.count("CloseSdram"), 1);
        }
    }

    // The opposite of the case above: with no earlier failure to report, a failing CloseSdram is
    // itself the fatal error and gives exit code 1.
    void failedCloseAtUnloadIsReported()
    {
        Panel1Rig rig;
        rig.sdram.fails = [](const QString& call) { return call == "CloseSdram"; };
        rig.start();
        rig.window->close();
        QCOMPARE(rig.sdram.count("CloseSdram"), 1);
        QCOMPARE(rig.messages.messages.size(), std::size_t(1));
        QCOMPARE(rig.messages.messages[0].text,
                 formkit::fatalErrorText(
                     {SdramScript::kErrorCode, SdramScript::errorDescription("CloseSdram")}));
        QCOMPARE(rig.endCodes, QList<int>{1});
    }

    void componentThatCannotBeCreated()
    {
        Panel1Rig rig;
        // The factory fails, so no component exists and no call can be recorded. The close at the
        // end has nothing to close and must not add a second report.
        rig.creationFails = true;
        rig.start();
        QCOMPARE(rig.sdram.created, 0);
        QCOMPARE(rig.messages.messages.size(), std::size_t(1));
        QCOMPARE(rig.messages.messages[0].title, QStringLiteral("MemProbe"));
        QCOMPARE(rig.messages.messages[0].text,
                 formkit::fatalErrorText({429, QStringLiteral("Cannot create the component")}));
        QCOMPARE(rig.endCodes, QList<int>{1});
        rig.window->close();
        QVERIFY(rig.messages.messages.size() == 1);
    }

    // A failure in a handler nested inside another: the outer one calls nothing more.
    void failureInANestedRunEndsTheOuterQuietly()
    {
        Panel1Rig rig;
        rig.start();
        rig.typeOver(rig.text("txtWords"), QStringLiteral("10"));
        rig.forget();
        rig.sdram.fails = [](const QString& call) { return call == "SetOffset(0)"; };
        // Offset accepted, but 10 + 1048570 is beyond BAR 1: the range check resets the words,
        // its nested run fails on SetOffset(0), and the outer run must not send it again.
        rig.typeOver(rig.text("txtOffset"), QStringLiteral("1048570"));
        QTest::keyClick(rig.text("txtOffset"), Qt::Key_Tab);
        // 1048570 words are 4194280 bytes, still inside BAR 1, so the offset alone is accepted.
        // Only the sum, 1048580, exceeds 1048576. A second SetOffset(0) before CloseSdram would
        // mean the outer run had carried on.
        QCOMPARE(rig.sdram.calls,
                 (QStringList{"SetOffset(4194280)", "SetOffset(0)", "CloseSdram"}));
        const QString range =
            QStringLiteral("Words to Transfer + Word Offset is outside the valid range.");
        QCOMPARE(rig.messageTexts().mid(0, 2), (QStringList{range, range}));
        // The third message is the fatal report. It comes once, although two handler runs were
        // active when the call failed.
        QCOMPARE(rig.messageTexts().size(), 3);
        QCOMPARE(rig.endCodes, QList<int>{1});
    }
};

// Supplies main() with a QApplication. The moc output is included below because a class with
// Q_OBJECT is defined in this source file.
QTEST_MAIN(TestPanel1Window)
#include "tst_panel1_window.moc"
