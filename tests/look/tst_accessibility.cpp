/*
 * Checks what assistive technology and the Tab key find in the programs' windows: names, roles and
 * values read through QAccessible, text contrast, and the order of keyboard focus. Rigs build the
 * windows on scripted boards, ports and clocks. A test typically changes the board or clicks a
 * button, then compares the value a widget reports with the state it should picture. Two helpers
 * read the accessible text, and tabChain walks the focus. Since a click on a test button returns
 * only when that test has finished, values from the middle of a run are collected by callbacks
 * scheduled on the rig's clock beforehand.
 */
#include "accessibility_walk.h"
#include "panel1_rig.h"
#include "panel_rig.h"

#include "components/virtual_board/bench/bench_window.h"
#include "components/virtual_board/bench/virtual_bench.h"
#include "components/virtual_sdram/bench/bench_window.h"
#include "components/virtual_sdram/model/sdram_model.h"
#include "kits/formkit/named_combo_box.h"
#include "kits/programkit_core/timing.h"
#include "look_checks.h"
#include "windows/korvel_panel/korvel_panel.h"
#include "windows/test_details/details_window.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using Op = BoardScript::Op;

namespace {

// A widget without an interface gives a marker text rather than an empty string, so a failed
// comparison says what was wrong.
QString accessible(QWidget* w, QAccessible::Text text)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(text) : QStringLiteral("<no interface>");
}

QString valueOf(QWidget* w)
{
    return accessible(w, QAccessible::Value);
}

// Names a window together with the state it is checked in, so one window can fill several data
// rows.
enum class Window
{
    Panel,
    PanelWithoutBoard,
    Korvel,
    Sdram,
    SdramAfterRead,
    BoardBench,
    SdramBench,
    Details
};

// The details window as --details shows it, with a port list and its board calls.
struct DetailsRig
{
    // Constant clocks keep the board call times the same on each run. The feed and the log are
    // declared before the window, which is given pointers to them, so they are destroyed after it.
    details::DetailsFeed feed{nullptr, [] { return 1.0; },
                              [] { return QDateTime::currentDateTimeUtc(); }};
    calllog::BoardCallLog log{[] { return 1.0; }};
    std::unique_ptr<details::DetailsWindow> window;

    DetailsRig()
    {
        details::DetailsDeps deps;
        deps.feed = &feed;
        deps.callLog = &log;
        deps.virtualCable = true;
        // One fixed port is listed, so the result does not depend on the serial ports of the
        // machine running the test.
        deps.listPorts = [] {
            serialports::PortInfo port;
            port.name = "ttyS0";
            port.path = "/dev/ttyS0";
            port.driver = "serial8250";
            port.accessible = true;
            return std::vector<serialports::PortInfo>{port};
        };
        window = std::make_unique<details::DetailsWindow>(std::move(deps));
        window->show();
    }
};

} // namespace

// Lets the enum be a data column and be read by QFETCH. The macro specializes a Qt template, so it
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Window)

class TestAccessibility : public QObject
{
    Q_OBJECT

