/*
 * Drives the virtual board's bench window with mouse, keys and driver calls, and checks that the
 * board model, the driver and the drawn controls agree. Before each test init() builds a new
 * bench, a driver made by it and a small panel for it to stand beside, and cleanup() takes them
 * down again. A test usually acts at one end, by a click, a driver call or a change to the model,
 * and looks at another. The SDRAM bench tests build a model and window of their own. Several tests
 * wait for a window to be exposed or active, so they need a platform that grants both.
 */
#include "components/virtual_board/bench/bench_window.h"
#include "components/virtual_board/bench/board_view.h"
#include "components/virtual_board/bench/fault_panel.h"
#include "components/virtual_board/bench/virtual_bench.h"
#include "components/virtual_board/model/board_model.h"
#include "components/virtual_board/model/serial_cable.h"
#include "components/virtual_sdram/bench/bench_window.h"
#include "components/virtual_sdram/model/sdram_model.h"
#include "kits/programkit_core/timing.h"

#include "test_helpers.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QtTest>

#include <memory>

using virtualboard::BenchWindow;
using virtualboard::BoardModel;
using virtualboard::DipSwitchView;
using virtualboard::LedView;
using virtualboard::PushButtonCap;
using virtualboard::SevenSegmentView;

namespace {

// Segments a..g as bits 0..6.
constexpr int a = 1, b = 2, c = 4, d = 8, e = 16, f = 32, g = 64;

using CallResultGetter = CallResult (BoardDriver::*)(std::int32_t*);

// The state of a drawn control as assistive technology gets it. A widget with no accessible
// interface gives an empty text, which fails the comparison instead of crashing the test.
QString description(QWidget* w)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Description) : QString();
}

} // namespace

class TestBenchWindow : public QObject
{
    Q_OBJECT

    formkit::SystemTimeSource m_time;
    // Holds on to m_time by way of its constructor, so m_time is declared before it and outlives
    // it.
    std::unique_ptr<VirtualBench> m_bench;
    // Made by the bench, so it is let go before the bench is.
    std::unique_ptr<BoardDriver> m_driver;
    std::unique_ptr<QWidget> m_panel;

    // Both this and window() reach through m_bench, which is set only between init() and
    // cleanup().
    BoardModel& board() { return m_bench->model(); }
    BenchWindow* window() { return m_bench->window(); }

    // Finds a control by type and object name. A missing one gives a warning that names it and a
    // null pointer, so most tests check their pointers with QVERIFY before using them.
    template <class T> T* control(const QString& name)
    {
        T* found = window()->findChild<T*>(name);
        if (!found)
            qWarning("no control %s", qPrintable(name));
        return found;
    }

    // Calls a driver method that has a single output value. The result is -99 if the call fails
    // and also if it succeeds without writing a value, which none of the values expected here can
    // be mistaken for.
    std::int32_t read(CallResultGetter getter)
    {
        std::int32_t v = -99;
        const auto r = (m_driver.get()->*getter)(&v);
        return r.failed() ? -99 : v;
    }

private slots:
    // A check that fails in here makes Qt Test skip the test function, so the tests can count on a
    // bench that is on the screen.
    void init()
    {
        m_bench = std::make_unique<VirtualBench>(m_time);
        m_driver = m_bench->createDriver();
        m_panel = std::make_unique<QWidget>();
        m_panel->setWindowTitle(QStringLiteral("panel"));
        // Narrow and at the left edge, to leave the bench its room on the right.
        m_panel->setGeometry(0, 20, 40, 100);
        m_panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
        // The panel is on the screen before this call because the bench takes its place from the
        // panel's.
        m_bench->showBeside(m_panel.get());
        QVERIFY(window());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
    }
    // Runs after a failed test too. The driver goes before the bench that made it, and the panel
    // goes last because the bench was handed a pointer to it.
    void cleanup()
    {
        m_driver.reset();
        m_bench.reset();
        m_panel.reset();
    }

