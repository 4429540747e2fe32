/*
 * Checks the main panel from construction to its end: its layout, start-up with and without a
 * board, closing, driver messages, the switch to the Korvel window and fatal failures. PanelRig's
 * make() builds the panel without loading it, which is enough for the layout tests; load() also
 * shows it and opens the scripted board. Board and port calls land in one shared log, and most
 * behaviour is judged by the exact order of its entries. Time is virtual, so poll ticks and test
 * waits advance only when a test or the panel's own waiting moves the clock. Replies and failures
 * must be scripted before the call they are meant for, often before load().
 */
#include "panel_rig.h"

#include "kits/programkit_core/timing.h"
#include "windows/korvel_panel/korvel_panel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QtTest>

using Op = BoardScript::Op;

namespace {

// Finds the caption by widget type. QAbstractButton covers push buttons, check boxes and radio
// buttons alike. The fallback text is deliberately not empty: btnLED is expected to have an empty
// caption, and an unsupported widget must not pass for one.
QString captionOf(const QWidget* w)
{
    if (const auto* box = qobject_cast<const QGroupBox*>(w))
        return box->title();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    return QStringLiteral("<no caption>");
}

// The port is configured while the panel is set up, ahead of the driver. These three calls are
// therefore the whole log when no driver can be created, and they come first in the log of a
// normal start.
const QStringList kPortSetUp = {QStringLiteral("port.setPortNumber(1)"),
                                QStringLiteral("port.setSettings(9600,n,8,1)"),
                                QStringLiteral("port.setBufferSizes(1024,512)")};

// The calls of a start with a board, in order: it is opened, then each monitor reads it once
// before polling begins. Other tests add their own calls to this list, so a change in the start-up
// order affects them too.
const QStringList kBoardModeStartUp = {QStringLiteral("OpenBoard"),
                                       QStringLiteral("GetUserButton"),
                                       QStringLiteral("GetLed"),
                                       QStringLiteral("GetSevenSegDigit(0)"),
                                       QStringLiteral("GetSevenSegDigit(1)"),
                                       QStringLiteral("GetDipSwitches")};

} // namespace

class TestPanelLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void windowIsTheDesignedSize()
    {
        PanelRig rig;
        MainPanel& panel = rig.make();
        QCOMPARE(panel.windowTitle(), QStringLiteral("Velmora PCI Test Panel - Version 1.8"));
        QCOMPARE(panel.size(), QSize(formkit::twipsToPixelsX(9168), formkit::twipsToPixelsY(6240)));
        QCOMPARE(panel.palette().color(QPalette::Window),
                 formkit::toQColor(formkit::SystemColor::InactiveBorder));
        // No resizing: every control keeps its place.
        QCOMPARE(panel.minimumSize(), panel.maximumSize());
    }

    void windowIsCentredWhenShown()
    {
        PanelRig rig;
        MainPanel& panel = rig.load();
        const QRect screen = panel.screen()->availableGeometry();
        // The slack of one pixel covers rounding, since QRect::center() works in whole pixels.
        QVERIFY(qAbs(panel.frameGeometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(panel.frameGeometry().center().y() - screen.center().y()) <= 1);
    }

    void controlsSitAtTheirPlaces_data()
    {
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QRect>("twips");
        // The row's name is the control's object name, with its index for members of a control
        // group, and the test looks the control up by that tag. An empty parent stands for the
        // panel itself.
        const auto row = [](const QString& name, const char* parent, int l, int t, int w, int h) {
            QTest::newRow(qPrintable(name)) << QString::fromLatin1(parent) << QRect(l, t, w, h);
        };
        row("frmUserLED", "", 240, 240, 2412, 1932);
        row("frmUserButton", "", 2880, 240, 2412, 1932);
        row("frmDIPSwitch", "", 5520, 240, 2892, 1932);
        row("frm7Segment", "", 240, 2520, 3012, 1932);
        row("frmSerialPort", "", 3480, 2520, 3252, 1932);
        row("frmTestStatus", "", 600, 4920, 7812, 1212);
        row("btnKorvel", "", 7320, 3000, 1332, 972);
        row("btnLED", "frmUserLED", 480, 480, 1572, 372);
        row("shpLED", "frmUserLED", 960, 1200, 612, 492);
        row("lblBtnTest", "frmUserButton", 0, 240, 2412, 372);
        row("Label1", "frmUserButton", 360, 1560, 1812, 252);
        row("shpBtnUp", "frmUserButton", 840, 720, 732, 492);
        row("shpBtnDown", "frmUserButton", 840, 960, 732, 252);
        row("lblDIPTest", "frmDIPSwitch", 120, 240, 2652, 372);
        row("shpDIP", "frmDIPSwitch", 480, 600, 2052, 852);
        // The columns run from right to left: j = 0 is at x 2280 and j = 7 at 2280 - 1680 = 600.
        // Each column has an even knob at the On height, 720, and an odd knob at the Off height,
        // 1200. The leftmost column thus holds shpDIPSwitch[14] and [15].
        for (int j = 0; j < 8; ++j) {
            row(QStringLiteral("shpDIPSwitch[%1]").arg(2 * j), "frmDIPSwitch", 2280 - 240 * j, 720,
                132, 132);
            row(QStringLiteral("shpDIPSwitch[%1]").arg(2 * j + 1), "frmDIPSwitch", 2280 - 240 * j,
                1200, 132, 132);
            row(QStringLiteral("Label13[%1]").arg(j), "frmDIPSwitch", 2280 - 240 * j, 1560, 132,
                252);
        }
        row("Label3", "frmDIPSwitch", 120, 720, 252, 252);
        row("Label2", "frmDIPSwitch", 120, 1200, 252, 252);
        row("btn7Seg", "frm7Segment", 2400, 840, 492, 372);
        row("shp7Seg[0]", "frm7Segment", 240, 360, 852, 1332);
        row("shp7Seg[1]", "frm7Segment", 1440, 360, 852, 1332);
        row("chkCom[0]", "frmSerialPort", 240, 240, 852, 252);
        row("chkCom[1]", "frmSerialPort", 1080, 240, 852, 252);
        row("rad9600", "frmSerialPort", 480, 600, 852, 252);
        row("rad28800", "frmSerialPort", 480, 840, 852, 252);
        row("rad115200", "frmSerialPort", 480, 1080, 852, 252);
        row("btnSerial", "frmSerialPort", 720, 1440, 1692, 372);
        row("lblSerialStatus", "frmSerialPort", 2160, 480, 972, 372);
        row("shpSerialStatus", "frmSerialPort", 1680, 600, 372, 372);
        row("btnRunAll", "frmTestStatus", 240, 360, 852, 612);
        row("Label5", "frmTestStatus", 2640, 120, 492, 252);
        row("Label6", "frmTestStatus", 3720, 120, 372, 252);
        row("Label4", "frmTestStatus", 1440, 360, 852, 252);
        row("chkLED[0]", "frmTestStatus", 2760, 360, 132, 252);
        row("chkLED[1]", "frmTestStatus", 3720, 360, 132, 252);
        row("Label7", "frmTestStatus", 1440, 600, 852, 252);
        row("chkButton[0]", "frmTestStatus", 2760, 600, 132, 192);
        row("chkButton[1]", "frmTestStatus", 3720, 600, 132, 192);
        row("Label8", "frmTestStatus", 1440, 840, 732, 252);
        row("chkDIP[0]", "frmTestStatus", 2760, 840, 132, 192);
        row("chkDIP[1]", "frmTestStatus", 3720, 840, 132, 192);
        row("Label9", "frmTestStatus", 6120, 120, 492, 252);
        row("Label10", "frmTestStatus", 7200, 120, 372, 252);
        row("Label11", "frmTestStatus", 4800, 360, 1212, 252);
        row("chk7Seg[0]", "frmTestStatus", 6240, 360, 132, 192);
        row("chk7Seg[1]", "frmTestStatus", 7200, 360, 132, 192);
        row("Label12", "frmTestStatus", 4800, 600, 1212, 252);
        row("chkSerial[0]", "frmTestStatus", 6240, 600, 132, 192);
        row("chkSerial[1]", "frmTestStatus", 7200, 600, 132, 192);
    }
    void controlsSitAtTheirPlaces()
    {
        QFETCH(QString, parentName);
        QFETCH(QRect, twips);
        PanelRig rig;
        rig.make();
        QWidget* w = rig.control(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(w);
        QCOMPARE(w->parentWidget()->objectName(), parentName);
        // Comparing the names alone would let any unnamed parent pass, so controls without a
        // parent frame are also checked against the panel's address.
        if (parentName.isEmpty())
            QCOMPARE(w->parentWidget(), rig.panel.get());
        QRect expected =
            formkit::twipsToPixels(twips.x(), twips.y(), twips.width(), twips.height());
        // A verdict box keeps its place and grows to its style's whole box.
        if (auto* box = qobject_cast<QCheckBox*>(w); box && parentName == "frmTestStatus")
            expected.setSize(expected.size().expandedTo(
                {box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box),
                 box->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, box)}));
        QCOMPARE(w->geometry(), expected);
    }

    void linesRunBetweenTheirEnds_data()
    {
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<int>("width");
        QTest::newRow("lnBase") << "frmUserButton" << QPoint(600, 1200) << QPoint(1800, 1200) << 2;
        // Line1 counts from the left, the opposite way to the knobs. Line1[7] is at x 670 + 1680 =
        // 2350, which runs through the knob column of j = 0, from 2280 to 2412.
        for (int i = 0; i < 8; ++i) {
            const int x = 670 + 240 * i;
            QTest::addRow("Line1[%d]", i)
                << "frmDIPSwitch" << QPoint(x, 720) << QPoint(x, 1320) << 2;
        }
        // The ends are listed in the usual segment order: a is the top, b and c the right side
        // from top to bottom, d the bottom, e and f the left side from bottom to top, and g the
        // middle. Tests that address a segment by number rely on this order.
        const QPoint ends[7][2] = {{{480, 600}, {840, 600}},  {{840, 600}, {840, 960}},
                                   {{840, 960}, {840, 1320}}, {{480, 1320}, {840, 1320}},
                                   {{480, 960}, {480, 1320}}, {{480, 600}, {480, 960}},
                                   {{480, 960}, {840, 960}}};
        for (int digit = 0; digit < 2; ++digit) {
            for (int k = 0; k < 7; ++k) {
                // The second digit is the first moved right by 1200 twips, the same distance as
                // between shp7Seg[0] at 240 and shp7Seg[1] at 1440. Numbering runs on, so
                // segment[8] is segment b of the second digit.
                const QPoint dx(1200 * digit, 0);
                QTest::addRow("segment[%d]", digit * 7 + k)
                    << "frm7Segment" << ends[k][0] + dx << ends[k][1] + dx << 1;
            }
        }
    }
    void linesRunBetweenTheirEnds()
    {
        QFETCH(QString, parentName);
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(int, width);
        PanelRig rig;
        rig.make();
        auto* line = rig.control<formkit::Line>(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(line);
        QCOMPARE(line->parentWidget()->objectName(), parentName);
        QCOMPARE(line->from(), formkit::twipsToPixels(from.x(), from.y()));
        QCOMPARE(line->to(), formkit::twipsToPixels(to.x(), to.y()));
        // The DIP and button lines are 2 wide. The segments start at 1, the width that also stands
        // for a dark segment once the board is drawn.
        QCOMPARE(line->borderWidth(), width);
        QCOMPARE(line->borderColor(), formkit::SystemColor::WindowText);
    }

    void startingCaptions_data()
    {
        QTest::addColumn<QString>("caption");
        const auto row = [](const char* name, const char* caption) {
            QTest::newRow(name) << QString::fromUtf8(caption);
        };
        row("frmUserLED", "User LED Test");
        row("frmUserButton", "User Button Test");
        row("frmDIPSwitch", "DIP Switch Test");
        row("frm7Segment", "7-Segment Display Test");
        row("frmSerialPort", "Serial Port Test");
        row("frmTestStatus", "Test Status");
        row("btnKorvel", "Proceed to Korvel Analog Board Test");
        // Empty until loading, when the caption is chosen from the LED's state, or becomes "Button
        // Disabled" without a board.
        row("btnLED", "");
        row("lblBtnTest", "Press User Button");
        row("Label1", "Button State on Board");
        row("lblDIPTest", "Set all switches ON");
        row("Label3", "On");
        row("Label2", "Off");
        // The numbers fall as the index rises: Label13[0], on the right, reads 8 and Label13[7],
        // on the left, reads 1.
        for (int j = 0; j < 8; ++j)
            QTest::addRow("Label13[%d]", j) << QString::number(8 - j);
        row("btn7Seg", "Test");
        row("chkCom[0]", "COM1");
        row("chkCom[1]", "COM2");
        row("rad9600", "9600");
        row("rad28800", "28800");
        row("rad115200", "115200");
        row("btnSerial", "Start Loopback Test");
        // This is the design-time text. It is seen only on a panel that is not loaded, because
        // loading clears it.
        row("lblSerialStatus", "label Serial Status");
        row("btnRunAll", "Run All Tests");
        row("Label5", "Pass");
        row("Label6", "Fail");
        row("Label4", "LED Test");
        row("Label7", "Button Test");
        row("Label8", "DIP Test");
        row("Label9", "Pass");
        row("Label10", "Fail");
        row("Label11", "7-Segment Test");
        row("Label12", "Serial Port Test");
        for (const char* pair : {"chkLED", "chkButton", "chkDIP", "chk7Seg", "chkSerial"}) {
            QTest::addRow("%s[0]", pair) << QStringLiteral("Check1");
            QTest::addRow("%s[1]", pair) << QStringLiteral("Check1");
        }
    }
    void startingCaptions()
    {
        QFETCH(QString, caption);
        PanelRig rig;
        rig.make();
        const QWidget* w = rig.control(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(w);
        QCOMPARE(captionOf(w), caption);
    }

    void startingLooks()
    {
        PanelRig rig;
        MainPanel& p = rig.make();
        using formkit::rgb;
        using Kind = formkit::Shape::Kind;
        // Each shape is expected to start solid, even lamps that loading switches off. This is the
        // look before the board has been read.
        const auto looks = [](formkit::Shape* s, Kind kind, formkit::OleColor fill) {
            return s->kind() == kind && s->fillColor() == fill && s->isSolid();
        };
        QVERIFY(looks(named<formkit::Shape>(p, "shpLED"), Kind::Circle, rgb(0, 255, 0)));
        QCOMPARE(named<formkit::Shape>(p, "shpLED")->borderColor(),
                 formkit::SystemColor::WindowText);
        QVERIFY(looks(named<formkit::Shape>(p, "shpBtnUp"), Kind::Rectangle, rgb(0, 0, 0)));
        QVERIFY(looks(named<formkit::Shape>(p, "shpBtnDown"), Kind::Rectangle, rgb(0, 0, 0)));
        QVERIFY(looks(named<formkit::Shape>(p, "shpDIP"), Kind::Rectangle, rgb(224, 224, 224)));
        for (formkit::Shape* knob : controlGroup<formkit::Shape>(p, "shpDIPSwitch"))
            QVERIFY(looks(knob, Kind::Rectangle, rgb(0, 0, 0)));
        // The loop above would pass on an empty group, so the count makes sure that all 16 knobs,
        // two for each switch, were checked.
        QCOMPARE(controlGroup<formkit::Shape>(p, "shpDIPSwitch").size(), 16);
        for (formkit::Shape* backing : controlGroup<formkit::Shape>(p, "shp7Seg"))
            QVERIFY(looks(backing, Kind::Rectangle, rgb(224, 224, 224)));
        QVERIFY(looks(named<formkit::Shape>(p, "shpSerialStatus"), Kind::Circle, rgb(0, 255, 0)));

        for (formkit::Label* prompt :
             {named<formkit::Label>(p, "lblBtnTest"), named<formkit::Label>(p, "lblDIPTest")}) {
            // isHidden() reports the widget's own flag. isVisible() would be no use here: the
            // window has not been shown, so it is false for all of its controls.
            QVERIFY(prompt->isHidden());
            QCOMPARE(prompt->font().pointSizeF(), 12.0);
            QVERIFY(prompt->font().bold());
            QCOMPARE(prompt->backColor(), formkit::SystemColor::InfoBackground);
            QVERIFY(prompt->autoFillBackground());
            QVERIFY(prompt->alignment() & Qt::AlignHCenter);
        }
        QVERIFY(named<formkit::Label>(p, "Label1")->alignment() & Qt::AlignHCenter);
        QVERIFY(!named<formkit::Label>(p, "Label1")->autoFillBackground());
        QVERIFY(named<formkit::Label>(p, "Label3")->alignment() & Qt::AlignRight);
        QVERIFY(named<formkit::Label>(p, "Label2")->alignment() & Qt::AlignRight);
        for (formkit::Label* number : controlGroup<formkit::Label>(p, "Label13")) {
            QCOMPARE(number->font().pointSizeF(), 7.8);
            QVERIFY(number->font().bold());
            QVERIFY(!number->autoFillBackground());
        }
        QVERIFY(!named<formkit::Label>(p, "lblSerialStatus")->autoFillBackground());

        QVERIFY(named<QCheckBox>(p, "chkCom", 0)->isChecked());
        QVERIFY(!named<QCheckBox>(p, "chkCom", 1)->isChecked());
        QVERIFY(named<QRadioButton>(p, "rad9600")->isChecked());
        QVERIFY(!named<QRadioButton>(p, "rad28800")->isChecked() &&
                !named<QRadioButton>(p, "rad115200")->isChecked());
        // The way to the Korvel window is open at this stage and closes on loading, with or
        // without a board.
        QVERIFY(named<QPushButton>(p, "btnKorvel")->isEnabled());
        // Polling is set to 500 ms here but stays off until the start-up reads are finished.
        QVERIFY(!p.state().buttonPollOn);
        QCOMPARE(p.state().buttonPollIntervalMs, 500);
        for (const QList<QCheckBox*>& group : verdictPairs(p)) {
            for (QCheckBox* box : group)
                QVERIFY(box->isEnabled() && !box->isChecked());
        }
        // The port is configured already but not opened.
        QCOMPARE(rig.port->portNumber(), 1);
        QCOMPARE(rig.port->settings(), QStringLiteral("9600,n,8,1"));
        QCOMPARE(rig.port->bufferReceive(), 1024);
        QCOMPARE(rig.port->bufferTransmit(), 512);
        QVERIFY(!rig.port->isOpen());
    }

    void stateRecordStartsCleared()
    {
        PanelRig rig;
        MainPanel& p = rig.make();
        // The flags are 16-bit integers: 0 means false here, and an open board is stored as -1.
        QCOMPARE(p.state().boardOpen, qint16(0));
        QCOMPARE(p.state().buttonTestState, qint16(0));
        QCOMPARE(p.state().buttonTestActive, qint16(0));
        QCOMPARE(p.state().dipTestActive, qint16(0));
        QCOMPARE(p.state().dipTestState, qint16(0));
        for (qint16 on : p.state().dipOn)
            QCOMPARE(on, qint16(0));
        QCOMPARE(p.state().savedBackColor, formkit::OleColor(0));
        // Building the panel does not create the driver, so a failure of the factory shows up at
        // load.
        QVERIFY(!p.state().driverMade);
    }

    void tabMovesThroughTheFramesInOrder()
    {
        PanelRig rig;
        MainPanel& p = rig.make();
        p.show();
        p.activateWindow();
        // Focus is given to a widget only in an active window. Without this wait focusWidget()
        // could be null and the lines below would dereference it.
        QVERIFY(QTest::qWaitForWindowActive(&p));
        named<QPushButton>(p, "btnLED")->setFocus(Qt::OtherFocusReason);
        QStringList visited{QApplication::focusWidget()->objectName()};
        // There are 18 stops, so 20 presses go once round and come back to the first three. The
        // list has 21 names because it begins with btnLED, where the focus was put. btnKorvel is
        // among them only because the panel is not loaded; a disabled button is skipped.
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        // The three speed options are one stop: Tab lands on the chosen one.
        const QStringList expected = {
            "btnLED",    "btn7Seg",   "chkCom[0]",  "chkCom[1]",  "rad9600",      "btnSerial",
            "btnKorvel", "btnRunAll", "chkLED[0]",  "chkLED[1]",  "chkButton[0]", "chkButton[1]",
            "chkDIP[0]", "chkDIP[1]", "chk7Seg[0]", "chk7Seg[1]", "chkSerial[0]", "chkSerial[1]",
            "btnLED",    "btn7Seg",   "chkCom[0]"};
        QCOMPARE(visited, expected);
    }

    void startUpInBoardMode()
    {
        PanelRig rig;
        // Both flags begin false and are set from inside the board calls. If a call never came,
        // its flag would stay false and the test would fail.
        bool visibleAtOpen = false;
        bool timerOffUntilMonitorsRan = false;
        rig.board->onCall = [&](const QString& call) {
            if (call == QLatin1String("OpenBoard"))
                visibleAtOpen = rig.panel->isVisible();
            // The first GetDipSwitches is the last of the start-up reads. If polling is still off
            // there, it cannot have been on during the earlier ones.
            if (call == QLatin1String("GetDipSwitches") &&
                rig.board->callCount(Op::GetDipSwitches) == 1)
                timerOffUntilMonitorsRan = !rig.panel->state().buttonPollOn;
        };
        MainPanel& p = rig.load();
        QCOMPARE(rig.log->calls(), kPortSetUp + kBoardModeStartUp);
        QVERIFY(visibleAtOpen);
        QVERIFY(timerOffUntilMonitorsRan);
        // -1 is how this record writes true, so comparing it with 1 would fail.
        QCOMPARE(p.state().boardOpen, qint16(-1));
        QVERIFY(p.state().buttonPollOn);
        QVERIFY(!named<QPushButton>(p, "btnKorvel")->isEnabled());
        for (QWidget* w : {static_cast<QWidget*>(named<QPushButton>(p, "btnLED")),
                           static_cast<QWidget*>(named<QPushButton>(p, "btn7Seg")),
                           static_cast<QWidget*>(named<QPushButton>(p, "btnSerial")),
                           static_cast<QWidget*>(named<QPushButton>(p, "btnRunAll"))})
            QVERIFY(w->isEnabled());
        // Loading turns off the serial lamp and clears the placeholder text that both had from the
        // design.
        QVERIFY(!named<formkit::Shape>(p, "shpSerialStatus")->isSolid());
        QCOMPARE(named<formkit::Label>(p, "lblSerialStatus")->text(), QString());
        QVERIFY(rig.messages.messages.empty());
    }

    void boardIsDrawnBeforeTheFirstTick()
    {
        PanelRig rig;
        rig.board->yield(Op::GetUserButton, 0);
        rig.board->yield(Op::GetLed, 0);
        // The function receives the number of the call, counted from 1. Start-up reads digit 0 and
        // then digit 1, so digit 0 shows 3 and digit 1 shows 12, drawn as C.
        rig.board->yield(Op::GetSevenSegDigit, [&](int call) { return call == 1 ? 3 : 12; });
        // One half of the value is set and the other clear, so the two ends of the switch row have
        // to be drawn differently.
        rig.board->yield(Op::GetDipSwitches, 0xF0);
        MainPanel& p = rig.load();
        // A reading of 0 means the user button is pressed, so the shape for the raised button is
        // hidden.
        QVERIFY(named<formkit::Shape>(p, "shpBtnUp")->isHidden());
        QCOMPARE(named<QPushButton>(p, "btnLED")->text(), QStringLiteral("Turn LED Off"));
        QVERIFY(named<formkit::Shape>(p, "shpLED")->isSolid());
        // A lit segment is drawn 3 wide and a dark one 1 wide. For each digit one lit and one dark
        // segment are checked.
        QCOMPARE(named<formkit::Line>(p, "segment", 0)->borderWidth(), 3);  // 3: a lit
        QCOMPARE(named<formkit::Line>(p, "segment", 4)->borderWidth(), 1);  // 3: e dark
        QCOMPARE(named<formkit::Line>(p, "segment", 7)->borderWidth(), 3);  // C: a lit
        QCOMPARE(named<formkit::Line>(p, "segment", 8)->borderWidth(), 1);  // C: b dark
        QVERIFY(!named<formkit::Shape>(p, "shpDIPSwitch", 14)->isHidden()); // switch 1 ON
        QVERIFY(named<formkit::Shape>(p, "shpDIPSwitch", 0)->isHidden());   // switch 8 OFF

        const auto before = rig.log->entries().size();
        // The clock stops just short of the 500 ms interval, where nothing may have been logged,
        // and the next hundredth of a second completes it.
        rig.time.advance(0.49);
        QCOMPARE(rig.log->entries().size(), before);
        rig.time.advance(0.01);
        // mid() skips the six start-up calls, leaving one tick: the button is read first, then the
        // switches.
        QCOMPARE(rig.boardCalls().mid(kBoardModeStartUp.size()),
                 (QStringList{"GetUserButton", "GetDipSwitches"}));
        // The entry's time shows that loading used no virtual time and that the interval counts
        // from the end of the start-up.
        QCOMPARE(rig.log->entries().back().at, 0.5);
    }

    void startUpWithoutBoard_data()
    {
        QTest::addColumn<int>("status");
        // OpenBoard reports success with 1. These rows show that zero, a larger number and a
        // negative one are all taken as no board.
        QTest::newRow("0") << 0;
        QTest::newRow("2") << 2;
        QTest::newRow("-1") << -1;
    }
    void startUpWithoutBoard()
    {
        QFETCH(int, status);
        PanelRig rig;
        rig.board->yield(Op::OpenBoard, status);
        MainPanel& p = rig.load();
        // Without a board the monitors must not run, so nothing may follow OpenBoard.
        QCOMPARE(rig.boardCalls(), QStringList{"OpenBoard"});
        QCOMPARE(p.state().boardOpen, qint16(0));
        QVERIFY(!named<QPushButton>(p, "btnLED")->isEnabled());
        QCOMPARE(named<QPushButton>(p, "btnLED")->text(), QStringLiteral("Button Disabled"));
        QVERIFY(!named<formkit::Shape>(p, "shpLED")->isSolid());
        for (QWidget* w : {static_cast<QWidget*>(named<QPushButton>(p, "btnRunAll")),
                           static_cast<QWidget*>(named<QPushButton>(p, "btnSerial")),
                           static_cast<QWidget*>(named<QPushButton>(p, "btnKorvel")),
                           static_cast<QWidget*>(named<QPushButton>(p, "btn7Seg"))})
            QVERIFY(!w->isEnabled());
        // Only the buttons that start something are disabled. The port choices and verdict boxes
        // stay enabled.
        for (QWidget* w : {static_cast<QWidget*>(named<QCheckBox>(p, "chkCom", 0)),
                           static_cast<QWidget*>(named<QCheckBox>(p, "chkCom", 1)),
                           static_cast<QWidget*>(named<QRadioButton>(p, "rad9600")),
                           static_cast<QWidget*>(named<QRadioButton>(p, "rad28800")),
                           static_cast<QWidget*>(named<QRadioButton>(p, "rad115200")),
                           static_cast<QWidget*>(named<QCheckBox>(p, "chkLED", 0)),
                           static_cast<QWidget*>(named<QCheckBox>(p, "chkSerial", 1))})
            QVERIFY(w->isEnabled());
        QVERIFY(!named<formkit::Shape>(p, "shpSerialStatus")->isSolid());
        QCOMPARE(named<formkit::Label>(p, "lblSerialStatus")->text(), QString());
        QVERIFY(!p.state().buttonPollOn);
        QVERIFY(rig.messages.messages.empty());

        // The port boxes and options still work; they only set the port.
        rig.click(QStringLiteral("chkCom[0]"));
        QCOMPARE(rig.port->portNumber(), 2);
        rig.click(QStringLiteral("rad28800"));
        QCOMPARE(rig.port->settings(), QStringLiteral("28800,n,8,1"));

        // Ten poll intervals go by. The call list after the close still holds only OpenBoard, so
        // no tick reached the board.
        rig.time.advance(5.0);
        // The driver object is kept until the window closes, although no board was opened.
        QVERIFY(rig.board->driverAlive());
        p.close();
        // CloseBoard is paired with a successful OpenBoard. Here the driver is released without
        // it.
        QCOMPARE(rig.boardCalls(), QStringList{"OpenBoard"});
        QVERIFY(!rig.board->driverAlive());
        QVERIFY(!p.state().driverMade);
        QCOMPARE(rig.exitCodes, QList<int>{0});
        QVERIFY(p.isGone());
    }

    void closeInBoardMode()
    {
        PanelRig rig;
        bool timerOffAtClose = false;
        // Polling has to stop before the board is closed, or a tick could read a closed board. The
        // flag is taken inside CloseBoard, because checking after the close could not show the
        // order.
        rig.board->onCall = [&](const QString& call) {
            if (call == QLatin1String("CloseBoard"))
                timerOffAtClose = !rig.panel->state().buttonPollOn;
        };
        MainPanel& p = rig.load();
        rig.time.advance(1.0);
        QVERIFY(p.close());
        QVERIFY(timerOffAtClose);
        const QStringList expected = {"OpenBoard", "GetLed", "GetSevenSegDigit(0)",
                                      "GetSevenSegDigit(1)", "CloseBoard"};
        // With false the list leaves out the polled reads: GetUserButton and GetDipSwitches are
        // missing here although start-up makes both and two ticks ran.
        QCOMPARE(rig.boardCalls(false), expected);
        QCOMPARE(p.state().boardOpen, qint16(0));
        QVERIFY(!rig.board->driverAlive());
        // raiseMessage returns false when nobody receives the message, so the panel is no longer
        // connected to the driver.
        QVERIFY(!rig.board->raiseMessage("late", "driver"));
        QVERIFY(p.isGone());
        QVERIFY(!p.isVisible());
        QCOMPARE(rig.exitCodes, QList<int>{0});

        const auto calls = rig.log->calls();
        // Six intervals after the close add nothing to the log, which shows that the timer has
        // really stopped.
        rig.time.advance(3.0);
        QCOMPARE(rig.log->calls(), calls);
        // Destroying the panel also closes an open board, so the count of 1 proves that the
        // destructor saw it was closed already.
        rig.panel.reset();
        QCOMPARE(rig.board->callCount(Op::CloseBoard), 1);
    }

    void closeRequestedFromOutsideEndsWithItsExitCode()
    {
        PanelRig rig;
        MainPanel& p = rig.load();
        rig.log->clear();
        // The given code must reach endProgram unchanged, where an ordinary close ends with 0.
        p.requestClose(143);
        QCOMPARE(rig.boardCalls(), QStringList{"CloseBoard"});
        QCOMPARE(rig.exitCodes, QList<int>{143});
        QVERIFY(p.isGone());
    }

    void destroyedWithoutClosingStillClosesTheBoardOnce()
    {
        PanelRig rig;
        rig.load();
        // Here the destructor is the only thing that can close the board. CloseBoard has to be the
        // last call, before the driver is released.
        rig.panel.reset();
        QCOMPARE(rig.board->callCount(Op::CloseBoard), 1);
        QCOMPARE(rig.boardCalls().last(), QStringLiteral("CloseBoard"));
        QVERIFY(!rig.board->driverAlive());
        QVERIFY(rig.messages.messages.empty());
    }

    void displayMessage_data()
    {
        QTest::addColumn<QString>("src");
        QTest::addColumn<QString>("title");
        // The title is a fixed beginning plus the source. With no source it keeps its trailing
        // space, so trimming it would fail this row.
        QTest::newRow("empty source") << QString() << QStringLiteral("Message from ");
        QTest::newRow("named source")
            << QStringLiteral("Velmora driver") << QStringLiteral("Message from Velmora driver");
    }
    void displayMessage()
    {
        QFETCH(QString, src);
        QFETCH(QString, title);
        PanelRig rig;
        MainPanel& p = rig.load();
        QVERIFY(rig.board->raiseMessage("Board self-test passed", src.toStdString()));
        QCOMPARE(rig.messages.messages.size(), std::size_t(1));
        QCOMPARE(rig.messages.messages[0].title, title);
        QCOMPARE(rig.messages.messages[0].text, QStringLiteral("Board self-test passed"));
        QVERIFY(!p.isGone());
        // Showing a message must not cause any board call, so the log still holds just the
        // start-up.
        QCOMPARE(rig.boardCalls(), kBoardModeStartUp);
    }

    void messageFromInsideOpenBoardThenNoBoardMode()
    {
        PanelRig rig;
        rig.board->yield(Op::OpenBoard, 0);
        // The message is raised while OpenBoard is still running. It can be shown only if the
        // panel connects to the driver before it opens the board.
        rig.board->onCall = [&](const QString& call) {
            if (call == QLatin1String("OpenBoard"))
                rig.board->raiseMessage("No Velmora board found", "VelmoraDriver");
        };
        MainPanel& p = rig.load();
        QCOMPARE(rig.messages.messages.size(), std::size_t(1));
        QCOMPARE(rig.messages.messages[0].title, QStringLiteral("Message from VelmoraDriver"));
        QCOMPARE(rig.messages.messages[0].text, QStringLiteral("No Velmora board found"));
        QVERIFY(!named<QPushButton>(p, "btnLED")->isEnabled());
        QCOMPARE(rig.boardCalls(), QStringList{"OpenBoard"});
    }

    void messageRaisedAsTheProgramEndsIsShown_data()
    {
        // The driver delivers its message later, from the event loop, as a real one does:
        // here it is still on its way when the program begins to end.
        QTest::addColumn<QString>("raisedIn");
        QTest::addColumn<bool>("closeFails");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<int>>("exitCodes");
        QTest::newRow("a tick that fails")
            << "GetUserButton" << false
            << QStringList{"Message from VelmoraDriver", "VelmoraTestApp"} << QList<int>{1};
        QTest::newRow("CloseBoard at the close")
            << "CloseBoard" << false << QStringList{"Message from VelmoraDriver"} << QList<int>{0};
        QTest::newRow("a CloseBoard that fails")
            << "CloseBoard" << true << QStringList{"Message from VelmoraDriver", "VelmoraTestApp"}
            << QList<int>{1};
    }
    void messageRaisedAsTheProgramEndsIsShown()
    {
        QFETCH(QString, raisedIn);
        QFETCH(bool, closeFails);
        QFETCH(QStringList, titles);
        QFETCH(QList<int>, exitCodes);
        QObject mailbox;
        PanelRig rig;
        if (raisedIn == QLatin1String("GetUserButton"))
            rig.board->fail(Op::GetUserButton, 19, "No such device", 2);
        if (closeFails)
            rig.board->fail(Op::CloseBoard, 19, "No such device");
        rig.board->onCall = [&](const QString& call) {
            // Raised by the failing call only, not by the start-up's reads.
            if (call != raisedIn || (call == QLatin1String("GetUserButton") &&
                                     rig.board->callCount(Op::GetUserButton) < 2))
                return;
            // A queued call is delivered when events are next processed, not inside the board
            // call. The panel therefore has to let pending events through while it still holds the
            // driver; once the driver is released, raiseMessage reaches nobody.
            QMetaObject::invokeMethod(
                &mailbox,
                [&] {
                    rig.board->raiseMessage("The Velmora board has been removed from the PC.",
                                            "VelmoraDriver");
                },
                Qt::QueuedConnection);
        };
        MainPanel& p = rig.load();
        // The tick row fails by itself as the clock moves. The two CloseBoard rows need the window
        // to be closed.
        if (raisedIn == QLatin1String("GetUserButton"))
            rig.time.advance(0.5);
        else
            p.close();
        QStringList shown;
        for (const auto& m : rig.messages.messages)
            shown << m.title;
        // On a mismatch the texts of all shown messages are printed, which tells a missing message
        // from one in the wrong order.
        QVERIFY2(shown == titles, qPrintable(rig.messages.texts().join(QLatin1String(" | "))));
        QCOMPARE(rig.messages.messages[0].text,
                 QStringLiteral("The Velmora board has been removed from the PC."));
        QCOMPARE(rig.exitCodes, exitCodes);
        QVERIFY(p.isGone());
        QVERIFY(!rig.board->driverAlive());
    }

    void switchToKorvelAndBack()
    {
        PanelRig rig;
        // make() and not load(), because the Korvel button is disabled once the panel has loaded.
        MainPanel& p = rig.make();
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        rig.click(QStringLiteral("btnKorvel"));
        QWidget* korvel = p.korvelPanel();
        QVERIFY(korvel);
        QVERIFY(korvel->isVisible());
        QVERIFY(!p.isVisible());
        // Hidden is not gone: the panel must survive the switch, since closing the Korvel window
        // brings it back.
        QVERIFY(!p.isGone());

        QVERIFY(korvel->close());
        QVERIFY(!korvel->isVisible());
        QVERIFY(p.isVisible());
        QVERIFY(rig.exitCodes.isEmpty());

        // Each window exists once.
        rig.click(QStringLiteral("btnKorvel"));
        QCOMPARE(p.korvelPanel(), korvel);
        QVERIFY(korvel->isVisible());
        const auto windows = QApplication::topLevelWidgets();
        // The pointer check above covers only the window the panel knows. Counting the top-level
        // windows would also find a second one that it had lost track of.
        QCOMPARE(std::count_if(windows.begin(), windows.end(),
                               [](QWidget* w) { return qobject_cast<KorvelPanel*>(w) != nullptr; }),
                 1);
    }

    void korvelCannotBeReachedAfterLoad_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("board mode") << 1;
        QTest::newRow("no-board mode") << 0;
    }
    void korvelCannotBeReachedAfterLoad()
    {
        QFETCH(int, status);
        PanelRig rig;
        rig.board->yield(Op::OpenBoard, status);
        MainPanel& p = rig.load();
        QVERIFY(!named<QPushButton>(p, "btnKorvel")->isEnabled());
        // A click on a disabled button is ignored, so no Korvel window may have been created.
        rig.click(QStringLiteral("btnKorvel"));
        QVERIFY(!p.korvelPanel());
        QVERIFY(p.isVisible());
    }

    void failedComponentCallEndsTheProgramInOrder_data()
    {
        // Op travels as an int, a type that test data columns take without registration, and is
        // cast back in the test.
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QStringList>("calls");
        const QStringList loaded = kBoardModeStartUp;
        // OpenBoard itself failed, so there is no open board and no CloseBoard in the list. In the
        // rows below the board was open, and CloseBoard must be the last call.
        QTest::newRow("OpenBoard at load")
            << int(Op::OpenBoard) << "load" << QStringList{"OpenBoard"};
        QTest::newRow("GetLed at load")
            << int(Op::GetLed) << "load"
            << QStringList{"OpenBoard", "GetUserButton", "GetLed", "CloseBoard"};
        QTest::newRow("SetLed in the LED test")
            << int(Op::SetLed) << "btnLED"
            << loaded + QStringList{"GetLed", "SetLed(0)", "CloseBoard"};
        QTest::newRow("GetDipSwitches in a poll tick")
            << int(Op::GetDipSwitches) << "tick"
            << loaded + QStringList{"GetUserButton", "GetDipSwitches", "CloseBoard"};
        QTest::newRow("StartSerialLoopback")
            << int(Op::StartSerialLoopback) << "btnSerial"
            << loaded + QStringList{"StartSerialLoopback(9600,255)", "CloseBoard"};
        QTest::newRow("CloseBoard at unload")
            << int(Op::CloseBoard) << "close" << loaded + QStringList{"CloseBoard"};
    }
    void failedComponentCallEndsTheProgramInOrder()
    {
        QFETCH(int, op);
        QFETCH(QString, trigger);
        QFETCH(QStringList, calls);
        PanelRig rig;
        // Start-up reads the switches once without trouble, so the tick row lets call 1 pass and
        // fails call 2. The other operations fail at their first call.
        const int failingCall = trigger == QLatin1String("tick") ? 2 : 1;
        rig.board->fail(Op(op), -2147023729, "The device is not ready.", failingCall);
        bool timerOffAtClose = false;
        rig.board->onCall = [&](const QString& call) {
            if (call == QLatin1String("CloseBoard"))
                timerOffAtClose = !rig.panel->state().buttonPollOn;
        };
        // For the "load" rows the failure happens in here, so the panel is already gone on return
        // and the branches below do nothing.
        MainPanel& p = rig.load();
        if (trigger == QLatin1String("tick"))
            rig.time.advance(0.5);
        else if (trigger == QLatin1String("close"))
            p.close();
        else if (trigger != QLatin1String("load"))
            rig.click(trigger);

        QCOMPARE(rig.messages.messages.size(), std::size_t(1));
        QCOMPARE(rig.messages.messages[0].title, QStringLiteral("VelmoraTestApp"));
        // The expected text is built from the same number and description that the board was told
        // to fail with, so both must arrive in the report unchanged.
        QCOMPARE(
            rig.messages.messages[0].text,
            formkit::fatalErrorText({-2147023729, QStringLiteral("The device is not ready.")}));
        QCOMPARE(rig.boardCalls(), calls);
        QCOMPARE(rig.exitCodes, QList<int>{1});
        QVERIFY(p.isGone());
        QVERIFY(!p.isVisible());
        QVERIFY(!p.state().buttonPollOn);
        QVERIFY(!rig.board->driverAlive());
        // The row where OpenBoard fails never calls CloseBoard, so its flag stays false and must
        // not be checked.
        if (calls.contains(QStringLiteral("CloseBoard")))
            QVERIFY(timerOffAtClose);
        QVERIFY(!rig.port->isOpen());

        const auto after = rig.log->calls();
        // Passing time, closing again and destroying the panel must all have no effect after the
        // failure: no call, no second report and no second exit code.
        rig.time.advance(3.0);
        p.close();
        rig.panel.reset();
        QCOMPARE(rig.log->calls(), after);
        QCOMPARE(rig.messages.messages.size(), std::size_t(1));
        QCOMPARE(rig.exitCodes, QList<int>{1});
    }

    void componentThatCannotBeCreated_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::newRow("factory throws") << true;
        QTest::newRow("factory yields nothing") << false;
    }
    void componentThatCannotBeCreated()
    {
        QFETCH(bool, throws);
        PanelRig rig;
        // A factory can fail in two ways, by throwing or by returning a null pointer, and both
        // must end the program in the same manner.
        rig.createDriver = [throws]() -> std::unique_ptr<BoardDriver> {
            if (throws)
                throw formkit::ComponentError{429, QStringLiteral("Cannot create the component.")};
            return nullptr;
        };
        MainPanel& p = rig.load();
        QCOMPARE(rig.messages.messages.size(), std::size_t(1));
        QCOMPARE(rig.messages.messages[0].title, QStringLiteral("VelmoraTestApp"));
        // The exact text is checked only for the thrown error, which brings its own number and
        // description; a null pointer brings neither.
        if (throws) {
            QCOMPARE(
                rig.messages.messages[0].text,
                formkit::fatalErrorText({429, QStringLiteral("Cannot create the component.")}));
        }
        // The log holds the port's set-up and nothing else, as there is no driver to call.
        QCOMPARE(rig.log->calls(), kPortSetUp);
        QCOMPARE(rig.exitCodes, QList<int>{1});
        QVERIFY(p.isGone());
        QVERIFY(!p.isVisible());
        QVERIFY(!p.state().buttonPollOn);
    }

    void ticksWhileTheReportIsOpenDoNotReachTheBoard()
    {
        PanelRig rig;
        rig.board->fail(Op::SetLed, 7, "Out of memory");
        // Moves the clock by four poll intervals while the report is on screen, as a dialog with
        // its own event loop would. Polling must already be off, or button and switch reads would
        // appear in the list below.
        rig.messages.onShow = [&](const MessageRecorder::Message&) { rig.time.advance(2.0); };
        rig.load();
        rig.click(QStringLiteral("btnLED"));
        const QStringList expected =
            kBoardModeStartUp + QStringList{"GetLed", "SetLed(0)", "CloseBoard"};
        QCOMPARE(rig.boardCalls(), expected);
        QCOMPARE(rig.exitCodes, QList<int>{1});
    }

    void failureInATickInsideTheDisplayTestWait()
    {
        PanelRig rig;
        // Call 1 is the load's; 2 the tick at 0.5 s; 3 the tick at 1 s, inside step 0's wait.
        rig.board->fail(Op::GetUserButton, 5, "Access is denied.", 3);
        MainPanel& p = rig.load();
        rig.click(QStringLiteral("btn7Seg"));

        // Step 0 writes 0 to the first digit and 15 to the second, each followed by a read. The
        // tick at 0.5 s then makes both its reads. The tick at 1 s fails on GetUserButton, so it
        // never reaches GetDipSwitches and the board is closed.
        const QStringList expected =
            kBoardModeStartUp + QStringList{"SetSevenSegDigit(0,0)",  "GetSevenSegDigit(0)",
                                            "SetSevenSegDigit(1,15)", "GetSevenSegDigit(1)",
                                            "GetUserButton",          "GetDipSwitches",
                                            "GetUserButton",          "CloseBoard"};
        QCOMPARE(rig.boardCalls(), expected);
        QCOMPARE(rig.messages.messages.size(), std::size_t(1));
        QCOMPARE(rig.messages.messages[0].text,
                 formkit::fatalErrorText({5, QStringLiteral("Access is denied.")}));
        QCOMPARE(rig.exitCodes, QList<int>{1});
        // The outer test went no further: no verdict, and it returned at once.
        QVERIFY(!named<QCheckBox>(p, "chk7Seg", 0)->isChecked());
        QVERIFY(!named<QCheckBox>(p, "chk7Seg", 1)->isChecked());
        // The wait was cut short at the failing tick; had the test run on, the clock would stand
        // later than 1 s.
        QCOMPARE(rig.time.elapsed(), 1.0);
    }

    void closingDuringTheDisplayTestWait()
    {
        PanelRig rig;
        MainPanel& p = rig.load();
        // The close is scheduled before the click, because the click returns only when the display
        // test has ended. It fires inside that test's own wait.
        rig.time.at(2.25, [&] { p.close(); });
        rig.click(QStringLiteral("btn7Seg"));

        const QStringList calls = rig.boardCalls(false);
        QCOMPARE(calls.last(), QStringLiteral("CloseBoard"));
        QCOMPARE(calls.count(QStringLiteral("CloseBoard")), 1);
        // At 2.25 s the test has written step 2 and not step 3. Counting both calls shows that the
        // wait was left at once, without starting another step.
        QCOMPARE(calls.count(QStringLiteral("SetSevenSegDigit(0,2)")), 1);
        QCOMPARE(calls.count(QStringLiteral("SetSevenSegDigit(0,3)")), 0);
        QCOMPARE(rig.time.elapsed(), 2.25);
        // The display keeps the step the test had reached; no verdict is written.
        QCOMPARE(named<formkit::Line>(p, "segment", 0)->borderWidth(), 3); // 2: a
        QCOMPARE(named<formkit::Line>(p, "segment", 2)->borderWidth(), 1); // 2: no c
        QVERIFY(!named<QCheckBox>(p, "chk7Seg", 0)->isChecked());
        QVERIFY(rig.messages.messages.empty());
        // Closing in the middle of a test is an ordinary end, so the code is 0 and no report is
        // shown.
        QCOMPARE(rig.exitCodes, QList<int>{0});
        QVERIFY(!rig.board->driverAlive());
    }
};

// The include that follows brings in the generated meta-object code. It is needed because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestPanelLifecycle)
#include "tst_panel_lifecycle.moc"