    // The focus chain from the window's first control, Tab by Tab, until it comes round.
    static QStringList tabChain(QWidget* window, QWidget* first)
    {
        first->setFocus(Qt::TabFocusReason);
        QStringList chain;
        // The bound ends a walk that never returns to its first control, for example one caught
        // between two others.
        for (int i = 0; i < 30; ++i) {
            QWidget* focus = QApplication::focusWidget();
            // Also covers focus landing on the window itself, since a widget is not its own
            // ancestor.
            if (!focus || !window->isAncestorOf(focus))
                return chain << QStringLiteral("<focus left the window>");
            // At step 0 the focus is on the first control by design, so only a later meeting
            // closes the round. With eight controls, steps 0 to 7 record them and step 8 returns,
            // without listing the first one twice.
            if (i > 0 && focus == first)
                return chain;
            chain << focus->objectName();
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        // The markers end up in the returned list, so a broken chain fails the comparison and
        // still shows the controls reached before it broke.
        return chain << QStringLiteral("<no way round>");
    }

private slots:
    // Every widget of every window reads with a name to assistive technology.
    void everyWidgetHasAName_data()
    {
        QTest::addColumn<Window>("window");
        QTest::newRow("panel") << Window::Panel;
        QTest::newRow("panel without a board") << Window::PanelWithoutBoard;
        QTest::newRow("Korvel window") << Window::Korvel;
        QTest::newRow("SDRAM window") << Window::Sdram;
        QTest::newRow("SDRAM window after a Read") << Window::SdramAfterRead;
        QTest::newRow("board's bench window") << Window::BoardBench;
        QTest::newRow("SDRAM's bench window") << Window::SdramBench;
        QTest::newRow("details window") << Window::Details;
    }
    void everyWidgetHasAName()
    {
        QFETCH(Window, window);
        PanelRig panelRig;
        Panel1Rig sdramRig;
        // These owners live outside the switch because w must still point to a live window when
        // the walk runs after it.
        std::unique_ptr<KorvelPanel> korvel;
        formkit::SystemTimeSource time;
        VirtualBench bench(time);
        SdramModel sdramModel;
        // Declared after the model it shows, so the window is destroyed before the model.
        std::unique_ptr<SdramBenchWindow> sdramBench;
        std::unique_ptr<DetailsRig> detailsRig;
        QWidget* w = nullptr;
        switch (window) {
        case Window::PanelWithoutBoard:
            // The answer 0 has to be scripted before load builds the panel; after that the case is
            // the same as the ordinary panel, hence the fall through.
            panelRig.board->yield(Op::OpenBoard, 0);
            [[fallthrough]];
        case Window::Panel:
            w = &panelRig.load();
            break;
        case Window::Korvel:
            korvel = std::make_unique<KorvelPanel>();
            korvel->show();
            w = korvel.get();
            break;
        case Window::SdramAfterRead:
        case Window::Sdram:
            sdramRig.start();
            w = sdramRig.window.get();
            // A Read brings the dump into view, so this state has a widget to check that the
            // window lacks at the start.
            if (window == Window::SdramAfterRead)
                sdramRig.click(sdramRig.button("btnRead"));
            break;
        case Window::BoardBench:
            bench.showBeside(nullptr);
            w = bench.window();
            break;
        case Window::SdramBench:
            sdramBench = std::make_unique<SdramBenchWindow>(sdramModel);
            sdramBench->show();
            w = sdramBench.get();
            break;
        case Window::Details:
            detailsRig = std::make_unique<DetailsRig>();
            w = detailsRig->window.get();
            break;
        }
        // The names are joined into the failure message, so one run reports all the nameless
        // widgets of a window.
        const QStringList unnamed = unnamedAccessibleWidgets(w);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
    }

    // Every text of the details window reads against what it is drawn on, on each tab.
    void detailsWindowTextIsLegible()
    {
        DetailsRig rig;
        auto* tabs = rig.window->findChild<QTabWidget*>(QStringLiteral("tabsDetails"));
        QVERIFY(tabs);
        for (int t = 0; t < tabs->count(); ++t) {
            // Each page is brought to the front before it is measured, because a tab widget shows
            // only its current page.
            tabs->setCurrentIndex(t);
            QCOMPARE(textBelowContrast(rig.window.get(), 4.5), QStringList());
        }
    }

    // The bench's lists are read by what they choose, with the choice as their value, which
    // follows the list; their action opens the list.
    void benchListsAreReadByTheirNames()
    {
        formkit::SystemTimeSource time;
        VirtualBench bench(time);
        bench.showBeside(nullptr);
        SdramModel sdramModel;
        SdramBenchWindow sdramBench(sdramModel);
        sdramBench.show();
        // Each row holds the window, the list's object name, the accessible name it should have
        // and the text of its entry at index 1.
        const std::tuple<QWidget*, const char*, const char*, const char*> lists[] = {
            {bench.window(), "cboDropDigit", "Digit that drops a bit", "right digit"},
            {&sdramBench, "cboStuckLevel", "Level the data bit is stuck at", "at 1"},
            {&sdramBench, "cboLineLevel", "Level the address line is stuck at", "at 1"}};
        for (const auto& [window, name, caption, second] : lists) {
            auto* list = window->findChild<QComboBox*>(QString::fromLatin1(name));
            QVERIFY2(list, name);
            QCOMPARE(accessible(list, QAccessible::Name), QString::fromLatin1(caption));
            QCOMPARE(valueOf(list), list->currentText());
            // The first comparison only shows that value and text agree; changing the choice
            // proves that the value follows, for example to "right digit".
            list->setCurrentIndex(1);
            QCOMPARE(valueOf(list), QString::fromLatin1(second));
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
            QCOMPARE(iface->role(), QAccessible::ComboBox);
            QVERIFY(iface->actionInterface());
            iface->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
            // The popup may need events to be processed before it is visible, so the check retries
            // instead of looking once.
            QTRY_VERIFY(list->view()->isVisible());
            // Closed again so that an open popup does not take the input from the next list.
            list->hidePopup();
        }
    }

    // The check: a widget with nothing to read is found, and so is one the tree misses.
    void anUnnamedWidgetIsFound()
    {
        PanelRig rig;
        MainPanel& p = rig.load();
        // The frame becomes its parent and deletes it with the panel. It gets an object name,
        // which identifies it in the report but must not count as an accessible name.
        auto* nameless = new formkit::Shape(formkit::Shape::Kind::Rectangle,
                                            named<formkit::Frame>(p, "frmUserLED"));
        nameless->setObjectName(QStringLiteral("nameless"));
        // The list holds this shape alone, which also shows that the panel's own widgets have
        // names.
        QCOMPARE(unnamedAccessibleWidgets(&p),
                 QStringList{QStringLiteral("formkit::Shape 'nameless'")});
        nameless->setAccessibleName(QStringLiteral("A square"));
        QVERIFY(unnamedAccessibleWidgets(&p).isEmpty());
    }

    // The walk looks into a scroll area's content, leaves the inner parts of Qt's own
    // controls to them, and does not take a frame's caption for a name.
    void walkReachesContentAndLeavesInnerPartsOut()
    {
        // As every window of ours with a list has it.
        formkit::nameComboBoxesByTheirAccessibleNames();
        QWidget window;
        window.setWindowTitle(QStringLiteral("Bench"));
        // A combo box and a text edit bring child widgets of their own, such as viewports and
        // scroll bars. The expected list below leaves those out, as their owner is named.
        auto* choice = new QComboBox(&window);
        choice->addItems({QStringLiteral("left digit"), QStringLiteral("right digit")});
        choice->setAccessibleName(QStringLiteral("Digit"));
        auto* dump = new QPlainTextEdit(QStringLiteral("0000000: 0"), &window);
        dump->setAccessibleName(QStringLiteral("Dump"));
        auto* area = new QScrollArea(&window);
        area->setAccessibleName(QStringLiteral("Card"));
        // Created without a parent, because setWidget below hands its ownership to the scroll
        // area.
        auto* card = new QWidget;
        card->setObjectName(QStringLiteral("card"));
        card->setAccessibleName(QStringLiteral("Card picture"));
        // Lies two levels down, inside the scroll area's content, so it is found only if the walk
        // goes through the area.
        auto* led = new formkit::Shape(formkit::Shape::Kind::Circle, card);
        led->setObjectName(QStringLiteral("led"));
        area->setWidget(card);
        // Has a title but no accessible name of its own. The shape inside must still be reported,
        // so "Faults" may not pass as that shape's name.
        auto* frame = new QGroupBox(QStringLiteral("Faults"), &window);
        auto* stuck = new formkit::Shape(formkit::Shape::Kind::Rectangle, frame);
        stuck->setObjectName(QStringLiteral("stuck"));
        window.show();
        QCOMPARE(unnamedAccessibleWidgets(&window),
                 (QStringList{QStringLiteral("formkit::Shape 'led'"),
                              QStringLiteral("formkit::Shape 'stuck'")}));
        // Naming just these two empties the list, so nothing else had been missed or wrongly
        // reported.
        led->setAccessibleName(QStringLiteral("LED1"));
        stuck->setAccessibleName(QStringLiteral("Stuck LED"));
        QVERIFY(unnamedAccessibleWidgets(&window).isEmpty());
    }

    void verdictBoxesReadAsTheirRowAndColumn_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("name");
        const char* rows[][2] = {{"chkLED", "LED Test"},
                                 {"chkButton", "Button Test"},
                                 {"chkDIP", "DIP Test"},
                                 {"chk7Seg", "7-Segment Test"},
                                 {"chkSerial", "Serial Port Test"}};
        // Each entry gives two rows: index 0 is the Pass box and index 1 the Fail box, so
        // chkLED[0] should read "LED Test Pass" and chkLED[1] "LED Test Fail".
        for (const auto& row : rows) {
            QTest::addRow("%s[0]", row[0]) << QStringLiteral("%1[0]").arg(QLatin1String(row[0]))
                                           << QStringLiteral("%1 Pass").arg(QLatin1String(row[1]));
            QTest::addRow("%s[1]", row[0]) << QStringLiteral("%1[1]").arg(QLatin1String(row[0]))
                                           << QStringLiteral("%1 Fail").arg(QLatin1String(row[1]));
        }
    }
    void verdictBoxesReadAsTheirRowAndColumn()
    {
        QFETCH(QString, box);
        QFETCH(QString, name);
        PanelRig rig;
        rig.load();
        auto* b = rig.control<QCheckBox>(box);
        QVERIFY(b);
        QCOMPARE(accessible(b, QAccessible::Name), name);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(b);
        QCOMPARE(iface->role(), QAccessible::CheckBox);
        // The state is asked for anew through the same interface after the box is checked, so it
        // has to reflect the widget as it is now.
        QVERIFY(!iface->state().checked);
        b->setChecked(true);
        QVERIFY(iface->state().checked);
    }