    void standsBesideThePanelWithoutTakingTheFocus()
    {
        QCOMPARE(window()->windowTitle(), QStringLiteral("Virtual Velmora Board"));
        // With this attribute set, showing the window leaves the focus where it was, in the panel.
        QVERIFY(window()->testAttribute(Qt::WA_ShowWithoutActivating));
        // Qt doesn't count a window without this attribute when it decides whether the last window
        // has closed, so an open bench can't keep the program running.
        QVERIFY(!window()->testAttribute(Qt::WA_QuitOnClose));
        QCOMPARE(window()->screen(), m_panel->screen());
        // Strictly to the right of the panel with the frames counted in, so that the two don't
        // overlap.
        QVERIFY(window()->frameGeometry().left() > m_panel->frameGeometry().right());
        QCOMPARE(window()->frameGeometry().top(), m_panel->frameGeometry().top());
        QVERIFY(m_panel->screen()->availableGeometry().contains(window()->frameGeometry()));
    }

    void staysOnTheScreenWhenThePanelLeavesNoRoom()
    {
        const QRect room = m_panel->screen()->availableGeometry();
        // Leaves about 60 pixels to the right of the panel's corner, too few for the bench. It may
        // then cover the panel, but it must not leave the screen.
        m_panel->move(room.right() - 60, room.top() + 20);
        m_bench->showBeside(m_panel.get());
        QVERIFY(room.contains(window()->frameGeometry()));
    }