    // The LED picture's value follows the board's LED through each test.
    void ledStateFollowsTheBoard()
    {
        PanelRig rig;
        MainPanel& p = rig.load();
        QCOMPARE(accessible(named<formkit::Shape>(p, "shpLED"), QAccessible::Name),
                 QStringLiteral("User LED"));
        QCOMPARE(QAccessible::queryAccessibleInterface(named<formkit::Shape>(p, "shpLED"))->role(),
                 QAccessible::Graphic);
        // The latch works inverted: 1 is a dark LED and 0 a lit one.
        QCOMPARE(rig.board->ledLatch(), 1);
        QCOMPARE(valueOf(named<formkit::Shape>(p, "shpLED")), QStringLiteral("dark"));
        rig.click(QStringLiteral("btnLED"));
        QCOMPARE(rig.board->ledLatch(), 0);
        QCOMPARE(valueOf(named<formkit::Shape>(p, "shpLED")), QStringLiteral("lit"));
        // The state is given as the description too, for readers that announce that instead of the
        // value.
        QCOMPARE(accessible(named<formkit::Shape>(p, "shpLED"), QAccessible::Description),
                 QStringLiteral("lit"));
        rig.click(QStringLiteral("btnLED"));
        QCOMPARE(valueOf(named<formkit::Shape>(p, "shpLED")), QStringLiteral("dark"));
    }

    // A digit's value is what the board's digit reads back, as its lit segments show it.
    void digitShowsWhatTheBoardReads_data()
    {
        // The segments column lists the letters of the lit bars, a to g; a letter that is absent
        // must read dark. So 7 expects a, b and c lit and the other four dark.
        QTest::addColumn<int>("readBack");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("segments");
        QTest::newRow("7") << 7 << "shows 7"
                           << "abc";
        QTest::newRow("b") << 11 << "shows b"
                           << "cdefg";
        QTest::newRow("F") << 15 << "shows F"
                           << "aefg";
        QTest::newRow("8 without its middle bar") << 8 << "shows 8"
                                                  << "abcdefg";
        // The first value past F, which is 15. The digit must read dark, and the empty string
        // makes all seven segments expect dark as well.
        QTest::newRow("out of range") << 16 << "dark"
                                      << "";
    }
    void digitShowsWhatTheBoardReads()
    {
        QFETCH(int, readBack);
        QFETCH(QString, value);
        QFETCH(QString, segments);
        PanelRig rig;
        MainPanel& p = rig.load();
        QCOMPARE(valueOf(named<formkit::Shape>(p, "shp7Seg", 1)), QStringLiteral("shows 0"));
        // Changes what the board will read back without touching the panel; the picture changes
        // only when ShowSevenSegDigit fetches it.
        rig.board->setDigitWritten(1, readBack);
        p.guarded([&] { p.ShowSevenSegDigit(1); });
        QCOMPARE(accessible(named<formkit::Shape>(p, "shp7Seg", 1), QAccessible::Name),
                 QStringLiteral("Right digit"));
        QCOMPARE(valueOf(named<formkit::Shape>(p, "shp7Seg", 1)), value);
        // The segments of both digits share one index range, and the right digit's start at 7: k =
        // 0 is index 7, segment a, and k = 6 is index 13, segment g.
        for (int k = 0; k < 7; ++k) {
            const QChar letter = QLatin1Char(static_cast<char>('a' + k));
            formkit::Line* s = named<formkit::Line>(p, "segment", 7 + k);
            QCOMPARE(accessible(s, QAccessible::Name),
                     QStringLiteral("Right digit segment %1").arg(letter));
            QCOMPARE(valueOf(s),
                     segments.contains(letter) ? QStringLiteral("lit") : QStringLiteral("dark"));
        }
        // The left digit still shows its 0, so updating one digit leaves the other alone.
        QCOMPARE(valueOf(named<formkit::Shape>(p, "shp7Seg", 0)), QStringLiteral("shows 0"));
    }