    // Each row pairs a value with its lit segments as a sum of bits: 1 lights b and c, 2 + 4 = 6,
    // and 7 adds a to make 7. The named rows pin down shapes that displays draw in different ways.
    // The values 16 and -1 lie just outside 0 to 15 on either side and light nothing.
    void segmentDecoder_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("segments");
        QTest::newRow("0") << 0 << (a | b | c | d | e | f);
        QTest::newRow("1") << 1 << (b | c);
        QTest::newRow("2") << 2 << (a | b | d | e | g);
        QTest::newRow("3") << 3 << (a | b | c | d | g);
        QTest::newRow("4") << 4 << (b | c | f | g);
        QTest::newRow("5") << 5 << (a | c | d | f | g);
        QTest::newRow("6 has its top bar") << 6 << (a | c | d | e | f | g);
        QTest::newRow("7 has no upper-left bar") << 7 << (a | b | c);
        QTest::newRow("8") << 8 << (a | b | c | d | e | f | g);
        QTest::newRow("9 has its bottom bar") << 9 << (a | b | c | d | f | g);
        QTest::newRow("A") << 10 << (a | b | c | e | f | g);
        QTest::newRow("b") << 11 << (c | d | e | f | g);
        QTest::newRow("C") << 12 << (a | d | e | f);
        QTest::newRow("d") << 13 << (b | c | d | e | g);
        QTest::newRow("E") << 14 << (a | d | e | f | g);
        QTest::newRow("F") << 15 << (a | e | f | g);
        QTest::newRow("16 is blank") << 16 << 0;
        QTest::newRow("-1 is blank") << -1 << 0;
    }
    void segmentDecoder()
    {
        QFETCH(int, value);
        QFETCH(int, segments);
        QCOMPARE(virtualboard::segmentsFor(value), segments);
    }

    // Goes from driver call to drawn part. The views are looked at right after each call with no
    // events processed in between, so they have to follow the model at once.
    void showsTheBoardAsTheDriverLeavesIt()
    {
        auto* led = control<LedView>(QStringLiteral("shpLed"));
        auto* left = control<SevenSegmentView>(QStringLiteral("digit[0]"));
        auto* right = control<SevenSegmentView>(QStringLiteral("digit[1]"));
        QVERIFY(led && left && right);
        QVERIFY(!led->isLit());
        // An untouched digit shows 0, so all segments but g are lit.
        QCOMPARE(left->litSegments(), a | b | c | d | e | f);

        // The LED is active low: writing 0 lights it and writing 1 darkens it.
        QVERIFY(!m_driver->SetLed(0).failed());
        QVERIFY(led->isLit());
        QVERIFY(!m_driver->SetSevenSegDigit(0, 8).failed());
        // An 8 lights every segment, so this second write shows that the ones not needed for a 1
        // are put out again.
        QVERIFY(!m_driver->SetSevenSegDigit(0, 1).failed());
        QCOMPARE(left->litSegments(), b | c);
        // Written to the model directly, past the driver.
        board().writeDigit(1, 16); // not a glyph, as a fault can leave it
        QCOMPARE(right->litSegments(), 0);
        QVERIFY(!m_driver->SetLed(1).failed());
        QVERIFY(!led->isLit());
    }

    void buttonIsPressedWhileTheMouseHoldsIt()
    {
        auto* button = control<PushButtonCap>(QStringLiteral("btnUser"));
        QVERIFY(button);
        QTest::mousePress(button, Qt::LeftButton);
        QVERIFY(board().isButtonPressed());
        // The button is active low as well: pressed reads 0 and released reads 1.
        QCOMPARE(read(&BoardDriver::GetUserButton), 0);
        QTest::mouseRelease(button, Qt::LeftButton);
        QVERIFY(!board().isButtonPressed());
        QCOMPARE(read(&BoardDriver::GetUserButton), 1);
    }

    void buttonIsPressedWhileSpaceIsHeld()
    {
        auto* button = control<PushButtonCap>(QStringLiteral("btnUser"));
        QVERIFY(button);
        button->setFocus();
        QTest::keyPress(button, Qt::Key_Space);
        QVERIFY(board().isButtonPressed());
        // Auto-repeat of a held key: release and press again, both marked as repeats.
        for (int i = 0; i < 3; ++i) {
            // The last argument marks the event as an auto-repeat. The QTest key functions used
            // elsewhere have no such argument, so the events are built by hand and sent straight
            // to the button.
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                         true);
            QApplication::sendEvent(button, &up);
            // A repeated release must be ignored. Otherwise the board would see the button let go
            // and pressed again for as long as the key is held.
            QVERIFY(board().isButtonPressed());
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                           true);
            QApplication::sendEvent(button, &down);
            QVERIFY(board().isButtonPressed());
        }
        // This release carries no repeat mark, so it counts.
        QTest::keyRelease(button, Qt::Key_Space);
        QVERIFY(!board().isButtonPressed());
    }

    void focusLeavingAHeldButtonReleasesIt()
    {
        window()->activateWindow();
        // Focus events reach a widget only in an active window, and this test depends on one.
        QVERIFY(QTest::qWaitForWindowActive(window()));
        auto* button = control<PushButtonCap>(QStringLiteral("btnUser"));
        auto* stuck = control<QCheckBox>(QStringLiteral("chkLedStuck"));
        QVERIFY(button && stuck);
        button->setFocus();
        QTest::keyPress(button, Qt::Key_Space);
        QVERIFY(board().isButtonPressed());
        // Space is still down here. Its release would go to the check box that now has the focus,
        // so the button has to let go by itself or the board would keep it pressed.
        stuck->setFocus(Qt::TabFocusReason);
        QVERIFY(!board().isButtonPressed());
    }

    void boardChangesShowOnTheButton()
    {
        auto* button = control<PushButtonCap>(QStringLiteral("btnUser"));
        QVERIFY(button);
        // Presses the button in the model with no mouse involved. The click that follows must end
        // with the button released, as it would from any other start.
        board().setButtonPressed(true);
        QVERIFY(board().isButtonPressed());
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
        QVERIFY(!board().isButtonPressed());
    }

    // A switch that is on clears its bit, and switch n has bit n - 1. Switch 4 takes 0x08 from
    // 0xFF and leaves 0xF7.
    void switchFlipsWithAClick_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("bitsWhenOn");
        QTest::newRow("switch 1") << 1 << 0xFE;
        QTest::newRow("switch 4") << 4 << 0xF7;
        QTest::newRow("switch 8") << 8 << 0x7F;
    }
    void switchFlipsWithAClick()
    {
        QFETCH(int, number);
        QFETCH(int, bitsWhenOn);
        auto* slide = control<DipSwitchView>(QStringLiteral("dipSwitch[%1]").arg(number));
        QVERIFY(slide);
        QTest::mouseClick(slide, Qt::LeftButton);
        QVERIFY(board().isSwitchOn(number));
        QVERIFY(slide->isChecked());
        QCOMPARE(read(&BoardDriver::GetDipSwitches), bitsWhenOn);
        // A second click undoes the first, and with all switches off every bit reads 1.
        QTest::mouseClick(slide, Qt::LeftButton);
        QVERIFY(!board().isSwitchOn(number));
        QCOMPARE(read(&BoardDriver::GetDipSwitches), 0xFF);
    }

    void keysOneToEightFlipTheSwitches()
    {
        const Qt::Key keys[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4,
                                Qt::Key_5, Qt::Key_6, Qt::Key_7, Qt::Key_8};
        for (Qt::Key key : keys)
            QTest::keyClick(window(), key);
        // All eight switches are on, so all eight bits are clear.
        QCOMPARE(read(&BoardDriver::GetDipSwitches), 0x00);
        QTest::keyClick(window(), Qt::Key_3);
        // Switch 3 is off again and sets bit 2, which is 0x04.
        QCOMPARE(read(&BoardDriver::GetDipSwitches), 0x04);
        // There are no switches 9 and 0, so these keys must change nothing.
        QTest::keyClick(window(), Qt::Key_9);
        QTest::keyClick(window(), Qt::Key_0);
        QCOMPARE(read(&BoardDriver::GetDipSwitches), 0x04);
        QVERIFY(board().isSwitchOn(1));
        QVERIFY(!board().isSwitchOn(3));
        QVERIFY(control<DipSwitchView>(QStringLiteral("dipSwitch[1]"))->isChecked());
        QVERIFY(!control<DipSwitchView>(QStringLiteral("dipSwitch[3]"))->isChecked());
    }

    void keyReachesTheSwitchesFromTheFocusedButton()
    {
        auto* button = control<PushButtonCap>(QStringLiteral("btnUser"));
        QVERIFY(button);
        // The key is sent to the button, which has no use for it, and has to travel on to the
        // window.
        QTest::keyClick(button, Qt::Key_6);
        QVERIFY(board().isSwitchOn(6));
        // A held key repeats. If repeats counted, the switch would flip back and forth and end in
        // a chance position. Here a single one would turn it off.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_6, Qt::NoModifier, QStringLiteral("6"), true);
        QApplication::sendEvent(button, &repeat);
        QVERIFY(board().isSwitchOn(6));
    }

    // The digit keys work the switches window-wide, so a box that takes numbers has to keep its
    // digits to itself.
    void digitTypedIntoTheBitBoxStaysThere()
    {
        auto* bit = control<QSpinBox>(QStringLiteral("spnDropBit"));
        QVERIFY(bit);
        bit->setFocus();
        // Selected so that the typed digit replaces the old value instead of being added to it.
        bit->selectAll();
        QTest::keyClick(bit, Qt::Key_2);
        QCOMPARE(bit->value(), 2);
        QCOMPARE(board().faults().dropBit, 2);
        // Switch 2 would be on if the key had gone through to the window as well.
        QVERIFY(!board().isSwitchOn(2));
    }

    void cablePlugChoices()
    {
        auto* com1 = control<QRadioButton>(QStringLiteral("radCom1"));
        auto* com2 = control<QRadioButton>(QStringLiteral("radCom2"));
        auto* none = control<QRadioButton>(QStringLiteral("radUnplugged"));
        QVERIFY(com1 && com2 && none);
        // The path of the PC's end stays the same whichever port the cable is in. serialPortPath()
        // gives it for the plugged port and an empty path for the other.
        const QString pcEnd = m_bench->cable().pcEndPath();
        QVERIFY(com1->isChecked());

        QTest::mouseClick(com2, Qt::LeftButton);
        QCOMPARE(m_bench->cable().port(), 2);
        QCOMPARE(m_bench->serialPortPath(2), pcEnd);
        QCOMPARE(m_bench->serialPortPath(1), QString());

        QTest::mouseClick(none, Qt::LeftButton);
        QCOMPARE(m_bench->cable().port(), 0);
        QCOMPARE(m_bench->serialPortPath(2), QString());

        QTest::mouseClick(com1, Qt::LeftButton);
        QCOMPARE(m_bench->cable().port(), 1);
        QCOMPARE(m_bench->serialPortPath(1), pcEnd);

        // The other direction: the cable is moved from code, and the radio buttons have to follow.
        m_bench->cable().plug(2);
        QVERIFY(com2->isChecked());
        QVERIFY(!com1->isChecked());
    }

    void ledStuckFault()
    {
        auto* stuck = control<QCheckBox>(QStringLiteral("chkLedStuck"));
        QVERIFY(stuck);
        clickCheckBox(stuck);
        QVERIFY(board().faults().ledStuck);
        // The write reports success although the LED stays dark. The fault shows up only when the
        // value is read back as 1.
        QVERIFY(!m_driver->SetLed(0).failed());
        QCOMPARE(read(&BoardDriver::GetLed), 1);
        QVERIFY(!control<LedView>(QStringLiteral("shpLed"))->isLit());
        clickCheckBox(stuck);
        QVERIFY(!board().faults().ledStuck);
    }

    void digitDropsTheChosenBit()
    {
        auto* drops = control<QCheckBox>(QStringLiteral("chkDigitDropsBit"));
        auto* which = control<QComboBox>(QStringLiteral("cboDropDigit"));
        auto* bit = control<QSpinBox>(QStringLiteral("spnDropBit"));
        QVERIFY(drops && which && bit);
        clickCheckBox(drops);
        // Sets digit 1 from the starting choice of 0. The two steps up after it take the bit from
        // 0 to 2.
        QTest::keyClick(which, Qt::Key_Down);
        QTest::keyClick(bit, Qt::Key_Up);
        QTest::keyClick(bit, Qt::Key_Up);
        QVERIFY(board().faults().digitDropsBit);
        QCOMPARE(board().faults().dropDigit, 1);
        QCOMPARE(board().faults().dropBit, 2);

        // A dropped bit doesn't make the write fail either. 7 is 111 in binary and loses bit 2,
        // worth 4, so 3 is read back.
        QVERIFY(!m_driver->SetSevenSegDigit(1, 7).failed());
        std::int32_t v = 0;
        QVERIFY(!m_driver->GetSevenSegDigit(1, &v).failed());
        QCOMPARE(v, 3);
        // The display shows what the digit now holds, so these are the segments of a 3 and not of
        // a 7.
        QCOMPARE(control<SevenSegmentView>(QStringLiteral("digit[1]"))->litSegments(),
                 a | b | c | d | g);
        // The same value goes whole through the digit that was not chosen.
        QVERIFY(!m_driver->SetSevenSegDigit(0, 7).failed());
        QVERIFY(!m_driver->GetSevenSegDigit(0, &v).failed());
        QCOMPARE(v, 7);
    }

    void lineFaultChoices_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<BoardModel::LineFault>("fault");
        QTest::newRow("loses") << "radLineLoses" << BoardModel::LineFault::LoseByte;
        QTest::newRow("alters") << "radLineAlters" << BoardModel::LineFault::AlterByte;
        QTest::newRow("adds") << "radLineAdds" << BoardModel::LineFault::AddByte;
    }
    // Each fault is chosen from the state with no fault and taken back by the OK button, which has
    // to leave None behind.
    void lineFaultChoices()
    {
        QFETCH(QString, name);
        QFETCH(BoardModel::LineFault, fault);
        auto* choice = control<QRadioButton>(name);
        auto* ok = control<QRadioButton>(QStringLiteral("radLineOk"));
        QVERIFY(choice && ok);
        QVERIFY(ok->isChecked());
        QTest::mouseClick(choice, Qt::LeftButton);
        QCOMPARE(board().faults().line, fault);
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(board().faults().line, BoardModel::LineFault::None);
    }

    // Checks that the box reaches the model. What a driver makes of the fault is not tested here.
    void loopbackNeverStartsFault()
    {
        auto* never = control<QCheckBox>(QStringLiteral("chkLoopbackNeverStarts"));
        QVERIFY(never);
        clickCheckBox(never);
        QVERIFY(board().faults().loopbackNeverStarts);
    }

    void pullingTheBoardFailsTheDriver()
    {
        auto* pulled = control<QCheckBox>(QStringLiteral("chkBoardPulled"));
        QVERIFY(pulled);
        clickCheckBox(pulled);
        QVERIFY(board().isPulled());
        std::int32_t v = 0;
        QVERIFY(m_driver->GetLed(&v).failed());
        // The same driver object has to work again once the board is back, with no new one
        // created.
        clickCheckBox(pulled);
        QVERIFY(!board().isPulled());
        QVERIFY(!m_driver->GetLed(&v).failed());
    }

    void faultControlsFollowTheModel()
    {
        // The members not named keep their defaults, and those named have to stand in the order of
        // their declaration. The digit is set without the fault that uses it, and its list must
        // follow all the same.
        board().setFaults({.ledStuck = true,
                           .dropDigit = 1,
                           .line = BoardModel::LineFault::AddByte,
                           .pulled = true});
        QVERIFY(control<QCheckBox>(QStringLiteral("chkLedStuck"))->isChecked());
        QVERIFY(control<QRadioButton>(QStringLiteral("radLineAdds"))->isChecked());
        QVERIFY(!control<QRadioButton>(QStringLiteral("radLineOk"))->isChecked());
        QVERIFY(control<QCheckBox>(QStringLiteral("chkBoardPulled"))->isChecked());
        QCOMPARE(control<QComboBox>(QStringLiteral("cboDropDigit"))->currentIndex(), 1);
    }

    void keepsOneSizeWhileTheBoardWorks()
    {
        const QSize size = window()->size();
        auto* loopback = control<QLabel>(QStringLiteral("lblLoopback"));
        QVERIFY(loopback);
        // The label wraps its text, so being shown whole means that the height needed at its
        // present width is no more than the height it has.
        const auto shownWhole = [loopback] {
            return loopback->heightForWidth(loopback->contentsRect().width()) <=
                   loopback->contentsRect().height();
        };
        // Each start follows the last with no stop in between, so the text is replaced while the
        // loopback runs. The rates have four, five and six digits, to try texts of growing length.
        for (int baud : {9600, 28800, 115200}) {
            QVERIFY(!m_driver->StartSerialLoopback(baud, 255).failed());
            QCOMPARE(loopback->text(), QStringLiteral("Loopback at %1 baud, mask 0xFF").arg(baud));
            // A new text only asks for a new layout. Until the events are processed the size would
            // be the old one in any case, and the check would prove nothing.
            QCoreApplication::processEvents();
            QCOMPARE(window()->size(), size);
            QVERIFY2(shownWhole(), qPrintable(loopback->text()));
        }
        std::int32_t echoed = 0;
        QVERIFY(!m_driver->StopSerialLoopback(&echoed).failed());
        // An unplugged cable and a pulled board change what the bench shows, and that must not
        // change its size either.
        m_bench->cable().plug(0);
        board().setFaults({.pulled = true});
        QCoreApplication::processEvents();
        QCOMPARE(window()->size(), size);
    }

    void tabScrollsAShrunkBenchToTheFocusedControl()
    {
        // Far smaller than its contents, so that the last controls lie outside the visible part.
        window()->resize(300, 200);
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        auto* pulled = control<QCheckBox>(QStringLiteral("chkBoardPulled"));
        QVERIFY(pulled);
        QWidget* viewport = window()->scrollArea()->viewport();
        // Each Tab goes to the widget that has the focus at that moment. The limit of 40 turns a
        // tab order that never reaches the box into a failed check instead of an endless loop.
        for (int i = 0; i < 40 && !pulled->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(pulled->hasFocus());
        // Placed in the viewport's coordinates, so a control scrolled out of view has a top above
        // 0 or a bottom below the viewport's.
        const QRect shown(pulled->mapTo(viewport, QPoint(0, 0)), pulled->size());
        // Its whole height, and as much of its width as the shrunk bench has room for.
        const QRect room = viewport->rect();
        QVERIFY2(shown.top() >= room.top() && shown.bottom() <= room.bottom() &&
                     shown.intersects(room),
                 "the focused control is scrolled into view");
    }

    void closingTheBenchClosesTheProgramsWindow()
    {
        // The bench refuses to close, so close() gives false and the window stays. It passes the
        // wish on to the panel's window, which may close a little later, so that is waited for.
        QVERIFY(!window()->close());
        QVERIFY(window()->isVisible());
        QTRY_VERIFY(!m_panel->isVisible());
    }

    // The accessible names of both bench windows are walked with the programs' windows.
    void sdramBenchControlsHaveMnemonics()
    {
        // This model and view are separate from the board's bench. The view doesn't have to be
        // shown, as only the texts of its buttons are read.
        SdramModel model;
        SdramBenchWindow view(model);
        for (QAbstractButton* box : view.findChildren<QAbstractButton*>())
            QVERIFY2(box->text().contains(QLatin1Char('&')), qPrintable(box->text()));
    }

    void sdramBenchKeepsOneSize()
    {
        SdramModel model;
        SdramBenchWindow view(model);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QSize size = view.size();
        model.open();
        // Four bytes before the end of the BAR gives a large offset and so a long text. The same
        // offset is set again after both BARs have been chosen, so the labels go through several
        // texts before the size is compared.
        QVERIFY(model.setOffset(int(SdramModel::barBytes(1)) - 4));
        QVERIFY(model.selectBar(0));
        QVERIFY(model.selectBar(1));
        QVERIFY(model.setOffset(int(SdramModel::barBytes(1)) - 4));
        QCoreApplication::processEvents();
        QCOMPARE(view.size(), size);
        for (const char* name : {"lblOffset", "lblBar"}) {
            auto* label = view.findChild<QLabel*>(QString::fromLatin1(name));
            QVERIFY(label);
            // A label that wants more width than it has would cut its text off, which a window of
            // fixed size could otherwise hide.
            QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->text()));
        }
    }

    // Follows the same changes as the drawn parts do, but through the accessible description.
    // Changes come from the driver, from the model and from the mouse, and the description has to
    // keep up with all three.
    void accessibleStateFollowsTheBoard()
    {
        auto* led = control<LedView>(QStringLiteral("shpLed"));
        auto* left = control<SevenSegmentView>(QStringLiteral("digit[0]"));
        auto* right = control<SevenSegmentView>(QStringLiteral("digit[1]"));
        auto* button = control<PushButtonCap>(QStringLiteral("btnUser"));
        auto* three = control<DipSwitchView>(QStringLiteral("dipSwitch[3]"));
        QVERIFY(led && left && right && button && three);
        QCOMPARE(description(led), QStringLiteral("dark"));
        QCOMPARE(description(left), QStringLiteral("0"));

        QVERIFY(!m_driver->SetLed(0).failed());
        QCOMPARE(description(led), QStringLiteral("lit"));
        QVERIFY(!m_driver->SetSevenSegDigit(0, 11).failed());
        // The description is a capital B, though the segments draw a small b.
        QCOMPARE(description(left), QStringLiteral("B"));
        board().writeDigit(1, 16); // not a glyph, as a fault can leave it
        QCOMPARE(description(right), QStringLiteral("blank"));
        QVERIFY(!m_driver->SetLed(1).failed());
        QCOMPARE(description(led), QStringLiteral("dark"));

        QCOMPARE(description(three), QStringLiteral("OFF"));
        board().setSwitchOn(3, true);
        QCOMPARE(description(three), QStringLiteral("ON"));
        QTest::mouseClick(three, Qt::LeftButton);
        QCOMPARE(description(three), QStringLiteral("OFF"));

        QCOMPARE(description(button), QStringLiteral("released"));
        board().setButtonPressed(true);
        QCOMPARE(description(button), QStringLiteral("pressed"));
    }

    void controlsHaveMnemonicsAndLabelsTheirBuddies()
    {
        // Collects the mnemonic letters of the whole window. Two controls with the same letter
        // would make Alt and that key ambiguous.
        QStringList keys;
        for (QAbstractButton* b : window()->findChildren<QAbstractButton*>()) {
            if (b->text().isEmpty())
                continue; // the drawn button and switches: Space and keys 1 to 8
            // The letter after the ampersand is the mnemonic. It is put in lower case because
            // Alt+S and Alt+s are the same key.
            const qsizetype amp = b->text().indexOf(QLatin1Char('&'));
            QVERIFY2(amp >= 0, qPrintable(b->text()));
            keys << b->text().mid(amp + 1, 1).toLower();
        }
        const auto* bit = control<QLabel>(QStringLiteral("lblDropBit"));
        QVERIFY(bit);
        // A label has no use for a key of its own: its mnemonic moves the focus to its buddy,
        // which must be the box beside it.
        QCOMPARE(bit->buddy(), control<QSpinBox>(QStringLiteral("spnDropBit")));
        // Entered by hand and not read from the label, so it has to be changed here if the label's
        // mnemonic changes.
        keys << QStringLiteral("i");
        QStringList unique = keys;
        unique.removeDuplicates();
        QCOMPARE(keys.size(), unique.size());
    }

    // Every control of the fault table sets its part of the faults, and shows it when the
    // faults change elsewhere, whatever the other controls hold.
    void everyFaultControlSetsAndFollowsItsFault()
    {
        using Kind = virtualboard::FaultControl::Kind;
        // Walks the table itself, so a new fault row is covered without a change here, as long as
        // its kind is one of those handled below.
        for (const virtualboard::FaultRow& row : virtualboard::boardFaultRows()) {
            for (const virtualboard::FaultControl& fault : row) {
                const QString what = fault.name;
                // The last value the control can take, then its first.
                const int last = fault.kind == Kind::Check    ? 1
                                 : fault.kind == Kind::Number ? fault.high
                                                              : int(fault.choices.size()) - 1;
                // The lowest value of a number box, otherwise 0: unchecked, or the first choice.
                const int first = fault.kind == Kind::Number ? fault.low : 0;
                // Reads the control's value as the table counts it: 0 or 1 for a check box, the
                // index for a list, the number itself for a number box, and the position of the
                // checked button for a radio group. With no button checked it is -1, which matches
                // no position.
                const auto shown = [&]() -> int {
                    if (fault.kind == Kind::Check)
                        return control<QCheckBox>(fault.name)->isChecked() ? 1 : 0;
                    if (fault.kind == Kind::List)
                        return control<QComboBox>(fault.name)->currentIndex();
                    if (fault.kind == Kind::Number)
                        return control<QSpinBox>(fault.name)->value();
                    for (int i = 0; i < fault.choiceNames.size(); ++i) {
                        if (control<QRadioButton>(fault.choiceNames[i])->isChecked())
                            return i;
                    }
                    return -1;
                };
                // The counterpart of shown(). A radio group is set by checking the wanted button,
                // which unchecks the others, since unchecking one would not say which comes next.
                const auto set = [&](int value) {
                    if (fault.kind == Kind::Check)
                        control<QCheckBox>(fault.name)->setChecked(value != 0);
                    else if (fault.kind == Kind::List)
                        control<QComboBox>(fault.name)->setCurrentIndex(value);
                    else if (fault.kind == Kind::Number)
                        control<QSpinBox>(fault.name)->setValue(value);
                    else
                        control<QRadioButton>(fault.choiceNames[value])->setChecked(true);
                };

                set(last);
                // From the control to the model. The last value comes first because the controls
                // start at their first one, and setting that right away would change nothing.
                QVERIFY2(fault.read(board().faults()) == last, qPrintable(what));
                set(first);
                QVERIFY2(fault.read(board().faults()) == first, qPrintable(what));

                // From the model to the control. It begins with the faults as they are, so that
                // only this control's part differs. write() changes just the copy, and the board
                // learns of it through setFaults().
                virtualboard::BoardFaults faults = board().faults();
                fault.write(faults, last);
                board().setFaults(faults);
                QVERIFY2(shown() == last, qPrintable(what));
                faults = board().faults();
                fault.write(faults, first);
                board().setFaults(faults);
                QVERIFY2(shown() == first, qPrintable(what));
            }
        }
        // Every control was left at its first value, so the faults must equal the defaults. A
        // control that also wrote into another one's part would be likely to leave a trace here.
        QCOMPARE(board().faults(), virtualboard::BoardFaults{});
    }

    void everyControlHasAName()
    {
        const auto all = window()->findChildren<QWidget*>();
        // Takes in nested children too. The drawn button and switches count as QAbstractButton, so
        // they need no test of their own. Without a name, control() could not find a widget.
        for (const QWidget* w : all) {
            if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
                qobject_cast<const QSpinBox*>(w) || qobject_cast<const LedView*>(w) ||
                qobject_cast<const SevenSegmentView*>(w))
                QVERIFY2(!w->objectName().isEmpty(), w->metaObject()->className());
        }
    }
};

// Makes the application object and runs the private slots, each once or once for every row of its
// _data slot.
QTEST_MAIN(TestBenchWindow)
#include "tst_bench_window.moc"