    // During the display test both digits' values follow the board step by step; a digit that
    // drops a bit shows what it really reads.
    void digitsFollowTheDisplayTest()
    {
        PanelRig rig;
        MainPanel& p = rig.load();
        // Digit 1, the right one, loses bit 0 on reading, so a written 15 comes back as 14; the
        // left digit reads back what was written.
        rig.board->setReadBack([](std::int32_t digit, std::int32_t written) {
            return digit == 1 ? (written & ~1) : written;
        });
        QStringList seen;
        // The callbacks are set before the click, as the whole display test runs inside it. The
        // half seconds fall within a step, away from the moment the digits change.
        for (const double t : {0.5, 3.5, 10.5})
            rig.time.at(t, [&] {
                seen << valueOf(named<formkit::Shape>(p, "shp7Seg", 0)) + " / " +
                            valueOf(named<formkit::Shape>(p, "shp7Seg", 1));
            });
        // At step 3 the right digit is written 12, which has bit 0 clear already and reads C; at
        // step 10 it is written 5 and reads 4.
        rig.click(QStringLiteral("btn7Seg"));
        // Steps 0, 3 and 10: the left digit counts up, the right one down with bit 0 cleared.
        QCOMPARE(seen,
                 (QStringList{"shows 0 / shows E", "shows 3 / shows C", "shows A / shows 4"}));
    }

    // The DIP switches read ON or OFF and the button pressed or released, as last polled.
    void switchesAndButtonFollowTheBoard()
    {
        PanelRig rig;
        MainPanel& p = rig.load();
        // The controls are indexed from 0, but their spoken names count from 1.
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(accessible(named<formkit::Line>(p, "Line1", i), QAccessible::Name),
                     QStringLiteral("DIP switch %1").arg(i + 1));
            QCOMPARE(valueOf(named<formkit::Line>(p, "Line1", i)), QStringLiteral("OFF"));
        }
        QCOMPARE(valueOf(named<formkit::Shape>(p, "shpBtnDown")), QStringLiteral("released"));
        // Switches 1 and 8 ON (bits clear), the button held down.
        rig.board->yield(Op::GetDipSwitches, 0x7E);
        // The button reads 0 while it is held down, inverted like the switches.
        rig.board->yield(Op::GetUserButton, 0);
        // Nothing on screen changes until the panel polls the board, so the clock is moved on to
        // let it.
        rig.time.advance(0.5);
        // 0x7E is 0111 1110 in binary: bits 0 and 7 are clear, so indexes 0 and 7 read ON and the
        // six between them OFF.
        for (int i = 0; i < 8; ++i)
            QCOMPARE(valueOf(named<formkit::Line>(p, "Line1", i)),
                     i == 0 || i == 7 ? QStringLiteral("ON") : QStringLiteral("OFF"));
        QCOMPARE(valueOf(named<formkit::Shape>(p, "shpBtnDown")), QStringLiteral("pressed"));
    }

    // The serial lamp reads hollow, green or red, and the status line its caption.
    void serialLampAndStatusFollowTheTest_data()
    {
        QTest::addColumn<bool>("echoes");
        QTest::addColumn<QString>("lamp");
        QTest::newRow("loopback echoes") << true << "green";
        QTest::newRow("nothing comes back") << false << "red";
    }
    void serialLampAndStatusFollowTheTest()
    {
        QFETCH(bool, echoes);
        QFETCH(QString, lamp);
        PanelRig rig;
        MainPanel& p = rig.load();
        // Without a reply function nothing comes back from the port, which is the failing row.
        if (echoes) {
            // The echo also depends on the board's loopback being on, so a panel that never
            // switched it on would get a red lamp here too.
            rig.port->reply = [&rig](const QByteArray& written) {
                return rig.board->loopbackRunning() ? written : QByteArray();
            };
        }
        QCOMPARE(valueOf(named<formkit::Shape>(p, "shpSerialStatus")), QStringLiteral("hollow"));
        QCOMPARE(accessible(named<formkit::Label>(p, "lblSerialStatus"), QAccessible::Name),
                 QStringLiteral("Serial test status"));
        QString during;
        // Reads the caption while the test is under way; once the click returns, it has already
        // changed to its final text.
        rig.time.after(0.5, [&] { during = valueOf(named<formkit::Label>(p, "lblSerialStatus")); });
        rig.click(QStringLiteral("btnSerial"));
        QCOMPARE(during, QStringLiteral("Testing @ 9600"));
        // The caption is the same for both outcomes, so only the lamp tells success from failure.
        QCOMPARE(valueOf(named<formkit::Label>(p, "lblSerialStatus")),
                 QStringLiteral("Test Complete"));
        QCOMPARE(valueOf(named<formkit::Shape>(p, "shpSerialStatus")), lamp);
    }

    // Tab and Shift+Tab move on from the dump, whose text stays as the Read left it.
    void tabMovesOnFromTheDump_data()
    {
        // Keys travel as int and are turned back into Qt::Key where they are pressed.
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("next");
        QTest::newRow("Tab") << int(Qt::Key_Tab) << "btnHelp";
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << "txtOffset";
    }
    void tabMovesOnFromTheDump()
    {
        QFETCH(int, key);
        QFETCH(QString, next);
        Panel1Rig rig;
        rig.start();
        rig.click(rig.button("btnRead"));
        QPlainTextEdit* dump = rig.dump();
        QVERIFY(dump->isVisible());
        const QString text = dump->toPlainText();
        // An empty dump would make the unchanged text check at the end meaningless.
        QVERIFY(!text.isEmpty());
        // Clicking puts the focus in the dump; the comparison after it makes sure the key is
        // really sent from there.
        rig.click(dump);
        QCOMPARE(QApplication::focusWidget(), dump);
        // Qt delivers Shift+Tab as the Backtab key with Shift held, so the modifier goes with it.
        QTest::keyClick(dump, Qt::Key(key),
                        key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
        // By default a plain text edit takes Tab as typed text, so besides the focus moving on, no
        // tab character may have been added.
        QCOMPARE(dump->toPlainText(), text);
    }

    // Tab reaches every control of the SDRAM window in order, Help and Pattern Increment
    // included, and comes round to the first.
    void tabReachesEveryControl_data()
    {
        // The two chains differ only in txtShow, which a Read puts between txtOffset and btnHelp;
        // the other controls must keep their order.
        QTest::addColumn<bool>("read");
        QTest::addColumn<QStringList>("chain");
        QTest::newRow("at start") << false
                                  << QStringList{"txtWords",  "btnRead",   "btnWrite", "txtPattern",
                                                 "radioBar1", "txtOffset", "btnHelp",  "txtInc"};
        QTest::newRow("after a Read")
            << true << QStringList{"txtWords",  "btnRead", "btnWrite", "txtPattern", "radioBar1",
                                   "txtOffset", "txtShow", "btnHelp",  "txtInc"};
    }
    void tabReachesEveryControl()
    {
        QFETCH(bool, read);
        QFETCH(QStringList, chain);
        Panel1Rig rig;
        rig.start();
        if (read)
            rig.click(rig.button("btnRead"));
        // The walk starts at txtWords, so it has to head both expected lists; moving the start
        // would rotate them.
        QCOMPARE(tabChain(rig.window.get(), rig.text("txtWords")), chain);
    }
};

// Supplies main with the application object these widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
